/*
 * Builds a fake sysfs tree and dev folder under a fresh mkdtemp root and points the VISA layer's
 * environment variables at them. For each device that has a device file, a pseudo-terminal pair is
 * opened and its slave side is linked as dev/usbtmc<index>. A thread per device reads the master
 * side line by line, records each line and writes back the reply set for it. m_mutex guards the
 * reply table and the received list shared by the test thread and the serve threads; m_stop ends
 * the threads, which unplug and the destructor join before closing descriptors.
 */
#include "fake_usbtmc.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    // Each value gets a trailing newline, as sysfs attribute files have.
    std::ofstream(path) << text << "\n";
}

}  // namespace

fake_usb_bench_t::fake_usb_bench_t()
{
    std::string pattern = (fs::temp_directory_path() / "corvane-usb-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        ADD_FAILURE() << "mkdtemp failed";
    }
    m_root = pattern;
    fs::create_directories(m_root / "sys" / "class" / "usbmisc");
    fs::create_directories(m_root / "dev");
    setenv("CORVANE_VISA_SYSFS_ROOT", (m_root / "sys").c_str(), 1);
    setenv("CORVANE_VISA_DEV_ROOT", (m_root / "dev").c_str(), 1);
    // Pointing the resource file at a path that does not exist, and dropping
    // CORVANE_VISA_RESOURCES, leaves only the USB devices unless a test sets more.
    setenv("CORVANE_VISA_RESOURCE_FILE", (m_root / "no-such-file").c_str(), 1);
    unsetenv("CORVANE_VISA_RESOURCES");
}

fake_usb_bench_t::~fake_usb_bench_t()
{
    // Threads are joined before their descriptors close, so no serve loop polls a closed or reused
    // descriptor; descriptors already closed by unplug are -1 and are skipped.
    m_stop = true;
    for (auto& thread : m_threads) {
        thread.join();
    }
    for (int fd : m_fds) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
    unsetenv("CORVANE_VISA_SYSFS_ROOT");
    unsetenv("CORVANE_VISA_DEV_ROOT");
    unsetenv("CORVANE_VISA_RESOURCE_FILE");
}

void fake_usb_bench_t::add_device(int index, const device_t& device, bool with_device_file)
{
    const std::string node = "usbtmc" + std::to_string(index);
    // Builds devices/usb1/1-<index> holding the id and serial files, and its interface folder
    // 1-<index>:1.0, then links class/usbmisc/usbtmc<index>/device to that interface folder.
    const fs::path usb_device = m_root / "sys" / "devices" / "usb1" / ("1-" + std::to_string(index));
    const fs::path interface_dir = usb_device / ("1-" + std::to_string(index) + ":1.0");
    write_file(usb_device / "idVendor", device.vendor);
    write_file(usb_device / "idProduct", device.product);
    if (!device.serial.empty()) {
        write_file(usb_device / "serial", device.serial);
    }
    write_file(interface_dir / "bInterfaceNumber", device.interface_number);
    const fs::path class_dir = m_root / "sys" / "class" / "usbmisc" / node;
    fs::create_directories(class_dir);
    fs::create_directory_symlink(interface_dir, class_dir / "device");

    if (!with_device_file) {
        return;
    }
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // A failed ASSERT returns from add_device and leaves the device without a device file or
    // thread.
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave_path = ::ptsname(master);
    // Keep one slave open: raw mode, and the master never sees a hang-up meanwhile.
    const int slave = ::open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    fs::create_symlink(slave_path, m_root / "dev" / node);
    m_fds.push_back(master);
    m_fds.push_back(slave);
    // One serve thread per device; it captures the master descriptor by value.
    m_threads.emplace_back([this, master] { serve(master); });
}

void fake_usb_bench_t::set_reply(const std::string& command, const std::string& answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies[command] = answer;
}

std::vector<std::string> fake_usb_bench_t::received()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

void fake_usb_bench_t::unplug()
{
    m_stop = true;
    for (auto& thread : m_threads) {
        thread.join();
    }
    m_threads.clear();
    for (int& fd : m_fds) {
        ::close(fd);
        fd = -1;
    }
}

void fake_usb_bench_t::serve(int master)
{
    std::string line;
    while (!m_stop) {
        pollfd entry{master, POLLIN, 0};
        // A 20 ms timeout bounds how long m_stop can go unnoticed; a timeout or a poll error just
        // loops.
        if (::poll(&entry, 1, 20) <= 0) {
            continue;
        }
        char buffer[512];
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0) {
            continue;
        }
        // Bytes gather in line across reads until a newline arrives; a line with no newline stays
        // pending and is never recorded.
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[i] != '\n') {
                line += buffer[i];
                continue;
            }
            std::string answer;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_received.push_back(line);
                const auto it = m_replies.find(line);
                if (it != m_replies.end()) {
                    answer = it->second;
                }
            }
            line.clear();
            // Lines with no reply or an empty one, and every line while muted, are recorded but
            // not answered; the write happens after the lock is released.
            if (!answer.empty() && !m_mute) {
                answer += "\n";
                [[maybe_unused]] const ssize_t sent = ::write(master, answer.data(), answer.size());
            }
        }
    }
}
