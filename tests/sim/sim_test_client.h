#pragma once
// Clients the simulator tests talk to kvr_sim with: a VXI-11 client on
// libtirpc and the generated stubs, hand-made RPC calls for what a normal
// client would never send, a line-based TCP client, and a runner for
// kvr_sim invocations that end by themselves.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <rpc/rpc.h>

#include "visa/vxi11_core.h"

namespace sim_test {

constexpr std::uint32_t pmap_prog = 100000;

// GETPORT over TCP to port 111 of address; nullopt when the call failed.
std::optional<std::uint32_t> getport_tcp(const std::string& address, std::uint32_t prog, std::uint32_t vers,
                                         std::uint32_t prot);

struct read_result_t {
    enum clnt_stat status = RPC_FAILED;
    int error = -1;
    int reason = 0;
    std::string data;
};

// A VXI-11 core channel client: finds the core port through the simulator's
// portmapper, then connects with clnttcp_create.
class vxi11_client_t {
public:
    explicit vxi11_client_t(const std::string& address, int rpc_timeout_ms = 5000);
    vxi11_client_t(const vxi11_client_t&) = delete;
    vxi11_client_t& operator=(const vxi11_client_t&) = delete;
    ~vxi11_client_t();

    bool connected() const { return m_pclient != nullptr; }
    std::uint16_t core_port() const { return m_core_port; }
    CLIENT* handle() { return m_pclient; }
    void set_rpc_timeout(int ms);

    // create_link; returns the RPC status, fills the response.
    enum clnt_stat create(const std::string& device, Create_LinkResp& resp, bool lock = false);
    // create_link that must succeed; the link id, or -1 after a test failure.
    int link(const std::string& device = "inst0");
    enum clnt_stat destroy(int lid, Device_Error& resp);
    enum clnt_stat write(int lid, const std::string& data, int flags, Device_WriteResp& resp,
                         unsigned io_timeout = 2000);
    read_result_t read(int lid, unsigned request_size = 1024 * 1024, unsigned io_timeout = 2000, int flags = 0,
                       char term_char = 0);
    // Write with END, then read one whole answer (reads until END).
    std::string query(int lid, const std::string& message, unsigned io_timeout = 2000);

private:
    CLIENT* m_pclient = nullptr;
    std::uint16_t m_core_port = 0;
};

// A decoded RPC reply, as far as the header goes.
struct rpc_reply_t {
    bool received = false;
    std::uint32_t xid = 0;
    std::uint32_t reply_stat = 0;   // 0 accepted, 1 denied
    std::uint32_t accept_stat = 0;  // or the reject state when denied
    std::uint32_t low = 0;          // mismatch range, when given
    std::uint32_t high = 0;
    std::vector<std::uint8_t> results;  // bytes after the header when accepted with SUCCESS
};

std::vector<std::uint8_t> rpc_call_bytes(std::uint32_t xid, std::uint32_t prog, std::uint32_t vers,
                                         std::uint32_t proc, const std::vector<std::uint8_t>& args,
                                         std::uint32_t rpc_vers = 2);
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value);
std::uint32_t get_u32(const std::vector<std::uint8_t>& in, std::size_t offset);
rpc_reply_t parse_reply(const std::vector<std::uint8_t>& message);

// One call as a UDP datagram to address:port, reply within timeout.
rpc_reply_t rpc_udp(const std::string& address, std::uint16_t port, const std::vector<std::uint8_t>& call,
                    int timeout_ms = 2000);

// A plain TCP connection with bounded reads.
class tcp_client_t {
public:
    tcp_client_t(const std::string& address, std::uint16_t port);
    tcp_client_t(const tcp_client_t&) = delete;
    tcp_client_t& operator=(const tcp_client_t&) = delete;
    ~tcp_client_t();
    bool connected() const { return m_fd >= 0; }
    bool send(const std::string& bytes);
    bool send(const std::vector<std::uint8_t>& bytes);
    // One line without its "\n"; nullopt on time out or end.
    std::optional<std::string> read_line(int timeout_ms = 2000);
    // Exactly size bytes; nullopt on time out or end.
    std::optional<std::vector<std::uint8_t>> read_bytes(std::size_t size, int timeout_ms = 2000);
    // Whole RPC record; nullopt on time out or end.
    std::optional<std::vector<std::uint8_t>> read_record(int timeout_ms = 2000);
    // True when the peer closed the connection within timeout (pending bytes are skipped).
    bool closed_by_peer(int timeout_ms = 3000);
    // Sends a call as one record and reads the reply record.
    rpc_reply_t call(const std::vector<std::uint8_t>& call, int timeout_ms = 2000);

private:
    int m_fd = -1;
    std::string m_pending;
};

std::vector<std::uint8_t> framed(const std::vector<std::uint8_t>& record);

struct run_result_t {
    int exit_status = -1;  // exit code, 128 + signal, or -1 when it had to be killed
    std::string out;
    std::string err;
};
// Runs kvr_sim with args to its end, bounded by timeout_ms (then SIGKILL).
run_result_t run_kvr_sim(const std::vector<std::string>& args, int timeout_ms = 10000);

}  // namespace sim_test
