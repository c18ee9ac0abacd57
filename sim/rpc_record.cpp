/*
 * Reads and writes ONC RPC records on a socket. read_record gathers fragments into out until one
 * carries the last-fragment bit, and it checks each fragment's length against what is left of cap
 * before reading any of its bytes. write_record always sends the whole payload as one fragment.
 */
#include "rpc_record.h"

#include <arpa/inet.h>

#include <cstring>

#include "net.h"

namespace kvr_sim {

record_status_t read_record(int fd, std::vector<std::uint8_t>& out, std::size_t cap, std::chrono::milliseconds stall,
                            const std::function<bool()>& hold)
{
    // With no hold given, reading may always go ahead.
    const auto may_read = [&hold] { return !hold || hold(); };
    constexpr int max_fragments = 4096;
    out.clear();
    for (int fragment = 0; fragment < max_fragments; ++fragment) {
        std::uint32_t header = 0;
        // The wait of -1 lets the first header wait without limit, since a client may stay idle
        // between calls; every later header and body must arrive within stall.
        const auto wait = fragment == 0 ? std::chrono::milliseconds(-1) : stall;
        if (!may_read()) {
            return record_status_t::closed;
        }
        switch (recv_exact(fd, &header, sizeof header, wait)) {
        case recv_status_t::ok:
            break;
        case recv_status_t::closed:
            return record_status_t::closed;
        case recv_status_t::timed_out:
            return record_status_t::stalled;
        }
        header = ntohl(header);
        // The low 31 bits hold the length. For example, 0x80000010 gives a 16-byte fragment that
        // ends the record.
        const std::size_t length = header & ~rpc_last_fragment;
        // Compares against the room left instead of adding to out.size(), so a huge declared
        // length cannot overflow. out.size() never exceeds cap, so the subtraction cannot wrap.
        if (length > cap - out.size()) {
            return record_status_t::too_large;
        }
        const std::size_t offset = out.size();
        out.resize(offset + length);
        if (length > 0) {
            if (!may_read()) {
                return record_status_t::closed;
            }
            switch (recv_exact(fd, out.data() + offset, length, stall)) {
            case recv_status_t::ok:
                break;
            case recv_status_t::closed:
                return record_status_t::closed;
            case recv_status_t::timed_out:
                return record_status_t::stalled;
            }
        }
        if ((header & rpc_last_fragment) != 0) {
            return record_status_t::ok;
        }
    }
    // A record still unfinished after 4096 fragments counts as too large.
    return record_status_t::too_large;
}

bool write_record(int fd, const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> framed(4 + data.size());
    const std::uint32_t header = htonl(rpc_last_fragment | static_cast<std::uint32_t>(data.size()));
    std::memcpy(framed.data(), &header, 4);
    if (!data.empty()) {
        std::memcpy(framed.data() + 4, data.data(), data.size());
    }
    return send_all(fd, framed.data(), framed.size());
}

}  // namespace kvr_sim
