#pragma once
// A USB instrument at the edge of the machine: a sysfs tree of our own making
// and a pseudo-terminal standing in for the usbtmc character device. The fake
// instrument answers each line it receives from a table of replies.

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class fake_usb_bench_t {
public:
    fake_usb_bench_t();  // a fresh temporary root; points the VISA layer at it
    ~fake_usb_bench_t();

    struct device_t {
        std::string vendor;  // sysfs text, for example "1ab1"
        std::string product;
        std::string serial;  // empty: no serial file
        std::string interface_number = "00";
    };
    // Adds usbtmc<index> to the sysfs tree; with answers, also its device file.
    void add_device(int index, const device_t& device, bool with_device_file = true);

    void set_reply(const std::string& command, const std::string& answer);
    void set_mute(bool mute) { m_mute = mute; }
    // The other side of the line goes away, as when the instrument is unplugged.
    void unplug();
    std::vector<std::string> received();

    const std::filesystem::path& root() const { return m_root; }

private:
    void serve(int master);

    std::filesystem::path m_root;
    std::mutex m_mutex;
    std::map<std::string, std::string> m_replies;
    std::vector<std::string> m_received;
    std::atomic<bool> m_mute{false};
    std::atomic<bool> m_stop{false};
    std::vector<int> m_fds;
    std::vector<std::thread> m_threads;
};
