#pragma once
// ONC RPC messages (RFC 5531): call headers decoded and replies encoded by
// hand, arguments and results through the XDR filters rpcgen made.

#include <rpc/rpc.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace kvr_sim {

struct rpc_call_t {
    std::uint32_t xid = 0;
    std::uint32_t prog = 0;
    std::uint32_t vers = 0;
    std::uint32_t proc = 0;
    const std::uint8_t* args = nullptr;
    std::size_t args_size = 0;
};

enum class call_status_t {
    ok,
    not_a_call,   // too short, a reply, or a broken credential: nothing to answer
    rpc_version,  // a call, but not of RPC version 2
};
call_status_t parse_call(const std::vector<std::uint8_t>& message, rpc_call_t& call);

// Accept states that carry no body.
enum class accept_stat_t : std::uint32_t {
    prog_unavail = 1,
    proc_unavail = 3,
    garbage_args = 4,
    system_err = 5,
};

using reply_t = std::vector<std::uint8_t>;
reply_t accepted_reply(std::uint32_t xid, accept_stat_t stat);
reply_t prog_mismatch_reply(std::uint32_t xid, std::uint32_t low, std::uint32_t high);
reply_t rpc_mismatch_reply(std::uint32_t xid);
// A successful reply whose results are already encoded.
reply_t success_reply(std::uint32_t xid, const std::vector<std::uint8_t>& results);
// A successful reply that encodes result with filter; system_err if it cannot.
reply_t success_reply(std::uint32_t xid, xdrproc_t filter, void* result);

// Big-endian words for hand-made bodies.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value);
bool get_u32(const std::uint8_t* data, std::size_t size, std::size_t offset, std::uint32_t& value);

std::mutex& xdr_decode_mutex();

template <typename T>
xdrproc_t as_xdrproc(bool_t (*filter)(XDR*, T*))
{
    return reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(filter));
}

// Arguments decoded from a call; whatever XDR allocated goes with it.
template <typename T>
class xdr_args_t {
public:
    explicit xdr_args_t(bool_t (*filter)(XDR*, T*)) : m_pfilter(as_xdrproc(filter)) {}
    xdr_args_t(const xdr_args_t&) = delete;
    xdr_args_t& operator=(const xdr_args_t&) = delete;
    ~xdr_args_t() { xdr_free(m_pfilter, &value); }

    bool decode(const std::uint8_t* data, std::size_t size)
    {
        // libtirpc's xdr_opaque skips padding into one static buffer that every
        // thread shares, so decoding takes turns.
        const std::lock_guard<std::mutex> lock(xdr_decode_mutex());
        XDR xdrs;
        // xdrmem only reads through this pointer when decoding.
        xdrmem_create(&xdrs, const_cast<char*>(reinterpret_cast<const char*>(data)), static_cast<u_int>(size),
                      XDR_DECODE);
        const bool ok = m_pfilter(&xdrs, &value) != 0;
        xdr_destroy(&xdrs);
        return ok;
    }

    T value {};

private:
    xdrproc_t m_pfilter;
};

}  // namespace kvr_sim
