/*
 * A FIFO of answers, each with a read offset so one answer can be read in several pieces. take
 * serves only the front answer and pops it once its last byte is taken.
 */
#include "output_queue.h"

#include <algorithm>
#include <utility>

namespace kvr_sim {

void output_queue_t::push(std::string answer, clock_t::time_point ready_at)
{
    m_answers.push_back(answer_t {std::move(answer), 0, ready_at});
}

// The piece stops at the shorter of the remaining bytes and max_size, or just after term_char if
// that comes first. Example: "1.5\n2\n" with '\n' and max 100 gives "1.5\n", with chr set and end
// false. reqcnt is set whenever the piece length equals max_size.
output_queue_t::piece_t output_queue_t::take(std::size_t max_size, std::optional<char> term_char)
{
    answer_t& answer = m_answers.front();
    const std::size_t left = answer.bytes.size() - answer.offset;
    std::size_t count = std::min(left, max_size);
    piece_t piece;
    if (term_char) {
        const std::size_t at = answer.bytes.find(*term_char, answer.offset);
        if (at != std::string::npos && at - answer.offset < count) {
            count = at - answer.offset + 1;
            piece.chr = true;
        }
    }
    piece.bytes = answer.bytes.substr(answer.offset, count);
    answer.offset += count;
    piece.end = answer.offset == answer.bytes.size();
    piece.reqcnt = count == max_size;
    if (piece.end) {
        m_answers.pop_front();
    }
    return piece;
}

}  // namespace kvr_sim
