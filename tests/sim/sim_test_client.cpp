/*
 * Supplies the client side for simulator tests. `getport_tcp` and `vxi11_client_t` use the system
 * ONC RPC library and the generated VXI-11 stubs for well-formed traffic. `put_u32`,
 * `rpc_call_bytes`, `framed` and `parse_reply` build and read RPC messages byte by byte, so tests
 * can send exactly what they want, broken input included. `rpc_udp` sends one datagram and reads
 * one reply. `tcp_client_t` keeps one buffer of received bytes shared by its line, byte and record
 * readers, so bytes left over from one read are kept for the next. `run_kvr_sim` runs the
 * simulator to completion and captures its output and exit status.
 */
#include "sim_test_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <rpc/pmap_prot.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "visa/vxi11_codes.h"

namespace sim_test {

namespace {

using clock_type = std::chrono::steady_clock;

// The RPC calls take the untyped `xdrproc_t`. Casting through a plain function pointer turns the
// typed filter into that type without a direct cast between unrelated function signatures.
template <typename T>
xdrproc_t as_xdrproc(bool_t (*filter)(XDR*, T*))
{
    return reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(filter));
}

sockaddr_in make_address(const std::string& address, std::uint16_t port)
{
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    return sa;
}

// Splits milliseconds into seconds and microseconds, so 2500 ms gives {2, 500000}.
timeval to_timeval(int ms)
{
    return timeval {ms / 1000, static_cast<suseconds_t>((ms % 1000) * 1000)};
}

// Clamps to 0 once the deadline has passed, because a negative timeout would make `poll` wait
// forever.
int remaining_ms(clock_type::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

// Returns nullopt when the portmapper cannot be reached or the call fails. When the portmapper
// answers, the port it gives is returned, 0 meaning not registered. The client is destroyed before
// the status is checked, so it is freed on both paths.
std::optional<std::uint32_t> getport_tcp(const std::string& address, std::uint32_t prog, std::uint32_t vers,
                                         std::uint32_t prot)
{
    sockaddr_in sa = make_address(address, 111);
    int sock = RPC_ANYSOCK;
    CLIENT* client = clnttcp_create(&sa, PMAPPROG, PMAPVERS, &sock, 0, 0);
    if (client == nullptr) {
        return std::nullopt;
    }
    pmap parms {};
    parms.pm_prog = prog;
    parms.pm_vers = vers;
    parms.pm_prot = prot;
    u_int port = 0;
    const enum clnt_stat status = clnt_call(client, PMAPPROC_GETPORT, as_xdrproc(xdr_pmap),
                                            reinterpret_cast<char*>(&parms), as_xdrproc(xdr_u_int),
                                            reinterpret_cast<char*>(&port), to_timeval(3000));
    clnt_destroy(client);
    if (status != RPC_SUCCESS) {
        return std::nullopt;
    }
    return port;
}

// Without a usable core port the constructor returns without creating an RPC client. A port above
// 65535 is rejected because the cast to 16 bits would wrap it to another port.
vxi11_client_t::vxi11_client_t(const std::string& address, int rpc_timeout_ms)
{
    const std::optional<std::uint32_t> port = getport_tcp(address, DEVICE_CORE, DEVICE_CORE_VERSION, IPPROTO_TCP);
    if (!port || *port == 0 || *port > 65535) {
        return;
    }
    m_core_port = static_cast<std::uint16_t>(*port);
    sockaddr_in sa = make_address(address, m_core_port);
    int sock = RPC_ANYSOCK;
    m_pclient = clnttcp_create(&sa, DEVICE_CORE, DEVICE_CORE_VERSION, &sock, 0, 0);
    if (m_pclient != nullptr) {
        set_rpc_timeout(rpc_timeout_ms);
    }
}

vxi11_client_t::~vxi11_client_t()
{
    if (m_pclient != nullptr) {
        clnt_destroy(m_pclient);
    }
}

// Sets the total time that each later call through this client may take.
void vxi11_client_t::set_rpc_timeout(int ms)
{
    timeval tv = to_timeval(ms);
    clnt_control(m_pclient, CLSET_TIMEOUT, reinterpret_cast<char*>(&tv));
}

enum clnt_stat vxi11_client_t::create(const std::string& device, Create_LinkResp& resp, bool lock)
{
    Create_LinkParms parms {};
    parms.clientId = 1;
    parms.lockDevice = lock ? 1 : 0;
    parms.lock_timeout = 0;
    // The name is copied so that `parms.device` can point to non-const storage. The copy lives
    // until `create_link_1` returns.
    std::string name = device;
    parms.device = name.data();
    resp = Create_LinkResp {};
    return create_link_1(&parms, &resp, m_pclient);
}

// On failure, returns -1 after recording a non-fatal test failure, so a caller can carry on and
// fail later with context.
int vxi11_client_t::link(const std::string& device)
{
    if (m_pclient == nullptr) {
        ADD_FAILURE() << "no VXI-11 connection";
        return -1;
    }
    Create_LinkResp resp {};
    const enum clnt_stat status = create(device, resp);
    if (status != RPC_SUCCESS || resp.error != 0) {
        ADD_FAILURE() << "create_link " << device << ": RPC status " << status << ", error " << resp.error;
        return -1;
    }
    return resp.lid;
}

enum clnt_stat vxi11_client_t::destroy(int lid, Device_Error& resp)
{
    Device_Link link = lid;
    resp = Device_Error {};
    return destroy_link_1(&link, &resp, m_pclient);
}

enum clnt_stat vxi11_client_t::write(int lid, const std::string& data, int flags, Device_WriteResp& resp,
                                     unsigned io_timeout)
{
    Device_WriteParms parms {};
    parms.lid = lid;
    parms.io_timeout = io_timeout;
    parms.flags = flags;
    // The copy gives `data_val` writable storage that lives across the call.
    std::string copy = data;
    parms.data.data_len = static_cast<u_int>(copy.size());
    parms.data.data_val = copy.data();
    resp = Device_WriteResp {};
    return device_write_1(&parms, &resp, m_pclient);
}

read_result_t vxi11_client_t::read(int lid, unsigned request_size, unsigned io_timeout, int flags, char term_char)
{
    Device_ReadParms parms {};
    parms.lid = lid;
    parms.requestSize = request_size;
    parms.io_timeout = io_timeout;
    parms.flags = flags;
    parms.termChar = term_char;
    Device_ReadResp resp {};
    read_result_t result;
    // Fields are copied only on success. `clnt_freeres` then releases the buffer that the library
    // allocated for the read data, so `data` must be copied out before it.
    result.status = device_read_1(&parms, &resp, m_pclient);
    if (result.status == RPC_SUCCESS) {
        result.error = resp.error;
        result.reason = resp.reason;
        result.data.assign(resp.data.data_val, resp.data.data_len);
        clnt_freeres(m_pclient, as_xdrproc(xdr_Device_ReadResp), reinterpret_cast<char*>(&resp));
    }
    return result;
}

// Writes the message with END and then reads until a reply carries the END reason. It reads at
// most 10000 parts of up to 1 MiB each. On a read error it records a failure and returns what was
// read so far.
std::string vxi11_client_t::query(int lid, const std::string& message, unsigned io_timeout)
{
    Device_WriteResp written {};
    const enum clnt_stat status = write(lid, message, VXI11_FLAG_END, written);
    if (status != RPC_SUCCESS || written.error != 0) {
        ADD_FAILURE() << "device_write of '" << message << "': " << clnt_sperrno(status) << ", error "
                      << written.error;
        return {};
    }
    std::string answer;
    for (int i = 0; i < 10000; ++i) {
        const read_result_t part = read(lid, 1024 * 1024, io_timeout);
        if (part.status != RPC_SUCCESS || part.error != 0) {
            ADD_FAILURE() << "device_read after '" << message << "': RPC status " << part.status << ", error "
                          << part.error;
            return answer;
        }
        answer += part.data;
        if ((part.reason & VXI11_REASON_END) != 0) {
            break;
        }
    }
    return answer;
}

// Appends the value most significant byte first, so 0x01020304 becomes 01 02 03 04.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

std::uint32_t get_u32(const std::vector<std::uint8_t>& in, std::size_t offset)
{
    // Reading past the end yields 0xFFFFFFFF rather than failing. Callers rely on that value being
    // neither a valid list marker nor a status they expect.
    if (offset + 4 > in.size()) {
        return 0xFFFFFFFFU;
    }
    return (std::uint32_t {in[offset]} << 24) | (std::uint32_t {in[offset + 1]} << 16) |
           (std::uint32_t {in[offset + 2]} << 8) | std::uint32_t {in[offset + 3]};
}

std::vector<std::uint8_t> rpc_call_bytes(std::uint32_t xid, std::uint32_t prog, std::uint32_t vers,
                                         std::uint32_t proc, const std::vector<std::uint8_t>& args,
                                         std::uint32_t rpc_vers)
{
    std::vector<std::uint8_t> out;
    // The header is ten words: xid, message type 0 (call), RPC version, program, version,
    // procedure, then credential flavor and length and verifier flavor and length, all 0. That
    // makes 40 bytes before the arguments.
    for (const std::uint32_t word : {xid, 0U, rpc_vers, prog, vers, proc, 0U, 0U, 0U, 0U}) {
        put_u32(out, word);
    }
    out.insert(out.end(), args.begin(), args.end());
    return out;
}

rpc_reply_t parse_reply(const std::vector<std::uint8_t>& message)
{
    rpc_reply_t reply;
    // Anything shorter than 12 bytes, or whose second word is not 1 (reply), leaves `received`
    // false.
    if (message.size() < 12 || get_u32(message, 4) != 1) {
        return reply;
    }
    reply.received = true;
    reply.xid = get_u32(message, 0);
    reply.reply_stat = get_u32(message, 8);
    // A denied reply carries its reject status at offset 12, and the version range follows at 16
    // and 20. The range is kept in `low` and `high`.
    if (reply.reply_stat == 1) {
        reply.accept_stat = get_u32(message, 12);
        reply.low = get_u32(message, 16);
        reply.high = get_u32(message, 20);
        return reply;
    }
    // An accepted reply has its verifier at offset 12 (flavor) and 16 (length), and the body is
    // padded to four bytes. A length of 5 rounds to 8, so `accept_stat` sits at 28.
    const std::size_t verf_length = get_u32(message, 16);
    const std::size_t after_verf = 20 + ((verf_length + 3) & ~std::size_t {3});
    reply.accept_stat = get_u32(message, after_verf);
    if (reply.accept_stat == 2) {
        reply.low = get_u32(message, after_verf + 4);
        reply.high = get_u32(message, after_verf + 8);
    }
    // Result bytes are kept only for SUCCESS. An accepted reply with nothing after its status
    // gives empty results.
    if (reply.accept_stat == 0 && after_verf + 4 <= message.size()) {
        reply.results.assign(message.begin() + static_cast<std::ptrdiff_t>(after_verf + 4), message.end());
    }
    return reply;
}

rpc_reply_t rpc_udp(const std::string& address, std::uint16_t port, const std::vector<std::uint8_t>& call,
                    int timeout_ms)
{
    rpc_reply_t reply;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return reply;
    }
    const sockaddr_in sa = make_address(address, port);
    ::sendto(fd, call.data(), call.size(), 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    pollfd pfd {fd, POLLIN, 0};
    // One datagram, one wait of `timeout_ms` and no resend. The 64 KiB buffer holds any UDP
    // payload.
    if (::poll(&pfd, 1, timeout_ms) == 1) {
        std::vector<std::uint8_t> buffer(65536);
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n > 0) {
            buffer.resize(static_cast<std::size_t>(n));
            reply = parse_reply(buffer);
        }
    }
    ::close(fd);
    return reply;
}

std::vector<std::uint8_t> framed(const std::vector<std::uint8_t>& record)
{
    std::vector<std::uint8_t> out;
    // Sends the record as a single fragment with the last-fragment bit set, so a 40-byte record
    // gets the header 0x80000028.
    put_u32(out, 0x80000000U | static_cast<std::uint32_t>(record.size()));
    out.insert(out.end(), record.begin(), record.end());
    return out;
}

tcp_client_t::tcp_client_t(const std::string& address, std::uint16_t port)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in sa = make_address(address, port);
    // Any failure to create or connect leaves `m_fd` at -1.
    if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

tcp_client_t::~tcp_client_t()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool tcp_client_t::send(const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // Loops over partial sends. `MSG_NOSIGNAL` turns a peer that has closed into an error
        // return instead of a SIGPIPE that would end the test process.
        const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool tcp_client_t::send(const std::vector<std::uint8_t>& bytes)
{
    return send(std::string(bytes.begin(), bytes.end()));
}

std::optional<std::vector<std::uint8_t>> tcp_client_t::read_bytes(std::size_t size, int timeout_ms)
{
    // One deadline covers every poll in the call. On timeout or end of stream, bytes already
    // received stay in `m_pending` for the next read.
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    while (m_pending.size() < size) {
        pollfd pfd {m_fd, POLLIN, 0};
        if (::poll(&pfd, 1, remaining_ms(deadline)) != 1) {
            return std::nullopt;
        }
        char buffer[65536];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return std::nullopt;
        }
        m_pending.append(buffer, static_cast<std::size_t>(n));
    }
    std::vector<std::uint8_t> out(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(size));
    m_pending.erase(0, size);
    return out;
}

std::optional<std::string> tcp_client_t::read_line(int timeout_ms)
{
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // The line is returned without its line feed, but a carriage return before it is kept.
        const std::size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return line;
        }
        pollfd pfd {m_fd, POLLIN, 0};
        if (::poll(&pfd, 1, remaining_ms(deadline)) != 1) {
            return std::nullopt;
        }
        char buffer[65536];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return std::nullopt;
        }
        m_pending.append(buffer, static_cast<std::size_t>(n));
    }
}

std::optional<std::vector<std::uint8_t>> tcp_client_t::read_record(int timeout_ms)
{
    std::vector<std::uint8_t> record;
    // Reads at most 64 fragments. Each header and each body read gets the full `timeout_ms` of its
    // own, and the top bit of the header marks the last fragment.
    for (int fragment = 0; fragment < 64; ++fragment) {
        const auto header = read_bytes(4, timeout_ms);
        if (!header) {
            return std::nullopt;
        }
        const std::uint32_t word = get_u32(*header, 0);
        const auto body = read_bytes(word & 0x7FFFFFFFU, timeout_ms);
        if (!body) {
            return std::nullopt;
        }
        record.insert(record.end(), body->begin(), body->end());
        if ((word & 0x80000000U) != 0) {
            return record;
        }
    }
    return std::nullopt;
}

// Drains and discards any data still arriving, such as error replies. It returns true only on end
// of stream or a reset, and false on timeout or any other error.
bool tcp_client_t::closed_by_peer(int timeout_ms)
{
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        pollfd pfd {m_fd, POLLIN, 0};
        if (::poll(&pfd, 1, remaining_ms(deadline)) != 1) {
            return false;
        }
        char buffer[65536];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET)) {
            return true;
        }
        if (n < 0) {
            return false;
        }
    }
}

// Frames the call as one record. Failure to send, or no complete reply record, gives an empty
// reply whose `received` is false.
rpc_reply_t tcp_client_t::call(const std::vector<std::uint8_t>& call, int timeout_ms)
{
    if (!send(framed(call))) {
        return {};
    }
    const auto record = read_record(timeout_ms);
    return record ? parse_reply(*record) : rpc_reply_t {};
}

run_result_t run_kvr_sim(const std::vector<std::string>& args, int timeout_ms)
{
    std::vector<std::string> argv_text = {KVR_SIM_PATH};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argv_text) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    int out[2];
    int err[2];
    run_result_t result;
    // Both pipes are close-on-exec, so only the copies moved onto stdout and stderr reach the
    // program. The child also closes every descriptor from 3 upward before exec.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return result;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return result;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::close_range(3, ~0U, 0);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&result.out, &result.err};
    // If `fork` failed, `open` starts at 0, so the loop is skipped and no exit status is set.
    int open = pid > 0 ? 2 : 0;
    // Both pipes are drained together so that neither can fill and block the child. The loop ends
    // when both reach end of file or the deadline passes.
    while (open > 0 && ::poll(fds, 2, remaining_ms(deadline)) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && fds[i].revents != 0) {
                char buffer[4096];
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    fds[i].fd = -1;
                    --open;
                } else {
                    texts[i]->append(buffer, static_cast<std::size_t>(n));
                }
            }
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    if (pid > 0) {
        int status = 0;
        pid_t done = 0;
        // The deadline is shared with the reading above. A child still running when it passes is
        // killed, and the exit status is then left unset.
        while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && clock_type::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (done == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        } else if (done == pid) {
            // A normal exit gives its code. Death by a signal gives 128 plus the signal number, so
            // SIGKILL (9) gives 137.
            result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }
    return result;
}

}  // namespace sim_test
