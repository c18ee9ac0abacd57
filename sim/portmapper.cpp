/*
 * A small portmapper (program 100000, version 2) over TCP and UDP. It answers NULL, GETPORT and
 * DUMP from a fixed table holding itself and the VXI-11 core channel. start opens both sockets,
 * then runs TCP through tcp_server_t and UDP on its own thread. stop wakes and joins that thread,
 * then stops the TCP server, and the destructor calls stop. rpcbind_registration_t instead
 * registers the core channel with a running rpcbind and unsets it on destruction.
 */
#include "portmapper.h"

#include <netinet/in.h>
#include <poll.h>
#include <rpc/rpcb_clnt.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>

#include "rpc_record.h"
#include "visa/vxi11_core.h"

namespace kvr_sim {

namespace {

// Portmap program, version and procedure numbers. max_record caps one TCP record at 64 KiB.
constexpr std::uint32_t pmap_prog = 100000;
constexpr std::uint32_t pmap_vers = 2;
constexpr std::uint32_t proc_null = 0;
constexpr std::uint32_t proc_getport = 3;
constexpr std::uint32_t proc_dump = 4;
constexpr std::size_t max_record = 64 * 1024;

}  // namespace

// The table maps the portmapper itself over TCP and UDP on its port, and the core channel over TCP
// only.
portmapper_t::portmapper_t(const in_addr& address, std::uint16_t core_port)
    : m_address(address), m_mappings {
                             {pmap_prog, pmap_vers, IPPROTO_TCP, port},
                             {pmap_prog, pmap_vers, IPPROTO_UDP, port},
                             {DEVICE_CORE, DEVICE_CORE_VERSION, IPPROTO_TCP, core_port},
                         }
{
}

portmapper_t::~portmapper_t()
{
    stop();
}

int portmapper_t::start()
{
    // Returns the errno of the first failure so main can tell EADDRINUSE and EACCES apart. If the
    // UDP bind fails, the TCP listener closes on return and nothing has started.
    unique_fd_t tcp = listen_tcp(m_address, port);
    if (!tcp) {
        return errno;
    }
    m_udp = bind_udp(m_address, port);
    if (!m_udp) {
        return errno;
    }
    m_ptcp = std::make_unique<tcp_server_t>("portmapper", std::move(tcp),
                                          [this](connection_t& connection) { serve_tcp(connection); }, 32);
    m_ptcp->start();
    m_udp_thread = std::thread([this] { udp_loop(); });
    return 0;
}

void portmapper_t::stop()
{
    // The UDP thread is woken through the pipe and joined before the TCP server stops. After a
    // failed start neither exists, and stop does nothing.
    if (m_udp_thread.joinable()) {
        m_wake.notify();
        m_udp_thread.join();
    }
    if (m_ptcp) {
        m_ptcp->stop();
    }
}

std::vector<std::uint8_t> portmapper_t::answer(const std::vector<std::uint8_t>& message) const
{
    rpc_call_t call;
    // A message that is not a call gets no reply; the empty vector tells callers to send nothing.
    // A wrong RPC version gets an RPC mismatch reply.
    switch (parse_call(message, call)) {
    case call_status_t::ok:
        break;
    case call_status_t::not_a_call:
        return {};
    case call_status_t::rpc_version:
        return rpc_mismatch_reply(call.xid);
    }
    if (call.prog != pmap_prog) {
        return accepted_reply(call.xid, accept_stat_t::prog_unavail);
    }
    if (call.vers != pmap_vers) {
        return prog_mismatch_reply(call.xid, pmap_vers, pmap_vers);
    }
    std::vector<std::uint8_t> results;
    switch (call.proc) {
    case proc_null:
        break;
    // GETPORT's arguments are prog, vers and prot as three XDR words, and short arguments give
    // GARBAGE_ARGS. A triple with no mapping answers port 0. For example, DEVICE_CORE, its version
    // and IPPROTO_TCP return the core port.
    case proc_getport: {
        std::uint32_t wanted[3] = {};
        for (std::size_t i = 0; i < 3; ++i) {
            if (!get_u32(call.args, call.args_size, i * 4, wanted[i])) {
                return accepted_reply(call.xid, accept_stat_t::garbage_args);
            }
        }
        std::uint32_t found = 0;
        for (const mapping_t& m : m_mappings) {
            if (m.prog == wanted[0] && m.vers == wanted[1] && m.prot == wanted[2]) {
                found = m.port;
            }
        }
        put_u32(results, found);
        break;
    }
    // DUMP encodes an XDR list: a 1 before each mapping's four words, then a 0 to end it.
    case proc_dump:
        for (const mapping_t& m : m_mappings) {
            put_u32(results, 1);
            put_u32(results, m.prog);
            put_u32(results, m.vers);
            put_u32(results, m.prot);
            put_u32(results, m.port);
        }
        put_u32(results, 0);
        break;
    default:
        return accepted_reply(call.xid, accept_stat_t::proc_unavail);
    }
    return success_reply(call.xid, results);
}

void portmapper_t::udp_loop()
{
    // 65536 bytes is more than any IPv4 UDP payload, so no datagram is cut short.
    std::vector<std::uint8_t> message(65536);
    for (;;) {
        pollfd fds[2] = {{m_udp.get(), POLLIN, 0}, {m_wake.read_fd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        // The wake pipe is checked first, so a stop request ends the loop even while datagrams
        // wait.
        if ((fds[1].revents & POLLIN) != 0) {
            return;
        }
        if ((fds[0].revents & POLLIN) == 0) {
            continue;
        }
        sockaddr_in from {};
        socklen_t from_len = sizeof from;
        // Restored to full size each round, because the previous datagram shrank it to its own
        // length.
        message.resize(65536);
        const ssize_t n = ::recvfrom(m_udp.get(), message.data(), message.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &from_len);
        if (n < 0) {
            continue;
        }
        message.resize(static_cast<std::size_t>(n));
        const std::vector<std::uint8_t> reply = answer(message);
        if (!reply.empty()) {
            ::sendto(m_udp.get(), reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&from), from_len);
        }
    }
}

// Serves one TCP connection and keeps answering records while read_record returns ok; it gets the
// 64 KiB cap and a 10 second timeout. An empty answer or a failed write ends the connection.
void portmapper_t::serve_tcp(connection_t& connection) const
{
    std::vector<std::uint8_t> record;
    while (read_record(connection.fd(), record, max_record, std::chrono::seconds(10)) == record_status_t::ok) {
        const std::vector<std::uint8_t> reply = answer(record);
        if (reply.empty() || !write_record(connection.fd(), reply)) {
            return;
        }
    }
}

rpcbind_registration_t::rpcbind_registration_t(const in_addr& address, std::uint16_t core_port)
{
    // rpcb_set with a netbuf of our own: pmap_set leaks the one it makes.
    netconfig* tcp = getnetconfigent("tcp");
    // Without a "tcp" netconfig entry it returns before calling rpcb_set.
    if (tcp == nullptr) {
        return;
    }
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_addr = address;
    sa.sin_port = htons(core_port);
    // The netbuf points at the local sa, which is used only during rpcb_set. m_registered records
    // whether rpcb_set succeeded, so the destructor unsets the mapping only then.
    netbuf buffer {sizeof sa, sizeof sa, &sa};
    m_registered = rpcb_set(DEVICE_CORE, DEVICE_CORE_VERSION, tcp, &buffer) != 0;
    freenetconfigent(tcp);
}

rpcbind_registration_t::~rpcbind_registration_t()
{
    if (!m_registered) {
        return;
    }
    netconfig* tcp = getnetconfigent("tcp");
    if (tcp != nullptr) {
        rpcb_unset(DEVICE_CORE, DEVICE_CORE_VERSION, tcp);
        freenetconfigent(tcp);
    }
}

}  // namespace kvr_sim
