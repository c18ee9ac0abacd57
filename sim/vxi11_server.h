#pragma once
// The VXI-11 core channel (program 0x0607AF, version 1) on a TCP port of the
// simulator's address, one thread per client connection.
// Shared: start and stop on the main thread; m_next_lid is atomic, everything
// else of a connection lives on its own thread.

#include <atomic>
#include <cstdint>
#include <vector>

#include "device.h"
#include "tcp_server.h"

namespace kvr_sim {

class vxi11_server_t {
public:
    // create_link announces max_recv_size; records and messages up to it (and
    // at least 1 MiB and 16 MiB) are taken.
    vxi11_server_t(std::vector<device_t*> devices, unique_fd_t listener, std::uint32_t max_recv_size);

    std::uint16_t port() const { return m_server.port(); }
    void start() { m_server.start(); }
    void stop() { m_server.stop(); }

private:
    void serve(connection_t& connection);

    std::vector<device_t*> m_devices;
    std::uint32_t m_max_recv_size;
    std::atomic<int> m_next_lid {1};
    tcp_server_t m_server;
};

}  // namespace kvr_sim
