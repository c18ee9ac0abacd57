/*
 * Thin POSIX helpers for the servers. Binding and listening on IPv4 report failure as an empty
 * handle with errno kept. One loop sends a whole buffer and another receives an exact byte count
 * under a poll timeout. There are also socket option setters and a self-pipe that server loops
 * poll to learn they must stop.
 */
#include "net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <stdexcept>

namespace kvr_sim {

bool parse_ipv4(const std::string& text, in_addr& out)
{
    return ::inet_pton(AF_INET, text.c_str(), &out) == 1;
}

namespace {

sockaddr_in make_sockaddr(const in_addr& address, std::uint16_t port)
{
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_addr = address;
    sa.sin_port = htons(port);
    return sa;
}

// Creates a close-on-exec socket with SO_REUSEADDR set. If bind fails, errno is saved around
// reset() because closing the descriptor may change it, so callers still see the bind error.
unique_fd_t bound_socket(int type, const in_addr& address, std::uint16_t port)
{
    unique_fd_t fd(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
    if (!fd) {
        return fd;
    }
    const int one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in sa = make_sockaddr(address, port);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        const int saved = errno;
        fd.reset();
        errno = saved;
    }
    return fd;
}

}  // namespace

unique_fd_t listen_tcp(const in_addr& address, std::uint16_t port)
{
    unique_fd_t fd = bound_socket(SOCK_STREAM, address, port);
    // Allows a backlog of 64 pending connections. On failure it resets the fd while keeping errno,
    // just as bound_socket does.
    if (fd && ::listen(fd.get(), 64) != 0) {
        const int saved = errno;
        fd.reset();
        errno = saved;
    }
    return fd;
}

unique_fd_t bind_udp(const in_addr& address, std::uint16_t port)
{
    return bound_socket(SOCK_DGRAM, address, port);
}

// Returns 0 when getsockname fails.
std::uint16_t local_port(int fd)
{
    sockaddr_in sa {};
    socklen_t len = sizeof sa;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        return 0;
    }
    return ntohs(sa.sin_port);
}

// MSG_NOSIGNAL stops a send to a closed peer from raising SIGPIPE. EINTR is retried, and 0 or an
// error gives false. Partial sends advance the pointer: sending 10 bytes with 6 accepted leaves 4
// for the next round.
bool send_all(int fd, const void* data, std::size_t size)
{
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Each poll waits the full timeout again, so the total wait can exceed timeout when data trickles
// in. A poll error counts as closed. A peer closing mid-message also gives closed, with the bytes
// read so far left in data.
recv_status_t recv_exact(int fd, void* data, std::size_t size, std::chrono::milliseconds timeout)
{
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        pollfd pfd {fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, timeout.count() < 0 ? -1 : static_cast<int>(timeout.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            return recv_status_t::timed_out;
        }
        if (ready < 0) {
            return recv_status_t::closed;
        }
        const ssize_t n = ::recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return recv_status_t::closed;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return recv_status_t::ok;
}

// Splits milliseconds into seconds and microseconds; for example, 2500 ms becomes 2 s and 500000
// µs.
void set_send_timeout(int fd, std::chrono::milliseconds timeout)
{
    timeval tv {};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

void set_no_delay(int fd)
{
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Both ends are nonblocking so notify never blocks on a full pipe. The constructor throws when
// pipe2 fails.
wake_pipe_t::wake_pipe_t()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    m_read.reset(fds[0]);
    m_write.reset(fds[1]);
}

void wake_pipe_t::notify()
{
    const char byte = 1;
    // A full pipe already wakes the reader, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t n = ::write(m_write.get(), &byte, 1);
}

}  // namespace kvr_sim
