#pragma once
// Small POSIX helpers shared by the transports: file descriptors, deadlines,
// bounded waits and connects, and SIGPIPE kept away from the program.

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "visa/visa.h"

// Owns one file descriptor.
class visa_fd_t {
public:
    visa_fd_t() = default;
    explicit visa_fd_t(int fd) : m_fd(fd) {}
    ~visa_fd_t() { reset(); }
    visa_fd_t(visa_fd_t&& other) noexcept : m_fd(other.release()) {}
    visa_fd_t& operator=(visa_fd_t&& other) noexcept
    {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    visa_fd_t(const visa_fd_t&) = delete;
    visa_fd_t& operator=(const visa_fd_t&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

// A point in time after which an operation gives up; VI_TMO_INFINITE never passes.
class visa_deadline_t {
public:
    explicit visa_deadline_t(ViUInt32 timeout_ms);
    bool passed() const;
    // Milliseconds left for poll(): -1 for no limit, 0 once passed.
    int poll_ms() const;
    // Milliseconds left as a VISA time-out: VI_TMO_INFINITE for no limit, 0 once passed.
    ViUInt32 left_ms() const;

private:
    bool m_infinite;
    std::chrono::steady_clock::time_point m_at;
};

// Waits until fd is ready for events or the deadline passes; true when ready.
// Errors and hang-ups count as ready, so the following call reports them.
bool visa_wait_fd(int fd, short events, const visa_deadline_t& deadline);

struct visa_peer_address_t {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

// Connects a blocking TCP socket to host:port within the time-out.
// VI_ERROR_RSRC_NFOUND when the host is unknown, refuses or does not answer.
ViStatus visa_tcp_connect(const std::string& host, std::uint16_t port, ViUInt32 timeout_ms, visa_fd_t& fd,
                          visa_peer_address_t* peer = nullptr);

// Blocks SIGPIPE on this thread while it lives and swallows one raised meanwhile:
// writing to a socket the peer closed must give an error status, not end the program.
class visa_sigpipe_guard_t {
public:
    visa_sigpipe_guard_t();
    ~visa_sigpipe_guard_t();
    visa_sigpipe_guard_t(const visa_sigpipe_guard_t&) = delete;
    visa_sigpipe_guard_t& operator=(const visa_sigpipe_guard_t&) = delete;

private:
    sigset_t m_old_mask;
    bool m_was_pending;
};
