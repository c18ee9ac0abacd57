#pragma once
// The raw SCPI socket of one instrument: commands end at a line feed, each
// answer goes back as soon as it is ready.
// Shared: start and stop on the main thread; each client lives on its own
// connection thread.

#include <cstdint>

#include "device.h"
#include "tcp_server.h"

namespace kvr_sim {

class socket_server_t {
public:
    socket_server_t(device_t& device, unique_fd_t listener);

    std::uint16_t port() const { return m_server.port(); }
    void start() { m_server.start(); }
    void stop() { m_server.stop(); }

private:
    void serve(connection_t& connection);

    device_t& m_device;
    tcp_server_t m_server;
};

}  // namespace kvr_sim
