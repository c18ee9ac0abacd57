#pragma once
// Reads a byte stream (a socket, a character device) the VISA way: up to a
// count, stopping after the termination character when enabled. Bytes read
// past the answer stay buffered for the next read. A stream has no END but
// its close: VI_SUCCESS_TERM_CHAR when the character ended the read,
// VI_SUCCESS when the peer closed after the bytes read.

#include <functional>
#include <string>

#include "visa/visa_net.h"
#include "visa/visa_transport.h"

class visa_stream_reader_t {
public:
    // Fills up to size bytes, waiting no longer than the deadline. Returns the
    // count (0 at end of stream), -1 on error with errno set, or -2 on time-out.
    using fill_t = std::function<long(char* buffer, std::size_t size, const visa_deadline_t& deadline)>;

    explicit visa_stream_reader_t(fill_t fill) : m_fill(std::move(fill)) {}

    ViStatus read(ViByte* data, ViUInt32 count, ViUInt32& got, const visa_io_settings_t& io);
    void discard() { m_pending.clear(); }

private:
    fill_t m_fill;
    std::string m_pending;
    bool m_ended = false;
};
