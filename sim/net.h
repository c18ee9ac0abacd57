#pragma once
// Sockets on one IPv4 address: listening, sending whole buffers, receiving
// with a bound on the wait.

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "unique_fd.h"

namespace kvr_sim {

// Parses a dotted IPv4 address; false when it is not one.
bool parse_ipv4(const std::string& text, in_addr& out);

// A listening TCP socket on address:port (port 0: an ephemeral one). On
// failure it is empty and errno tells why.
unique_fd_t listen_tcp(const in_addr& address, std::uint16_t port);
// A bound UDP socket on address:port; empty on failure, errno tells why.
unique_fd_t bind_udp(const in_addr& address, std::uint16_t port);
// The port a socket is bound to.
std::uint16_t local_port(int fd);

// Sends all of data; false when the peer went or the send stalled past the
// socket's send timeout.
bool send_all(int fd, const void* data, std::size_t size);

enum class recv_status_t { ok, closed, timed_out };
// Receives exactly size bytes. timeout bounds the wait for each piece; a
// negative one waits until data comes or the connection ends.
recv_status_t recv_exact(int fd, void* data, std::size_t size, std::chrono::milliseconds timeout);

// Makes a blocked send give up after timeout, so a client that never reads
// cannot hold a server thread.
void set_send_timeout(int fd, std::chrono::milliseconds timeout);

// Sends small answers at once instead of holding them until the last one is
// acknowledged.
void set_no_delay(int fd);

// A pipe whose read end becomes readable once notify() was called; the
// accept loops poll it beside their sockets to learn they must stop.
class wake_pipe_t {
public:
    wake_pipe_t();
    int read_fd() const { return m_read.get(); }
    void notify();

private:
    unique_fd_t m_read;
    unique_fd_t m_write;
};

}  // namespace kvr_sim
