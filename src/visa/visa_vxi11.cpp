#include "visa/visa_vxi11.h"

#include <rpc/rpc.h>
#include <rpc/pmap_prot.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "visa/visa_net.h"
#include "visa/vxi11_codes.h"
#include "visa/vxi11_core.h"

namespace {

constexpr std::uint16_t PORTMAPPER_PORT = 111;
// Time an answer may take to travel back after the instrument's own time-out.
constexpr ViUInt32 RPC_MARGIN_MS = 1000;
constexpr ViUInt32 DESTROY_LINK_TIMEOUT_MS = 1000;
// A rebuilt connection gets at least this long, even when the call that needs it has less left.
constexpr ViUInt32 MIN_RELINK_MS = 1000;
// Bounds of the piece of a write sent in one call (also below the instrument's receive size).
constexpr ViUInt32 MIN_WRITE_PIECE = 4 * 1024;
constexpr ViUInt32 MAX_WRITE_PIECE = 1024 * 1024;

timeval rpc_timeout(ViUInt32 io_timeout_ms)
{
    // VI_TMO_INFINITE and its neighbours: a day is as long as anybody waits.
    const std::uint64_t ms = std::min<std::uint64_t>(std::uint64_t(io_timeout_ms) + RPC_MARGIN_MS, 86400000ULL);
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return tv;
}

// An RPC client over a socket we connected ourselves, so that connecting is
// bounded by the session's time-out.
struct rpc_client_t {
    visa_fd_t fd;
    CLIENT* client = nullptr;

    rpc_client_t() = default;
    rpc_client_t(const rpc_client_t&) = delete;
    rpc_client_t& operator=(const rpc_client_t&) = delete;
    ~rpc_client_t()
    {
        if (client) {
            clnt_destroy(client);
        }
    }

    ViStatus connect(const std::string& host, std::uint16_t port, rpcprog_t program, rpcvers_t version,
                     ViUInt32 timeout_ms)
    {
        visa_peer_address_t peer;
        const ViStatus status = visa_tcp_connect(host, port, timeout_ms, fd, &peer);
        if (status != VI_SUCCESS) {
            return status;
        }
        netbuf address{};
        address.buf = &peer.storage;
        address.len = address.maxlen = peer.length;
        client = clnt_vc_create(fd.get(), &address, program, version, 0, 0);
        return client ? VI_SUCCESS : VI_ERROR_RSRC_NFOUND;
    }

    // Bounds the next calls' wait for their replies.
    void set_timeout(ViUInt32 io_timeout_ms)
    {
        timeval tv = rpc_timeout(io_timeout_ms);
        clnt_control(client, CLSET_TIMEOUT, reinterpret_cast<char*>(&tv));
    }

    // Bounds their sending too: libtirpc writes to the blocking socket
    // without a limit of its own.
    void set_send_timeout(ViUInt32 io_timeout_ms)
    {
        const timeval tv = rpc_timeout(io_timeout_ms);
        ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    }

    // The most one call should send: what the socket takes without waiting
    // for the instrument to read, as it holds nothing else between calls.
    ViUInt32 send_capacity() const
    {
        int size = 0;
        socklen_t length = sizeof size;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_SNDBUF, &size, &length) != 0 || size <= 0) {
            return MIN_WRITE_PIECE;
        }
        return std::clamp<ViUInt32>(static_cast<ViUInt32>(size) / 2, MIN_WRITE_PIECE, MAX_WRITE_PIECE);
    }
};

// Asks the host's portmapper (version 2, over TCP) where the core channel listens.
ViStatus find_core_port(const std::string& host, ViUInt32 timeout_ms, std::uint16_t& port)
{
    rpc_client_t portmapper;
    ViStatus status = portmapper.connect(host, PORTMAPPER_PORT, PMAPPROG, PMAPVERS, timeout_ms);
    if (status != VI_SUCCESS) {
        return status;
    }
    portmapper.set_timeout(timeout_ms);
    pmap query{};
    query.pm_prog = DEVICE_CORE;
    query.pm_vers = DEVICE_CORE_VERSION;
    query.pm_prot = IPPROTO_TCP;
    u_long found = 0;
    visa_sigpipe_guard_t no_sigpipe;
    const timeval unused = rpc_timeout(timeout_ms);
    if (clnt_call(portmapper.client, PMAPPROC_GETPORT, reinterpret_cast<xdrproc_t>(xdr_pmap),
                  reinterpret_cast<char*>(&query), reinterpret_cast<xdrproc_t>(xdr_u_long),
                  reinterpret_cast<char*>(&found), unused) != RPC_SUCCESS ||
        found == 0 || found > 0xFFFF) {
        return VI_ERROR_RSRC_NFOUND;
    }
    port = static_cast<std::uint16_t>(found);
    return VI_SUCCESS;
}

ViStatus status_of_device_error(Device_ErrorCode error)
{
    switch (error) {
    case VXI11_ERR_NONE:
        return VI_SUCCESS;
    case VXI11_ERR_IO_TIMEOUT:
        return VI_ERROR_TMO;
    case VXI11_ERR_INVALID_LINK:
        return VI_ERROR_CONN_LOST;
    case VXI11_ERR_LOCKED:
        return VI_ERROR_RSRC_LOCKED;
    case VXI11_ERR_NOT_SUPPORTED:
        return VI_ERROR_NSUP_OPER;
    case VXI11_ERR_ABORT:
        return VI_ERROR_ABORT;
    default:
        return VI_ERROR_IO;
    }
}

// A session's connection to the core channel and its link there. A call that
// times out leaves the connection out of step (part of a record may still be
// on its way, and libtirpc cannot tell where the next one begins); the next
// operation then builds a new connection and link, once, before it goes on.
class vxi11_transport_t : public visa_transport_t {
public:
    vxi11_transport_t(std::string host, std::string device_name)
        : m_host(std::move(host)), m_device_name(std::move(device_name))
    {
    }

    ViStatus open(ViUInt32 timeout_ms) { return link(timeout_ms); }

    ~vxi11_transport_t() override
    {
        if (m_linked && !m_lost && !m_out_of_step) {
            m_rpc->set_timeout(DESTROY_LINK_TIMEOUT_MS);
            Device_Error response{};
            visa_sigpipe_guard_t no_sigpipe;
            Device_Link link = m_link;
            destroy_link_1(&link, &response, m_rpc->client);
        }
    }

    ViStatus write(const ViByte* data, ViUInt32 count, ViUInt32& written, const visa_io_settings_t& io) override
    {
        written = 0;
        const visa_deadline_t deadline(io.timeout_ms);
        const ViStatus ready = in_step(deadline);
        if (ready != VI_SUCCESS) {
            return ready;
        }
        const ViUInt32 piece = std::min(m_max_recv_size, m_rpc->send_capacity());
        do {
            const ViUInt32 chunk = std::min(count - written, piece);
            const bool last = written + chunk == count;
            const ViUInt32 left = deadline.left_ms();
            Device_WriteParms params{};
            params.lid = m_link;
            params.io_timeout = left;
            params.lock_timeout = 0;
            params.flags = (last && io.send_end) ? VXI11_FLAG_END : 0;
            params.data.data_len = chunk;
            params.data.data_val = const_cast<char*>(reinterpret_cast<const char*>(data + written));
            Device_WriteResp response{};
            m_rpc->set_send_timeout(left);
            const ViStatus rpc_status = call(left, [&] { return device_write_1(&params, &response, m_rpc->client); });
            if (rpc_status != VI_SUCCESS) {
                return rpc_status;
            }
            if (response.error != VXI11_ERR_NONE) {
                return status_of_device_error(response.error);
            }
            written += std::min<ViUInt32>(response.size, chunk);
            // The time-out bounds the whole write, not each of its pieces.
            if (written < count && deadline.passed()) {
                return VI_ERROR_TMO;
            }
        } while (written < count);
        return VI_SUCCESS;
    }

    ViStatus read(ViByte* data, ViUInt32 count, ViUInt32& got, const visa_io_settings_t& io) override
    {
        got = 0;
        if (count == 0) {
            return VI_SUCCESS_MAX_CNT;
        }
        const visa_deadline_t deadline(io.timeout_ms);
        const ViStatus ready = in_step(deadline);
        if (ready != VI_SUCCESS) {
            return ready;
        }
        for (;;) {
            const ViUInt32 left = deadline.left_ms();
            Device_ReadParms params{};
            params.lid = m_link;
            params.requestSize = count - got;
            params.io_timeout = left;
            params.lock_timeout = 0;
            params.flags = io.term_char_enabled ? VXI11_FLAG_TERMCHRSET : 0;
            params.termChar = static_cast<char>(io.term_char);
            Device_ReadResp response{};
            // Frees the answer also when it could only be decoded in part.
            const std::unique_ptr<Device_ReadResp, void (*)(Device_ReadResp*)> release(&response, [](Device_ReadResp* r) {
                xdr_free(reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp), reinterpret_cast<char*>(r));
            });
            const ViStatus rpc_status = call(left, [&] { return device_read_1(&params, &response, m_rpc->client); });
            if (rpc_status != VI_SUCCESS) {
                return rpc_status;
            }
            // An instrument that sends more than asked is cut to what the caller's buffer holds.
            const ViUInt32 received = std::min<ViUInt32>(response.data.data_len, count - got);
            if (received > 0) {
                std::memcpy(data + got, response.data.data_val, received);
            }
            got += received;
            const Device_ErrorCode error = response.error;
            const int reason = response.reason;

            if (error != VXI11_ERR_NONE) {
                return status_of_device_error(error);
            }
            // END outranks the termination character, which outranks a full buffer.
            if (reason & VXI11_REASON_END) {
                return VI_SUCCESS;
            }
            if (reason & VXI11_REASON_CHR) {
                return VI_SUCCESS_TERM_CHAR;
            }
            if (got == count) {
                return VI_SUCCESS_MAX_CNT;
            }
            if (deadline.passed()) {
                return VI_ERROR_TMO;
            }
        }
    }

    ViStatus clear(const visa_io_settings_t& io) override
    {
        const visa_deadline_t deadline(io.timeout_ms);
        const ViStatus ready = in_step(deadline);
        if (ready != VI_SUCCESS) {
            return ready;
        }
        const ViUInt32 left = deadline.left_ms();
        Device_GenericParms params{};
        params.lid = m_link;
        params.io_timeout = left;
        Device_Error response{};
        const ViStatus rpc_status = call(left, [&] { return device_clear_1(&params, &response, m_rpc->client); });
        return rpc_status != VI_SUCCESS ? rpc_status : status_of_device_error(response.error);
    }

    ViStatus read_stb(ViUInt16& stb, const visa_io_settings_t& io) override
    {
        const visa_deadline_t deadline(io.timeout_ms);
        const ViStatus ready = in_step(deadline);
        if (ready != VI_SUCCESS) {
            return ready;
        }
        const ViUInt32 left = deadline.left_ms();
        Device_GenericParms params{};
        params.lid = m_link;
        params.io_timeout = left;
        Device_ReadStbResp response{};
        const ViStatus rpc_status = call(left, [&] { return device_readstb_1(&params, &response, m_rpc->client); });
        if (rpc_status != VI_SUCCESS) {
            return rpc_status;
        }
        stb = response.stb;
        return status_of_device_error(response.error);
    }

    void interrupt() override
    {
        const std::lock_guard<std::mutex> lock(m_rpc_mutex);
        m_lost = true;
        if (m_rpc) {
            ::shutdown(m_rpc->fd.get(), SHUT_RDWR);
        }
    }

private:
    // Connects to the core channel and creates the link, within timeout_ms.
    ViStatus link(ViUInt32 timeout_ms)
    {
        const visa_deadline_t deadline(timeout_ms);
        std::uint16_t port = 0;
        ViStatus status = find_core_port(m_host, deadline.left_ms(), port);
        if (status != VI_SUCCESS) {
            return status;
        }
        auto rpc = std::make_unique<rpc_client_t>();
        status = rpc->connect(m_host, port, DEVICE_CORE, DEVICE_CORE_VERSION, deadline.left_ms());
        if (status != VI_SUCCESS) {
            return status;
        }
        {
            // From here on interrupt() reaches the new connection.
            const std::lock_guard<std::mutex> lock(m_rpc_mutex);
            if (m_lost) {
                return VI_ERROR_CONN_LOST;
            }
            m_rpc = std::move(rpc);
        }
        static std::atomic<int> next_client_id{1};
        Create_LinkParms params{};
        params.clientId = next_client_id++;
        params.lockDevice = FALSE;
        params.lock_timeout = 0;
        params.device = const_cast<char*>(m_device_name.c_str());
        Create_LinkResp response{};
        m_rpc->set_timeout(deadline.left_ms());
        visa_sigpipe_guard_t no_sigpipe;
        if (create_link_1(&params, &response, m_rpc->client) != RPC_SUCCESS || response.error != VXI11_ERR_NONE) {
            return VI_ERROR_RSRC_NFOUND;
        }
        m_link = response.lid;
        // Some instruments advertise 0; a write must still make progress.
        m_max_recv_size = response.maxRecvSize == 0 ? 1024 : response.maxRecvSize;
        m_linked = true;
        return VI_SUCCESS;
    }

    // VI_SUCCESS when the connection can carry the next call, rebuilding it
    // first if a time-out left it out of step; VI_ERROR_CONN_LOST when that fails.
    ViStatus in_step(const visa_deadline_t& deadline)
    {
        if (m_lost) {
            return VI_ERROR_CONN_LOST;
        }
        if (!m_out_of_step) {
            return VI_SUCCESS;
        }
        {
            // The instrument drops the old link with its connection.
            const std::lock_guard<std::mutex> lock(m_rpc_mutex);
            m_rpc.reset();
            m_linked = false;
        }
        if (link(std::max(deadline.left_ms(), MIN_RELINK_MS)) != VI_SUCCESS) {
            const std::lock_guard<std::mutex> lock(m_rpc_mutex);
            m_lost = true;
            m_rpc.reset();
            return VI_ERROR_CONN_LOST;
        }
        m_out_of_step = false;
        return VI_SUCCESS;
    }

    template <typename Call>
    ViStatus call(ViUInt32 io_timeout_ms, Call&& rpc)
    {
        if (m_lost) {
            return VI_ERROR_CONN_LOST;
        }
        m_rpc->set_timeout(io_timeout_ms);
        visa_sigpipe_guard_t no_sigpipe;
        const clnt_stat result = rpc();
        rpc_err error{};
        if (result == RPC_CANTSEND) {
            clnt_geterr(m_rpc->client, &error);
        }
        switch (result) {
        case RPC_SUCCESS:
            return VI_SUCCESS;
        case RPC_TIMEDOUT:
            m_out_of_step = true;
            return VI_ERROR_TMO;
        case RPC_CANTSEND:
            if (error.re_errno == EAGAIN || error.re_errno == EWOULDBLOCK) {
                // The instrument stopped reading and the send time-out struck in mid-record.
                m_out_of_step = true;
                return VI_ERROR_TMO;
            }
            [[fallthrough]];
        case RPC_CANTRECV:
            // The instrument closed the link or the network went away: every
            // further call would fail the same way, so say so at once from now on.
            m_lost = true;
            return VI_ERROR_CONN_LOST;
        default:
            return VI_ERROR_IO;
        }
    }

    const std::string m_host;
    const std::string m_device_name;
    std::mutex m_rpc_mutex;  // guards replacing m_rpc against interrupt() from another thread
    std::unique_ptr<rpc_client_t> m_rpc;
    Device_Link m_link = 0;
    ViUInt32 m_max_recv_size = 1024;
    bool m_linked = false;
    bool m_out_of_step = false;
    std::atomic<bool> m_lost{false};
};

}  // namespace

std::unique_ptr<visa_transport_t> visa_open_vxi11(const std::string& host, const std::string& device_name,
                                                  ViUInt32 timeout_ms, ViStatus& status)
{
    auto transport = std::make_unique<vxi11_transport_t>(host, device_name);
    status = transport->open(timeout_ms);
    if (status != VI_SUCCESS) {
        return nullptr;
    }
    return transport;
}
