/*
 * Reads and writes ONC RPC messages as big-endian 32-bit words. parse_call checks the fixed call
 * header, skips the credential and verifier, and leaves args pointing into the caller's message.
 * The reply builders start from one shared accepted header, except for the RPC-version mismatch,
 * which is a denied reply. success_reply either appends results the caller already encoded or
 * sizes and encodes them itself with an XDR filter. xdr_decode_mutex is a single process-wide lock
 * that every xdr_args_t::decode takes.
 */
#include "rpc_msg.h"

#include <arpa/inet.h>

#include <cstring>

namespace kvr_sim {

namespace {

constexpr std::uint32_t msg_call = 0;
constexpr std::uint32_t msg_reply = 1;
constexpr std::uint32_t msg_accepted = 0;
constexpr std::uint32_t msg_denied = 1;
constexpr std::uint32_t rpc_mismatch = 0;
constexpr std::uint32_t accept_success = 0;
constexpr std::uint32_t accept_prog_mismatch = 2;
// RFC 5531 caps an opaque_auth body at 400 bytes; a longer length makes the call count as broken.
constexpr std::uint32_t max_auth_bytes = 400;

reply_t accepted_header(std::uint32_t xid, std::uint32_t stat)
{
    reply_t out;
    out.reserve(64);
    put_u32(out, xid);
    put_u32(out, msg_reply);
    put_u32(out, msg_accepted);
    put_u32(out, 0);  // verifier AUTH_NONE
    put_u32(out, 0);
    put_u32(out, stat);
    return out;
}

// Skips an opaque_auth at offset; false when it does not fit.
bool skip_auth(const std::vector<std::uint8_t>& message, std::size_t& offset)
{
    std::uint32_t length = 0;
    // An opaque_auth is a flavor word, then a length word at offset + 4, then the padded body, so
    // only the length needs reading.
    if (!get_u32(message.data(), message.size(), offset + 4, length) || length > max_auth_bytes) {
        return false;
    }
    // Bodies are padded to a multiple of 4: a length of 5 gives 8, and offset then advances 16
    // bytes in all.
    const std::size_t padded = (static_cast<std::size_t>(length) + 3) & ~std::size_t {3};
    // get_u32 succeeding at offset + 4 means size is at least offset + 8, so this subtraction
    // cannot wrap.
    if (message.size() - offset - 8 < padded) {
        return false;
    }
    offset += 8 + padded;
    return true;
}

}  // namespace

std::mutex& xdr_decode_mutex()
{
    static std::mutex mutex;
    return mutex;
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    const std::uint32_t wire = htonl(value);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&wire);
    out.insert(out.end(), bytes, bytes + 4);
}

bool get_u32(const std::uint8_t* data, std::size_t size, std::size_t offset, std::uint32_t& value)
{
    // Testing offset > size first keeps size - offset from wrapping.
    if (offset > size || size - offset < 4) {
        return false;
    }
    std::uint32_t wire = 0;
    std::memcpy(&wire, data + offset, 4);
    value = ntohl(wire);
    return true;
}

call_status_t parse_call(const std::vector<std::uint8_t>& message, rpc_call_t& call)
{
    std::uint32_t words[6] = {};
    for (std::size_t i = 0; i < 6; ++i) {
        if (!get_u32(message.data(), message.size(), i * 4, words[i])) {
            return call_status_t::not_a_call;
        }
    }
    // xid is kept before the other checks so an rpc_version result can still be answered with the
    // right xid.
    call.xid = words[0];
    if (words[1] != msg_call) {
        return call_status_t::not_a_call;
    }
    if (words[2] != 2) {
        return call_status_t::rpc_version;
    }
    call.prog = words[3];
    call.vers = words[4];
    call.proc = words[5];
    std::size_t offset = 24;
    if (!skip_auth(message, offset) || !skip_auth(message, offset)) {
        return call_status_t::not_a_call;
    }
    // args points into message and stays valid only while that vector lives unchanged.
    call.args = message.data() + offset;
    call.args_size = message.size() - offset;
    return call_status_t::ok;
}

reply_t accepted_reply(std::uint32_t xid, accept_stat_t stat)
{
    return accepted_header(xid, static_cast<std::uint32_t>(stat));
}

reply_t prog_mismatch_reply(std::uint32_t xid, std::uint32_t low, std::uint32_t high)
{
    reply_t out = accepted_header(xid, accept_prog_mismatch);
    put_u32(out, low);
    put_u32(out, high);
    return out;
}

reply_t rpc_mismatch_reply(std::uint32_t xid)
{
    reply_t out;
    put_u32(out, xid);
    put_u32(out, msg_reply);
    put_u32(out, msg_denied);
    put_u32(out, rpc_mismatch);
    // Low and high of the supported RPC version range, both 2; a denied reply carries no verifier.
    put_u32(out, 2);
    put_u32(out, 2);
    return out;
}

reply_t success_reply(std::uint32_t xid, const std::vector<std::uint8_t>& results)
{
    reply_t out = accepted_header(xid, accept_success);
    out.insert(out.end(), results.begin(), results.end());
    return out;
}

reply_t success_reply(std::uint32_t xid, xdrproc_t filter, void* result)
{
    // xdr_sizeof measures the encoding first so the buffer is exactly large enough; a failing
    // filter still yields a reply, with system_err in place of results.
    const unsigned long size = xdr_sizeof(filter, result);
    std::vector<std::uint8_t> results(size);
    XDR xdrs;
    xdrmem_create(&xdrs, reinterpret_cast<char*>(results.data()), static_cast<u_int>(size), XDR_ENCODE);
    const bool ok = filter(&xdrs, result) != 0;
    xdr_destroy(&xdrs);
    if (!ok) {
        return accepted_reply(xid, accept_stat_t::system_err);
    }
    return success_reply(xid, results);
}

}  // namespace kvr_sim
