#pragma once
// One accepted TCP connection.
// Shared: the thread serving it owns the socket; any thread may abort() it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "unique_fd.h"

namespace kvr_sim {

class connection_t {
public:
    connection_t(unique_fd_t fd, std::uint64_t number, std::string peer);
    connection_t(const connection_t&) = delete;
    connection_t& operator=(const connection_t&) = delete;
    ~connection_t() = default;

    int fd() const { return m_fd.get(); }
    // Counts connections of one server from 1, for logs.
    std::uint64_t number() const { return m_number; }
    const std::string& peer() const { return m_peer; }

    // Shuts the socket down, so the serving thread's blocked reads, writes and
    // sleeps end at once; it closes the socket itself when it leaves.
    void abort();
    bool aborted() const;
    // Waits until the time comes; false when the connection was aborted first.
    bool sleep_until(std::chrono::steady_clock::time_point until);

private:
    unique_fd_t m_fd;
    std::uint64_t m_number;
    std::string m_peer;
    mutable std::mutex m_mutex;
    std::condition_variable m_aborted_cv;
    bool m_aborted = false;
};

}  // namespace kvr_sim
