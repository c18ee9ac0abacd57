#pragma once
// Every command an instrument received, with when and from whom: either as
// its model split it, or each program message byte for byte.
// Shared: written by connection threads, read by the control thread; guarded
// by m_mutex.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kvr_sim {

class command_log_t {
public:
    struct entry_t {
        std::int64_t ms = 0;  // since the simulator started
        std::string source;   // "link:<lid>" or "socket:<n>"
        std::string command;  // as split (line end removed) or as received
    };

    // Keeps the newest entries within capacity entries and max_bytes bytes.
    explicit command_log_t(std::chrono::steady_clock::time_point epoch, std::size_t capacity = 100000,
                           std::size_t max_bytes = 64 * 1024 * 1024);

    void add(const std::string& source, std::string_view command);
    std::vector<entry_t> entries() const;
    void clear();

    // The command with backslashes and bytes outside printable ASCII written
    // as \xNN, so each entry stays on one line.
    static std::string escape(std::string_view bytes);

private:
    std::chrono::steady_clock::time_point m_epoch;
    std::size_t m_capacity;
    std::size_t m_max_bytes;
    std::size_t m_bytes = 0;
    mutable std::mutex m_mutex;
    std::deque<entry_t> m_entries;
};

}  // namespace kvr_sim
