#pragma once
// The portmapper (program 100000 version 2) on TCP and UDP port 111 of the
// simulator's address, so VXI-11 clients find the core channel the standard
// way. Calls for rpcbind versions 3 and 4 are told to use version 2.
// Shared: start and stop on the main thread; the UDP loop has a thread of its
// own, TCP clients theirs.

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net.h"
#include "rpc_msg.h"
#include "tcp_server.h"

namespace kvr_sim {

class portmapper_t {
public:
    static constexpr std::uint16_t port = 111;

    portmapper_t(const in_addr& address, std::uint16_t core_port);
    portmapper_t(const portmapper_t&) = delete;
    portmapper_t& operator=(const portmapper_t&) = delete;
    ~portmapper_t();

    // Binds both sockets and starts serving; the errno of a failed bind
    // (nothing runs then), or 0.
    int start();
    void stop();

    // The reply to one call, empty when the message deserves none.
    std::vector<std::uint8_t> answer(const std::vector<std::uint8_t>& message) const;

private:
    struct mapping_t {
        std::uint32_t prog;
        std::uint32_t vers;
        std::uint32_t prot;
        std::uint32_t port;
    };

    void udp_loop();
    void serve_tcp(connection_t& connection) const;

    in_addr m_address;
    std::vector<mapping_t> m_mappings;
    unique_fd_t m_udp;
    wake_pipe_t m_wake;
    std::thread m_udp_thread;
    std::unique_ptr<tcp_server_t> m_ptcp;
};

// Registers the core channel with the machine's own rpcbind, for when port
// 111 is taken; unregisters when it goes.
class rpcbind_registration_t {
public:
    rpcbind_registration_t(const in_addr& address, std::uint16_t core_port);
    rpcbind_registration_t(const rpcbind_registration_t&) = delete;
    rpcbind_registration_t& operator=(const rpcbind_registration_t&) = delete;
    ~rpcbind_registration_t();
    bool registered() const { return m_registered; }

private:
    bool m_registered = false;
};

}  // namespace kvr_sim
