/*
 * Implements the POSIX helpers the transports share: an owning file descriptor, a steady-clock
 * deadline, a poll wait that retries after signals, a bounded TCP connect and a SIGPIPE guard.
 * visa_tcp_connect resolves the host, then tries each address with connect_one under a single
 * deadline. connect_one connects without blocking, waits through visa_wait_fd, and hands the
 * socket back in blocking mode. Every wait takes its remaining time from the deadline, so retries
 * and later addresses use up the same time-out instead of restarting it.
 */
#include "visa/visa_net.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

// Closes the descriptor it holds before taking the new one; called with no argument it just
// closes.
void visa_fd_t::reset(int fd)
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = fd;
}

// m_at is computed even for an infinite time-out, but it is never read in that case.
visa_deadline_t::visa_deadline_t(ViUInt32 timeout_ms)
    : m_infinite(timeout_ms == VI_TMO_INFINITE),
      m_at(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms))
{
}

bool visa_deadline_t::passed() const
{
    return !m_infinite && std::chrono::steady_clock::now() >= m_at;
}

int visa_deadline_t::poll_ms() const
{
    if (m_infinite) {
        return -1;
    }
    // For example, 1500 ms left gives 1500, and a deadline already passed gives 0, so poll returns
    // at once.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_at - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        return 0;
    }
    return left.count() > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                           : static_cast<int>(left.count());
}

ViUInt32 visa_deadline_t::left_ms() const
{
    if (m_infinite) {
        return VI_TMO_INFINITE;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_at - std::chrono::steady_clock::now());
    // The result is capped at VI_TMO_INFINITE - 1, so a finite remaining time never reads as "no
    // limit".
    return left.count() <= 0 ? 0 : static_cast<ViUInt32>(std::min<long long>(left.count(), VI_TMO_INFINITE - 1));
}

bool visa_wait_fd(int fd, short events, const visa_deadline_t& deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        // The poll time-out is taken from the deadline on each pass, so a retry after EINTR does
        // not extend the wait.
        const int ready = ::poll(&entry, 1, deadline.poll_ms());
        if (ready > 0) {
            return true;
        }
        if (ready == 0) {
            return false;
        }
        if (errno != EINTR) {
            return true;  // let the following call report the error
        }
    }
}

namespace {

// One attempt at one address; the socket comes back blocking.
bool connect_one(const addrinfo& address, const visa_deadline_t& deadline, visa_fd_t& fd)
{
    // The socket starts non-blocking so the deadline can bound connect; SOCK_CLOEXEC keeps it from
    // being inherited across exec. On any failure, candidate's destructor closes it.
    visa_fd_t candidate(::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                                 address.ai_protocol));
    if (!candidate.valid()) {
        return false;
    }
    if (::connect(candidate.get(), address.ai_addr, address.ai_addrlen) != 0) {
        // EINPROGRESS means the connect is still under way; any other error fails this address at
        // once.
        if (errno != EINPROGRESS) {
            return false;
        }
        if (!visa_wait_fd(candidate.get(), POLLOUT, deadline)) {
            return false;
        }
        int error = 0;
        socklen_t length = sizeof error;
        // Writability only says the attempt has finished; SO_ERROR tells whether it succeeded.
        if (::getsockopt(candidate.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            return false;
        }
    }
    // Switched back to blocking mode, as the transports expect.
    const int flags = ::fcntl(candidate.get(), F_GETFL);
    ::fcntl(candidate.get(), F_SETFL, flags & ~O_NONBLOCK);
    // TCP_NODELAY sends short commands at once instead of holding them back to combine with later
    // data.
    const int on = 1;
    ::setsockopt(candidate.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    fd = std::move(candidate);
    return true;
}

}  // namespace

ViStatus visa_tcp_connect(const std::string& host, std::uint16_t port, ViUInt32 timeout_ms, visa_fd_t& fd,
                          visa_peer_address_t* peer)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    // AI_NUMERICSERV fits the port being passed as digits; a lookup failure is reported as the
    // resource not being found.
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
        return VI_ERROR_RSRC_NFOUND;
    }
    const visa_deadline_t deadline(timeout_ms);
    ViStatus status = VI_ERROR_RSRC_NFOUND;
    // Addresses are tried in the order the resolver returned them, until one connects or the
    // shared deadline passes.
    for (const addrinfo* address = found; address != nullptr && !deadline.passed(); address = address->ai_next) {
        if (connect_one(*address, deadline, fd)) {
            if (peer) {
                // The caller gets the address that actually connected.
                std::memcpy(&peer->storage, address->ai_addr, address->ai_addrlen);
                peer->length = address->ai_addrlen;
            }
            status = VI_SUCCESS;
            break;
        }
    }
    ::freeaddrinfo(found);
    return status;
}

// Recording whether SIGPIPE was already pending lets the destructor discard only a SIGPIPE raised
// while the guard lived.
visa_sigpipe_guard_t::visa_sigpipe_guard_t()
{
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    m_was_pending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &m_old_mask);
}

visa_sigpipe_guard_t::~visa_sigpipe_guard_t()
{
    if (!m_was_pending) {
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) == 1) {
            sigset_t pipe_only;
            sigemptyset(&pipe_only);
            sigaddset(&pipe_only, SIGPIPE);
            const timespec no_wait{0, 0};
            // A zero wait consumes the pending SIGPIPE without blocking, so it is not delivered
            // once the old mask returns.
            sigtimedwait(&pipe_only, nullptr, &no_wait);
        }
    }
    // Restores this thread's mask exactly as it was before the guard.
    pthread_sigmask(SIG_SETMASK, &m_old_mask, nullptr);
}
