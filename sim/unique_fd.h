/*
 * Holds one descriptor: copies are deleted and moves hand it over, so only one object closes it.
 */
#pragma once
// Owns one file descriptor and closes it when it goes.

#include <unistd.h>

#include <utility>

namespace kvr_sim {

class unique_fd_t {
public:
    unique_fd_t() = default;
    explicit unique_fd_t(int fd) : m_fd(fd) {}
    unique_fd_t(const unique_fd_t&) = delete;
    unique_fd_t& operator=(const unique_fd_t&) = delete;
    unique_fd_t(unique_fd_t&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    unique_fd_t& operator=(unique_fd_t&& other) noexcept
    {
        if (this != &other) {
            // The self-move guard keeps the descriptor from being closed and then kept. reset
            // closes the old descriptor before taking the new one.
            reset(std::exchange(other.m_fd, -1));
        }
        return *this;
    }
    ~unique_fd_t() { reset(); }

    int get() const { return m_fd; }
    // Zero is a valid descriptor. Only negative values mean empty.
    explicit operator bool() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

}  // namespace kvr_sim
