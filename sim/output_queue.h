#pragma once
// The answers waiting for one reader (a VXI-11 link or a socket client), each
// with the time it becomes readable.
// Shared: no; only the thread serving the reader's connection touches it.

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>

namespace kvr_sim {

class output_queue_t {
public:
    using clock_t = std::chrono::steady_clock;

    struct piece_t {
        std::string bytes;
        bool end = false;    // the piece finishes an answer
        bool chr = false;    // it stopped at the termination character
        bool reqcnt = false; // it stopped at the requested size
    };

    void push(std::string answer, clock_t::time_point ready_at);
    void clear() { m_answers.clear(); }
    bool empty() const { return m_answers.empty(); }
    // When the first answer becomes readable; only when not empty.
    clock_t::time_point front_ready_at() const { return m_answers.front().ready_at; }

    // Takes at most max_size bytes of the first answer, stopping after
    // term_char when given. Call only when not empty; what is left stays for
    // the next take.
    piece_t take(std::size_t max_size, std::optional<char> term_char);

private:
    struct answer_t {
        std::string bytes;
        std::size_t offset = 0;
        clock_t::time_point ready_at;
    };
    std::deque<answer_t> m_answers;
};

}  // namespace kvr_sim
