#pragma once
// The VXI-11 core channel (program 0x0607AF, version 1) on a TCP port of the
// simulator's address, one thread per client connection.
// Shared: start and stop on the main thread; next_lid_ is atomic, everything
// else of a connection lives on its own thread.

#include <atomic>
#include <cstdint>
#include <vector>

#include "device.h"
#include "tcp_server.h"

namespace kvr_sim {

class vxi11_server_t {
public:
    vxi11_server_t(std::vector<device_t*> devices, unique_fd_t listener);

    std::uint16_t port() const { return server_.port(); }
    void start() { server_.start(); }
    void stop() { server_.stop(); }

    static constexpr std::uint32_t max_recv_size = 1024;

private:
    void serve(connection_t& connection);

    std::vector<device_t*> devices_;
    std::atomic<int> next_lid_ {1};
    tcp_server_t server_;
};

}  // namespace kvr_sim
