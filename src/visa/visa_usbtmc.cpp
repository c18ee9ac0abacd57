/*
 * Implements the USB INSTR transport over a usbtmc character device, found by comparing canonical
 * names from visa_find_usbtmc_devices. An ioctl probe in the constructor picks one of two modes.
 * On the usbtmc driver, the kernel bounds each read and write with a time-out set from the
 * session, and a read without a termination character is one transfer. On any other descriptor,
 * poll() on the device and an eventfd bounds each wait, and reads go through a
 * visa_stream_reader_t that treats a line feed as END. interrupt() sets a flag and writes the
 * eventfd so that a poll on another thread returns.
 */
#include "visa/visa_usbtmc.h"

#include <fcntl.h>
#include <linux/usb/tmc.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>

#include "visa/visa_net.h"
#include "visa/visa_resource_list.h"
#include "visa/visa_stream_reader.h"

namespace {

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Only ETIMEDOUT counts as a time-out; every other errno is reported as a lost connection.
ViStatus status_of_errno(int error)
{
    return error == ETIMEDOUT ? VI_ERROR_TMO : VI_ERROR_CONN_LOST;
}

class usbtmc_transport_t : public visa_transport_t {
public:
    explicit usbtmc_transport_t(visa_fd_t fd)
        : m_fd(std::move(fd)),
          m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
          m_reader([this](char* buffer, std::size_t size, const visa_deadline_t& deadline) {
              return receive(buffer, size, deadline);
          })
    {
        std::uint32_t probe = 0;
        // The usbtmc driver bounds its own transfers; anything else (a test
        // double, a pipe) is waited on with poll().
        m_kernel_timeouts = ::ioctl(m_fd.get(), USBTMC_IOCTL_GET_TIMEOUT, &probe) == 0;
    }

    // In kernel mode there is no poll: write() blocks up to the ioctl time-out, and an expired
    // transfer arrives as ETIMEDOUT. In poll mode, one deadline spans the whole loop.
    ViStatus write(const ViByte* data, ViUInt32 count, ViUInt32& written, const visa_io_settings_t& io) override
    {
        written = 0;
        apply_timeout(io);
        const visa_deadline_t deadline(io.timeout_ms);
        while (written < count) {
            if (!m_kernel_timeouts) {
                const wait_t wait = wait_for(POLLOUT, deadline);
                if (wait != wait_t::ready) {
                    return wait == wait_t::timeout ? VI_ERROR_TMO : VI_ERROR_CONN_LOST;
                }
            }
            const ssize_t sent = ::write(m_fd.get(), data + written, count - written);
            if (sent < 0) {
                if (errno == EINTR || errno == EAGAIN) {
                    continue;
                }
                return status_of_errno(errno);
            }
            written += static_cast<ViUInt32>(sent);
        }
        return VI_SUCCESS;
    }

    ViStatus read(ViByte* data, ViUInt32 count, ViUInt32& got, const visa_io_settings_t& io) override
    {
        apply_timeout(io);
        if (m_kernel_timeouts && !io.term_char_enabled) {
            // One transfer is one answer: short means it ended.
            got = 0;
            const ssize_t received = ::read(m_fd.get(), data, count);
            if (received < 0) {
                return status_of_errno(errno);
            }
            got = static_cast<ViUInt32>(received);
            // A full buffer may mean more follows, so count bytes give MAX_CNT. Fewer bytes mean
            // the transfer ended; for example, count 100 and 37 bytes received gives VI_SUCCESS.
            return got == count ? VI_SUCCESS_MAX_CNT : VI_SUCCESS;
        }
        visa_io_settings_t line_io = io;
        // Without transfer boundaries an answer ends at its line feed, which
        // then stands for END.
        const bool line_is_end = !m_kernel_timeouts && !line_io.term_char_enabled;
        if (line_is_end) {
            line_io.term_char_enabled = true;
            line_io.term_char = '\n';
        }
        const ViStatus status = m_reader.read(data, count, got, line_io);
        // The substituted line feed is reported as END, so callers see VI_SUCCESS just as they
        // would at a real transfer boundary. A termination character the client enabled still
        // gives VI_SUCCESS_TERM_CHAR.
        return line_is_end && status == VI_SUCCESS_TERM_CHAR ? VI_SUCCESS : status;
    }

    ViStatus clear(const visa_io_settings_t& /*io*/) override
    {
        m_reader.discard();
        // In poll mode there is no driver to clear, so only the buffer is dropped.
        if (m_kernel_timeouts && ::ioctl(m_fd.get(), USBTMC_IOCTL_CLEAR) != 0) {
            return VI_ERROR_IO;
        }
        return VI_SUCCESS;
    }

    void interrupt() override
    {
        // The flag catches calls that reach wait_for after the eventfd was written; the eventfd
        // write wakes a call that is already in poll.
        m_interrupted = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(m_wake.get(), &one, sizeof one);
    }

private:
    enum class wait_t { ready, timeout, interrupted };

    // Waits for the device or for interrupt(), whichever comes first.
    wait_t wait_for(short events, const visa_deadline_t& deadline)
    {
        for (;;) {
            if (m_interrupted) {
                return wait_t::interrupted;
            }
            // Watches the device and the eventfd together. When both are ready, the eventfd wins
            // and the call reports interrupted.
            pollfd entries[2] = {{m_fd.get(), events, 0}, {m_wake.get(), POLLIN, 0}};
            const int ready = ::poll(entries, 2, deadline.poll_ms());
            if (ready == 0) {
                return wait_t::timeout;
            }
            // A signal restarts the wait with the same deadline.
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            return entries[1].revents != 0 ? wait_t::interrupted : wait_t::ready;
        }
    }

    void apply_timeout(const visa_io_settings_t& io)
    {
        // The ioctl runs only when the time-out differs from the last value applied successfully,
        // so repeated I/O with one setting costs no extra system call. A failed ioctl leaves the
        // stored value unchanged, so the next call tries again.
        if (m_kernel_timeouts && io.timeout_ms != m_applied_timeout_ms) {
            // VI_TMO_INFINITE becomes the largest positive 32-bit value, and other values are
            // raised to at least 100 ms: 20 becomes 100, while 2000 stays 2000.
            std::uint32_t timeout = io.timeout_ms == VI_TMO_INFINITE ? 0x7FFFFFFF : std::max<ViUInt32>(io.timeout_ms, 100);
            if (::ioctl(m_fd.get(), USBTMC_IOCTL_SET_TIMEOUT, &timeout) == 0) {
                m_applied_timeout_ms = io.timeout_ms;
            }
        }
    }

    long receive(char* buffer, std::size_t size, const visa_deadline_t& deadline)
    {
        for (;;) {
            if (!m_kernel_timeouts) {
                const wait_t wait = wait_for(POLLIN, deadline);
                if (wait != wait_t::ready) {
                    // Interrupted maps to -1, which the reader records as end of stream and
                    // reports as VI_ERROR_CONN_LOST.
                    return wait == wait_t::timeout ? -2 : -1;
                }
            }
            const ssize_t received = ::read(m_fd.get(), buffer, size);
            if (received < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            // The driver's own time-out becomes -2, which the reader turns into VI_ERROR_TMO.
            if (received < 0 && errno == ETIMEDOUT) {
                return -2;
            }
            if (received < 0 && errno == EIO && !m_kernel_timeouts) {
                return 0;  // a pseudo-terminal whose other side closed
            }
            return received;
        }
    }

    visa_fd_t m_fd;
    visa_fd_t m_wake;
    std::atomic<bool> m_interrupted{false};
    bool m_kernel_timeouts = false;
    ViUInt32 m_applied_timeout_ms = 0;
    visa_stream_reader_t m_reader;
};

}  // namespace

std::unique_ptr<visa_transport_t> visa_open_usbtmc(const visa_rsrc_name_t& name, ViUInt32 /*timeout_ms*/,
                                                   ViStatus& status)
{
    // Both sides are canonical and compared upper-cased, so a serial that differs only in case
    // still matches. A name with an explicit "::0" interface does not match a device listed
    // without an interface.
    const std::string wanted = upper(name.canonical());
    for (const auto& device : visa_find_usbtmc_devices()) {
        if (upper(device.rsrc_name) != wanted) {
            continue;
        }
        // EBUSY from open maps to VI_ERROR_RSRC_LOCKED, and any other failure to
        // VI_ERROR_RSRC_NFOUND. O_NOCTTY keeps a terminal device opened here from becoming the
        // process's controlling terminal.
        visa_fd_t fd(::open(device.device_path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY));
        if (!fd.valid()) {
            status = errno == EBUSY ? VI_ERROR_RSRC_LOCKED : VI_ERROR_RSRC_NFOUND;
            return nullptr;
        }
        status = VI_SUCCESS;
        return std::make_unique<usbtmc_transport_t>(std::move(fd));
    }
    status = VI_ERROR_RSRC_NFOUND;
    return nullptr;
}
