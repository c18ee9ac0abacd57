/*
 * Wraps an accepted socket with an abort flag under one mutex. The flag also wakes sleepers
 * through a condition variable.
 */
#include "connection.h"

#include <sys/socket.h>

#include <utility>

namespace kvr_sim {

connection_t::connection_t(unique_fd_t fd, std::uint64_t number, std::string peer)
    : m_fd(std::move(fd)), m_number(number), m_peer(std::move(peer))
{
}

void connection_t::abort()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Only the first abort shuts the socket down; later calls just notify again.
        if (!m_aborted) {
            m_aborted = true;
            ::shutdown(m_fd.get(), SHUT_RDWR);
        }
    }
    m_aborted_cv.notify_all();
}

bool connection_t::aborted() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_aborted;
}

bool connection_t::sleep_until(std::chrono::steady_clock::time_point until)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate form returns true when m_aborted became true, hence the negation: a timeout
    // without abort yields true.
    return !m_aborted_cv.wait_until(lock, until, [this] { return m_aborted; });
}

}  // namespace kvr_sim
