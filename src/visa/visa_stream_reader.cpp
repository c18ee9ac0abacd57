/*
 * Implements visa_stream_reader_t::read. Buffered bytes are handed out first, then the fill
 * function is called for more, until the termination character, the count or the end of the stream
 * stops the read.
 */
#include "visa/visa_stream_reader.h"

#include <algorithm>
#include <cstring>

// The order of checks decides the status: termination character, then full count, then end of
// stream. Pending "AB\nC" with count 10 and a '\n' termination character returns "AB\n" with
// VI_SUCCESS_TERM_CHAR and keeps "C". Once the stream has ended, buffered bytes are still handed
// out.
ViStatus visa_stream_reader_t::read(ViByte* data, ViUInt32 count, ViUInt32& got, const visa_io_settings_t& io)
{
    got = 0;
    const visa_deadline_t deadline(io.timeout_ms);
    for (;;) {
        // Hand over what is buffered, up to the termination character.
        std::size_t take = std::min<std::size_t>(m_pending.size(), count - got);
        bool term_char_seen = false;
        if (io.term_char_enabled) {
            const std::size_t at = m_pending.find(static_cast<char>(io.term_char));
            // at < take keeps the character within the count. If it lies beyond the count, take
            // stays at count and the read returns MAX_CNT.
            if (at != std::string::npos && at < take) {
                take = at + 1;
                term_char_seen = true;
            }
        }
        std::memcpy(data + got, m_pending.data(), take);
        m_pending.erase(0, take);
        got += static_cast<ViUInt32>(take);
        if (term_char_seen) {
            return VI_SUCCESS_TERM_CHAR;
        }
        if (got == count) {
            return VI_SUCCESS_MAX_CNT;
        }
        if (m_ended) {
            return got > 0 ? VI_SUCCESS : VI_ERROR_CONN_LOST;
        }

        char buffer[4096];
        const long filled = m_fill(buffer, sizeof buffer, deadline);
        if (filled == -2) {
            return VI_ERROR_TMO;
        }
        if (filled < 0) {
            m_ended = true;
            return VI_ERROR_CONN_LOST;
        }
        if (filled == 0) {
            // The peer closed: what came before it is the answer.
            m_ended = true;
            // Loops back to hand out the rest; m_ended then yields VI_SUCCESS, or
            // VI_ERROR_CONN_LOST if nothing was read.
            continue;
        }
        m_pending.append(buffer, static_cast<std::size_t>(filled));
    }
}
