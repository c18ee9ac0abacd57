/*
 * Serves the VXI-11 core RPC program over TCP. Each connection gets a core_session_t that reads
 * record-marked calls, decodes them, lets the addressed instrument's faults replace, hold back or
 * drop the reply, and runs one handler per procedure. Links map ids, drawn from a counter shared
 * by all connections, to an instrument, the text written so far and a queue of answers. A write
 * with END hands the gathered text to the instrument, and reads take answers from the queue,
 * waiting until each is ready or the client's timeout passes. The session's destructor unlocks and
 * closes every link and detaches every instrument it attached.
 */
#include "vxi11_server.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "rpc_msg.h"
#include "rpc_record.h"
#include "visa/vxi11_codes.h"
#include "visa/vxi11_core.h"

namespace kvr_sim {

namespace {

using clock_type = std::chrono::steady_clock;

// With max_recv_size 4 MiB, records may reach 4 MiB plus 64 KiB. With a small max_recv_size the 1
// MiB floor applies.
constexpr std::size_t min_max_record = 1024 * 1024;
constexpr std::size_t min_max_pending_input = 16 * 1024 * 1024;
// Room for the call's own fields around the largest write a client may send.
constexpr std::size_t record_overhead = 64 * 1024;
// A create_link beyond this count gets an out-of-resources error.
constexpr std::size_t max_links_per_connection = 64;
// Once a record has begun, each further header or body must arrive within this time. Otherwise the
// read is stalled and the session ends.
constexpr std::chrono::milliseconds record_stall {10000};
// Passing this offset means the call has no variable-length field to check before decoding.
constexpr std::size_t no_opaque = 0;
// How often a deaf connection looks whether it may read again.
constexpr std::chrono::milliseconds deaf_poll {20};

// What the connection does after a call.
struct outcome_t {
    // reply sends bytes. silent sends nothing and goes on reading. close ends the session without
    // a reply.
    enum class kind_t { reply, silent, close } kind = kind_t::reply;
    reply_t bytes;
    // With a stall, the reply goes out up to split_at, the rest that much later.
    std::chrono::milliseconds stall {0};
    std::size_t split_at = 0;
};

outcome_t reply_with(reply_t bytes)
{
    return outcome_t {outcome_t::kind_t::reply, std::move(bytes)};
}

// Generated filters allocate a variable-length field before they check that
// its bytes are there; the declared length is checked against the record first.
bool opaque_fits(const rpc_call_t& call, std::size_t length_at)
{
    if (length_at == no_opaque) {
        return true;
    }
    std::uint32_t length = 0;
    if (!get_u32(call.args, call.args_size, length_at, length)) {
        return false;
    }
    // The declared length must fit in what follows the four-byte length word.
    return length <= call.args_size - length_at - 4;
}

class core_session_t {
public:
    core_session_t(const std::vector<device_t*>& devices, std::atomic<int>& next_lid, connection_t& connection,
                   std::uint32_t max_recv_size)
        : m_devices(devices), m_next_lid(next_lid), m_connection(connection), m_max_recv_size(max_recv_size),
          m_max_record(std::max<std::size_t>(min_max_record, std::size_t(max_recv_size) + record_overhead)),
          m_max_pending_input(std::max<std::size_t>(min_max_pending_input, max_recv_size)),
          m_random(static_cast<std::uint32_t>(connection.number() * 7919U +
                                             static_cast<std::uint64_t>(clock_type::now().time_since_epoch().count())))
    {
    }
    core_session_t(const core_session_t&) = delete;
    core_session_t& operator=(const core_session_t&) = delete;

    // Runs on every exit from run, so locks held through this connection's links are released and
    // link counts fall back.
    ~core_session_t()
    {
        for (auto& [lid, link] : m_links) {
            link.device->unlock(lid);
            link.device->link_closed();
        }
        for (device_t* device : m_attached) {
            device->detach(m_connection);
        }
    }

    void run()
    {
        std::vector<std::uint8_t> record;
        const auto hold = [this] { return wait_while_deaf(); };
        // Any status but ok ends the session, including a too-large or stalled record.
        while (read_record(m_connection.fd(), record, m_max_record, record_stall, hold) == record_status_t::ok) {
            const outcome_t outcome = dispatch(record);
            if (outcome.kind == outcome_t::kind_t::close) {
                return;
            }
            // A silent outcome falls through, and the next call is read.
            if (outcome.kind == outcome_t::kind_t::reply && !send_reply(outcome)) {
                return;
            }
        }
    }

private:
    // Reads nothing while an instrument with a link on this connection is deaf;
    // false when the connection was aborted meanwhile.
    bool wait_while_deaf()
    {
        for (;;) {
            bool deaf = false;
            for (const device_t* device : m_attached) {
                // A single deaf instrument among those this connection attached stops reading for
                // all its links.
                deaf = deaf || device->faults().deaf;
            }
            if (!deaf) {
                return true;
            }
            if (!m_connection.sleep_until(clock_type::now() + deaf_poll)) {
                return false;
            }
        }
    }

    bool send_reply(const outcome_t& outcome)
    {
        // Without a stall, the whole reply goes out as one fragment.
        if (outcome.stall.count() == 0) {
            return write_record(m_connection.fd(), outcome.bytes);
        }
        std::vector<std::uint8_t> framed;
        put_u32(framed, rpc_last_fragment | static_cast<std::uint32_t>(outcome.bytes.size()));
        framed.insert(framed.end(), outcome.bytes.begin(), outcome.bytes.end());
        // first counts the four header bytes, so the split falls split_at bytes into the reply
        // body.
        const std::size_t first = 4 + std::min(outcome.split_at, outcome.bytes.size());
        return send_all(m_connection.fd(), framed.data(), first) &&
               m_connection.sleep_until(clock_type::now() + outcome.stall) &&
               send_all(m_connection.fd(), framed.data() + first, framed.size() - first);
    }

    // source names the link for the instrument as "link:N". input gathers writes until END, and
    // output holds answers not yet read.
    struct link_t {
        device_t* device = nullptr;
        std::string source;
        std::string input;
        output_queue_t output;
    };

    outcome_t dispatch(const std::vector<std::uint8_t>& record)
    {
        rpc_call_t c;
        switch (parse_call(record, c)) {
        case call_status_t::ok:
            break;
        case call_status_t::not_a_call:
            // Bytes that are not a call get no reply, and the connection closes.
            return outcome_t {outcome_t::kind_t::close, {}};
        case call_status_t::rpc_version:
            return reply_with(rpc_mismatch_reply(c.xid));
        }
        if (c.prog != DEVICE_CORE) {
            return reply_with(accepted_reply(c.xid, accept_stat_t::prog_unavail));
        }
        if (c.vers != DEVICE_CORE_VERSION) {
            return reply_with(prog_mismatch_reply(c.xid, DEVICE_CORE_VERSION, DEVICE_CORE_VERSION));
        }
        switch (c.proc) {
        // Procedure 0 is the RPC null call. It returns an empty success.
        case 0:
            return reply_with(success_reply(c.xid, std::vector<std::uint8_t>()));
        case create_link:
            // 12 is past clientId, lockDevice and lock_timeout, where the device name's length
            // word lies.
            return call(c, xdr_Create_LinkParms, xdr_Create_LinkResp, 12, &core_session_t::on_create_link);
        case device_write:
            // 16 is past lid, io_timeout, lock_timeout and flags, where the data's length word
            // lies.
            return call(c, xdr_Device_WriteParms, xdr_Device_WriteResp, 16, &core_session_t::on_write);
        case device_read: {
            // Reset before each read, so a stall from an earlier read is never reused when this
            // one returns no data.
            m_read_stall = std::chrono::milliseconds(0);
            outcome_t outcome = call(c, xdr_Device_ReadParms, xdr_Device_ReadResp, no_opaque, &core_session_t::on_read);
            if (outcome.kind == outcome_t::kind_t::reply && m_read_stall.count() > 0 && !m_read_buffer.empty()) {
                // The answer's bytes end the reply, padded to four; it breaks off in their middle.
                const std::size_t padded = (m_read_buffer.size() + 3) / 4 * 4;
                outcome.stall = m_read_stall;
                // A 5-byte answer pads to 8. In a 40-byte reply, split_at is 40 - 8 + 2 = 34, two
                // bytes into the answer.
                outcome.split_at = outcome.bytes.size() - padded + m_read_buffer.size() / 2;
            }
            return outcome;
        }
        case device_readstb:
            return call(c, xdr_Device_GenericParms, xdr_Device_ReadStbResp, no_opaque, &core_session_t::on_readstb);
        case device_trigger:
        case device_remote:
        case device_local:
            return call(c, xdr_Device_GenericParms, xdr_Device_Error, no_opaque, &core_session_t::on_generic);
        case device_clear:
            return call(c, xdr_Device_GenericParms, xdr_Device_Error, no_opaque, &core_session_t::on_clear);
        case device_lock:
            return call(c, xdr_Device_LockParms, xdr_Device_Error, no_opaque, &core_session_t::on_lock);
        case device_unlock:
            return call(c, xdr_Device_Link, xdr_Device_Error, no_opaque, &core_session_t::on_unlock);
        case device_enable_srq:
            return call(c, xdr_Device_EnableSrqParms, xdr_Device_Error, no_opaque, &core_session_t::on_enable_srq);
        case device_docmd:
            // 28 is past the seven four-byte fields that precede data_in.
            return call(c, xdr_Device_DocmdParms, xdr_Device_DocmdResp, 28, &core_session_t::on_docmd);
        case destroy_link:
            return call(c, xdr_Device_Link, xdr_Device_Error, no_opaque, &core_session_t::on_destroy_link);
        case create_intr_chan:
            return call(c, xdr_Device_RemoteFunc, xdr_Device_Error, no_opaque, &core_session_t::on_intr_chan);
        case destroy_intr_chan:
            // Answered with a not-supported Device_Error and no decoding.
            return reply_with(not_supported(c.xid));
        default:
            return reply_with(accepted_reply(c.xid, accept_stat_t::proc_unavail));
        }
    }

    // Decodes the arguments, lets the faults of the instrument they address
    // have their say, runs the handler and encodes its result.
    template <typename Args, typename Result>
    outcome_t call(const rpc_call_t& c, bool_t (*args_filter)(XDR*, Args*), bool_t (*result_filter)(XDR*, Result*),
                   std::size_t opaque_length_at, bool (core_session_t::*handler)(Args&, Result&))
    {
        xdr_args_t<Args> args(args_filter);
        // The length is checked before decoding, because the filter would allocate whatever length
        // the call declares.
        if (!opaque_fits(c, opaque_length_at) || !args.decode(c.args, c.args_size)) {
            return reply_with(accepted_reply(c.xid, accept_stat_t::garbage_args));
        }
        // Faults apply only when the arguments name a known link or instrument. Otherwise the
        // handler reports the error itself.
        if (device_t* device = target(args.value)) {
            const faults_t faults = device->faults();
            // A restarting instrument is gone from the network, as a dropped one is.
            if (faults.drop || !device->reachable()) {
                return outcome_t {outcome_t::kind_t::close, {}};
            }
            if (faults.hang) {
                return outcome_t {outcome_t::kind_t::silent, {}};
            }
            if (faults.garbage != garbage_t::none) {
                return garbage(c.xid, faults.garbage);
            }
        }
        // The result starts zeroed, so every field a handler leaves alone is encoded as zero.
        Result result {};
        // A handler returns false only when the connection was aborted or the instrument dropped
        // it meanwhile.
        if (!(this->*handler)(args.value, result)) {
            return outcome_t {outcome_t::kind_t::close, {}};
        }
        return reply_with(success_reply(c.xid, as_xdrproc(result_filter), &result));
    }

    reply_t not_supported(std::uint32_t xid)
    {
        Device_Error error {VXI11_ERR_NOT_SUPPORTED};
        return success_reply(xid, as_xdrproc(xdr_Device_Error), &error);
    }

    outcome_t garbage(std::uint32_t xid, garbage_t kind)
    {
        std::vector<std::uint8_t> bytes;
        switch (kind) {
        case garbage_t::body:
            // A sound header, then three bytes where a whole result belongs.
            bytes = success_reply(xid, std::vector<std::uint8_t>());
            // The reply has a success header followed by only three random bytes.
            for (int i = 0; i < 3; ++i) {
                bytes.push_back(static_cast<std::uint8_t>(m_random()));
            }
            return reply_with(std::move(bytes));
        case garbage_t::random:
            for (int i = 0; i < 64; ++i) {
                bytes.push_back(static_cast<std::uint8_t>(m_random()));
            }
            bytes[7] = 0x7F;  // never a reply's message type
            return reply_with(std::move(bytes));
        case garbage_t::frame:
        case garbage_t::none:
            break;
        }
        // The header promises 4096 bytes; 16 follow and the connection ends,
        // as the stream could never be in step again.
        put_u32(bytes, rpc_last_fragment | 4096U);
        for (int i = 0; i < 16; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(m_random()));
        }
        // The send result is not checked, because the session closes either way.
        send_all(m_connection.fd(), bytes.data(), bytes.size());
        return outcome_t {outcome_t::kind_t::close, {}};
    }

    device_t* device_named(const char* name) const
    {
        for (device_t* device : m_devices) {
            // Names are compared without regard to case, and the first instrument that matches
            // wins.
            if (::strcasecmp(device->name().c_str(), name) == 0) {
                return device;
            }
        }
        return nullptr;
    }

    device_t* device_of(int lid) const
    {
        const auto it = m_links.find(lid);
        return it == m_links.end() ? nullptr : it->second.device;
    }

    link_t* find_link(int lid)
    {
        const auto it = m_links.find(lid);
        return it == m_links.end() ? nullptr : &it->second;
    }

    device_t* target(const Create_LinkParms& a) const { return device_named(a.device); }
    device_t* target(const Device_WriteParms& a) const { return device_of(a.lid); }
    device_t* target(const Device_ReadParms& a) const { return device_of(a.lid); }
    device_t* target(const Device_GenericParms& a) const { return device_of(a.lid); }
    device_t* target(const Device_LockParms& a) const { return device_of(a.lid); }
    device_t* target(const Device_EnableSrqParms& a) const { return device_of(a.lid); }
    device_t* target(const Device_DocmdParms& a) const { return device_of(a.lid); }
    device_t* target(const Device_Link& lid) const { return device_of(lid); }
    // An interrupt-channel call names no link, so no instrument's faults apply to it.
    device_t* target(const Device_RemoteFunc&) const { return nullptr; }

    bool on_create_link(Create_LinkParms& a, Create_LinkResp& r)
    {
        device_t* device = device_named(a.device);
        // maxRecvSize is filled in even when an error is returned.
        r.maxRecvSize = m_max_recv_size;
        if (device == nullptr) {
            r.error = VXI11_ERR_NOT_ACCESSIBLE;
            return true;
        }
        if (m_links.size() >= max_links_per_connection) {
            r.error = VXI11_ERR_OUT_OF_RESOURCES;
            return true;
        }
        // An instrument is attached once per connection, however many links reach it.
        if (m_attached.count(device) == 0) {
            if (!device->attach(m_connection)) {
                return false;  // dropped meanwhile
            }
            m_attached.insert(device);
        }
        // The id is taken before the lock attempt, so a refused lock uses up a number and creates
        // no link.
        const int lid = m_next_lid++;
        if (a.lockDevice != 0 && !device->try_lock(lid)) {
            r.error = VXI11_ERR_LOCKED;
            return true;
        }
        link_t& link = m_links[lid];
        link.device = device;
        link.source = "link:" + std::to_string(lid);
        device->link_opened();
        r.lid = lid;
        return true;
    }

    bool on_write(Device_WriteParms& a, Device_WriteResp& r)
    {
        link_t* link = find_link(a.lid);
        if (link == nullptr) {
            r.error = VXI11_ERR_INVALID_LINK;
            return true;
        }
        // The first write of a new message discards unread answers, unless the instrument keeps
        // its output.
        if (link->input.empty() && !link->device->keeps_output()) {
            link->output.clear();
        }
        // Overflow discards the whole partial message, not just this chunk.
        if (link->input.size() + a.data.data_len > m_max_pending_input) {
            link->input.clear();
            r.error = VXI11_ERR_OUT_OF_RESOURCES;
            return true;
        }
        link->input.append(a.data.data_val, a.data.data_len);
        if ((a.flags & VXI11_FLAG_END) != 0) {
            // input is cleared after the move because a moved-from string holds an unspecified
            // value.
            const std::string message = std::move(link->input);
            link->input.clear();
            link->device->handle_message(message, link->source, link->output);
        }
        // The full chunk is reported as accepted, whether or not it completed a message.
        r.size = a.data.data_len;
        return true;
    }

    bool on_read(Device_ReadParms& a, Device_ReadResp& r)
    {
        link_t* link = find_link(a.lid);
        if (link == nullptr) {
            r.error = VXI11_ERR_INVALID_LINK;
            return true;
        }
        const auto deadline = clock_type::now() + std::chrono::milliseconds(a.io_timeout);
        // When no answer is queued, or the first is ready only after the client's timeout, the
        // read waits out the whole timeout and reports an I/O timeout.
        if (link->output.empty() || link->output.front_ready_at() > deadline) {
            if (!m_connection.sleep_until(deadline)) {
                return false;
            }
            r.error = VXI11_ERR_IO_TIMEOUT;
            return true;
        }
        // An answer not yet ready is waited for. That wait ends early only if the connection is
        // aborted.
        if (!m_connection.sleep_until(link->output.front_ready_at())) {
            return false;
        }
        std::optional<char> term_char;
        if ((a.flags & VXI11_FLAG_TERMCHRSET) != 0) {
            term_char = a.termChar;
        }
        // take stops at requestSize, at the termination character when the client set one, or at
        // the end of an answer. Each of these is reported as a reason bit.
        const output_queue_t::piece_t piece = link->output.take(a.requestSize, term_char);
        // The reply's data pointer refers to m_read_buffer, which must outlive the handler until
        // call encodes the result.
        m_read_buffer = piece.bytes;
        // dispatch uses this to split the reply that carries these bytes.
        m_read_stall = link->device->faults().stall;
        r.reason = (piece.reqcnt ? VXI11_REASON_REQCNT : 0) | (piece.chr ? VXI11_REASON_CHR : 0) |
                   (piece.end ? VXI11_REASON_END : 0);
        r.data.data_len = static_cast<u_int>(m_read_buffer.size());
        r.data.data_val = m_read_buffer.data();
        return true;
    }

    bool on_readstb(Device_GenericParms& a, Device_ReadStbResp& r)
    {
        // For a valid link the status byte stays zero.
        r.error = find_link(a.lid) == nullptr ? VXI11_ERR_INVALID_LINK : VXI11_ERR_NONE;
        return true;
    }

    bool on_generic(Device_GenericParms& a, Device_Error& r)
    {
        r.error = find_link(a.lid) == nullptr ? VXI11_ERR_INVALID_LINK : VXI11_ERR_NONE;
        return true;
    }

    bool on_clear(Device_GenericParms& a, Device_Error& r)
    {
        link_t* link = find_link(a.lid);
        if (link == nullptr) {
            r.error = VXI11_ERR_INVALID_LINK;
            return true;
        }
        link->input.clear();
        link->output.clear();
        return true;
    }

    bool on_lock(Device_LockParms& a, Device_Error& r)
    {
        link_t* link = find_link(a.lid);
        if (link == nullptr) {
            r.error = VXI11_ERR_INVALID_LINK;
        } else if (!link->device->try_lock(a.lid)) {
            r.error = VXI11_ERR_LOCKED;
        }
        return true;
    }

    bool on_unlock(Device_Link& lid, Device_Error& r)
    {
        link_t* link = find_link(lid);
        if (link == nullptr) {
            r.error = VXI11_ERR_INVALID_LINK;
        } else if (!link->device->unlock(lid)) {
            r.error = VXI11_ERR_NO_LOCK;
        }
        return true;
    }

    bool on_enable_srq(Device_EnableSrqParms& a, Device_Error& r)
    {
        r.error = find_link(a.lid) == nullptr ? VXI11_ERR_INVALID_LINK : VXI11_ERR_NONE;
        return true;
    }

    bool on_docmd(Device_DocmdParms& a, Device_DocmdResp& r)
    {
        // A valid link still gets not-supported, because no docmd is carried out.
        r.error = find_link(a.lid) == nullptr ? VXI11_ERR_INVALID_LINK : VXI11_ERR_NOT_SUPPORTED;
        return true;
    }

    bool on_destroy_link(Device_Link& lid, Device_Error& r)
    {
        const auto it = m_links.find(lid);
        if (it == m_links.end()) {
            r.error = VXI11_ERR_INVALID_LINK;
            return true;
        }
        // The lock is released before the link goes, as the destructor also does for links still
        // open.
        it->second.device->unlock(lid);
        it->second.device->link_closed();
        m_links.erase(it);
        return true;
    }

    bool on_intr_chan(Device_RemoteFunc&, Device_Error& r)
    {
        r.error = VXI11_ERR_NOT_SUPPORTED;
        return true;
    }

    const std::vector<device_t*>& m_devices;
    std::atomic<int>& m_next_lid;
    connection_t& m_connection;
    const std::uint32_t m_max_recv_size;
    const std::size_t m_max_record;
    const std::size_t m_max_pending_input;
    // Supplies the random bytes of the garbage replies. Each session seeds it from its connection
    // number and the time.
    std::mt19937 m_random;
    // Ordered by link id. Ids come from m_next_lid, so they are unique across all connections.
    std::map<int, link_t> m_links;
    std::set<device_t*> m_attached;
    std::string m_read_buffer;
    // m_read_buffer and m_read_stall carry one read's data and stall from on_read to dispatch.
    std::chrono::milliseconds m_read_stall {0};  // of the instrument the last read took an answer from
};

}  // namespace

vxi11_server_t::vxi11_server_t(std::vector<device_t*> devices, unique_fd_t listener, std::uint32_t max_recv_size)
    : m_devices(std::move(devices)), m_max_recv_size(max_recv_size),
      m_server("vxi11", std::move(listener), [this](connection_t& connection) { serve(connection); })
{
}

void vxi11_server_t::serve(connection_t& connection)
{
    // One session lives on each connection's thread. Only m_devices and the link counter are
    // shared between sessions.
    core_session_t session(m_devices, m_next_lid, connection, m_max_recv_size);
    session.run();
}

}  // namespace kvr_sim
