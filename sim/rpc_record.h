#pragma once
// ONC RPC record marking on a stream: each fragment is preceded by four bytes
// holding its length and, in the top bit, whether it ends the record.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace kvr_sim {

constexpr std::uint32_t rpc_last_fragment = 0x80000000U;

enum class record_status_t { ok, closed, too_large, stalled };

// Reads one whole record into out. Waits for its first byte as long as the
// connection lives, then at most `stall` for each further piece. Records above
// cap (or made of absurdly many fragments) are refused without reading them.
// hold, when given, runs before each piece is read and may keep the reader
// away from the socket for a while; false from it ends the read as closed.
record_status_t read_record(int fd, std::vector<std::uint8_t>& out, std::size_t cap, std::chrono::milliseconds stall,
                            const std::function<bool()>& hold = {});

// Sends data as a record of one fragment.
bool write_record(int fd, const std::vector<std::uint8_t>& data);

}  // namespace kvr_sim
