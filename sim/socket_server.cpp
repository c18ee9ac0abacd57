#include "socket_server.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <limits>
#include <string>

#include "net.h"
#include "output_queue.h"

namespace kvr_sim {

namespace {

constexpr std::size_t max_line = 1024 * 1024;
constexpr std::chrono::milliseconds deaf_poll {20};

// Sends the answers of one command, each when it becomes ready (with a stall,
// its first half then, the rest that much later); false when the connection
// went meanwhile.
bool send_answers(connection_t& connection, output_queue_t& output, std::chrono::milliseconds stall)
{
    while (!output.empty()) {
        if (!connection.sleep_until(output.front_ready_at())) {
            return false;
        }
        const output_queue_t::piece_t piece = output.take(std::numeric_limits<std::size_t>::max(), std::nullopt);
        const std::size_t first = stall.count() > 0 ? piece.bytes.size() / 2 : piece.bytes.size();
        if (!send_all(connection.fd(), piece.bytes.data(), first)) {
            return false;
        }
        if (first < piece.bytes.size() &&
            (!connection.sleep_until(std::chrono::steady_clock::now() + stall) ||
             !send_all(connection.fd(), piece.bytes.data() + first, piece.bytes.size() - first))) {
            return false;
        }
    }
    return true;
}

// Reads nothing while the instrument is deaf; false when the connection was aborted meanwhile.
bool wait_while_deaf(const device_t& device, connection_t& connection)
{
    while (device.faults().deaf) {
        if (!connection.sleep_until(std::chrono::steady_clock::now() + deaf_poll)) {
            return false;
        }
    }
    return true;
}

}  // namespace

socket_server_t::socket_server_t(device_t& device, unique_fd_t listener)
    : m_device(device),
      m_server("socket " + device.name(), std::move(listener), [this](connection_t& connection) { serve(connection); })
{
}

void socket_server_t::serve(connection_t& connection)
{
    if (!m_device.attach(connection)) {
        return;  // dropped: the client sees its connection closed at once
    }
    const std::string source = "socket:" + std::to_string(connection.number());
    output_queue_t output;
    std::string pending;
    char buffer[65536];
    for (;;) {
        if (!wait_while_deaf(m_device, connection)) {
            break;
        }
        // Waits in short steps, so an instrument that turns deaf meanwhile reads nothing more.
        pollfd ready {connection.fd(), POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(deaf_poll.count()));
        if (polled == 0 || (polled < 0 && errno == EINTR) || m_device.faults().deaf) {
            continue;
        }
        const ssize_t n = ::recv(connection.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && errno == EAGAIN) {
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t start = 0;
        bool alive = true;
        for (std::size_t end = pending.find('\n'); alive && end != std::string::npos;
             end = pending.find('\n', start)) {
            m_device.handle_message(std::string_view(pending).substr(start, end + 1 - start), source, output);
            alive = send_answers(connection, output, m_device.faults().stall);
            start = end + 1;
        }
        pending.erase(0, start);
        if (!alive || pending.size() > max_line) {
            break;
        }
    }
    m_device.detach(connection);
}

}  // namespace kvr_sim
