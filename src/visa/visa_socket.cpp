/*
 * Implements the TCPIP SOCKET transport over a connected TCP socket. Each send and recv is
 * non-blocking and is preceded by visa_wait_fd, so every call is bounded by the session time-out.
 * Reads go through a visa_stream_reader_t whose fill function is receive(), which keeps bytes past
 * one answer for the next read. m_lost is atomic because interrupt() may run on another thread;
 * once it is set, write and read return VI_ERROR_CONN_LOST.
 */
#include "visa/visa_socket.h"

#include <sys/socket.h>

#include <atomic>
#include <cerrno>

#include "visa/visa_net.h"
#include "visa/visa_stream_reader.h"

namespace {

class socket_transport_t : public visa_transport_t {
public:
    explicit socket_transport_t(visa_fd_t fd)
        : m_fd(std::move(fd)),
          m_reader([this](char* buffer, std::size_t size, const visa_deadline_t& deadline) {
              return receive(buffer, size, deadline);
          })
    {
    }

    // One deadline covers the whole write, not each send; a partial send loops to send the rest.
    ViStatus write(const ViByte* data, ViUInt32 count, ViUInt32& written, const visa_io_settings_t& io) override
    {
        written = 0;
        const visa_deadline_t deadline(io.timeout_ms);
        while (written < count) {
            if (m_lost) {
                return VI_ERROR_CONN_LOST;
            }
            if (!visa_wait_fd(m_fd.get(), POLLOUT, deadline)) {
                return VI_ERROR_TMO;
            }
            // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE signal.
            const ssize_t sent = ::send(m_fd.get(), data + written, count - written, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0) {
                // EAGAIN after poll reported the socket writable simply waits again.
                if (errno == EAGAIN || errno == EINTR) {
                    continue;
                }
                m_lost = true;
                return VI_ERROR_CONN_LOST;
            }
            written += static_cast<ViUInt32>(sent);
        }
        return VI_SUCCESS;
    }

    ViStatus read(ViByte* data, ViUInt32 count, ViUInt32& got, const visa_io_settings_t& io) override
    {
        // Checked before the reader, so a lost connection is reported even while answer bytes are
        // still buffered.
        if (m_lost) {
            got = 0;
            return VI_ERROR_CONN_LOST;
        }
        return m_reader.read(data, count, got, io);
    }

    // Only drops buffered bytes; nothing is sent to the instrument.
    ViStatus clear(const visa_io_settings_t& /*io*/) override
    {
        m_reader.discard();
        return VI_SUCCESS;
    }

    void interrupt() override
    {
        // shutdown makes the socket ready, so a poll blocked on another thread returns and its
        // loop then sees m_lost.
        m_lost = true;
        ::shutdown(m_fd.get(), SHUT_RDWR);
    }

private:
    // Follows the reader's fill contract: -1 once the connection is lost, -2 when the deadline
    // passes, and otherwise recv's own result, which includes 0 when the peer closes.
    long receive(char* buffer, std::size_t size, const visa_deadline_t& deadline)
    {
        for (;;) {
            if (m_lost) {
                return -1;
            }
            if (!visa_wait_fd(m_fd.get(), POLLIN, deadline)) {
                return -2;
            }
            const ssize_t received = ::recv(m_fd.get(), buffer, size, MSG_DONTWAIT);
            if (received < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            return received;
        }
    }

    visa_fd_t m_fd;
    std::atomic<bool> m_lost{false};
    visa_stream_reader_t m_reader;
};

}  // namespace

// status receives visa_tcp_connect's result, and the function returns nullptr unless that result
// is VI_SUCCESS.
std::unique_ptr<visa_transport_t> visa_open_socket(const std::string& host, std::uint16_t port, ViUInt32 timeout_ms,
                                                   ViStatus& status)
{
    visa_fd_t fd;
    status = visa_tcp_connect(host, port, timeout_ms, fd);
    if (status != VI_SUCCESS) {
        return nullptr;
    }
    return std::make_unique<socket_transport_t>(std::move(fd));
}
