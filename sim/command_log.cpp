/*
 * Records timestamped commands in a bounded deque under one mutex. add evicts the oldest entries
 * until both the entry count and the byte total leave room, entries copies a snapshot, and clear
 * resets both. escape turns any command into one printable line for the control channel's
 * listings.
 */
#include "command_log.h"

#include <cstdio>

namespace kvr_sim {

command_log_t::command_log_t(std::chrono::steady_clock::time_point epoch, std::size_t capacity,
                             std::size_t max_bytes)
    : m_epoch(epoch), m_capacity(capacity), m_max_bytes(max_bytes)
{
}

void command_log_t::add(const std::string& source, std::string_view command)
{
    using namespace std::chrono;
    // The time is taken before the lock, so when threads race, an entry can carry a slightly
    // earlier ms than the entry queued just before it.
    const auto ms = duration_cast<milliseconds>(steady_clock::now() - m_epoch).count();
    const std::lock_guard<std::mutex> lock(m_mutex);
    // A long benchmark would otherwise grow the log without end.
    while (!m_entries.empty() && (m_entries.size() >= m_capacity || m_bytes + command.size() > m_max_bytes)) {
        m_bytes -= m_entries.front().command.size();
        m_entries.pop_front();
    }
    // Only command text is counted, not the source. A single command larger than max_bytes empties
    // the log and is still kept, so the log can exceed the byte bound by that one entry.
    m_bytes += command.size();
    m_entries.push_back(entry_t {ms, source, std::string(command)});
}

std::vector<command_log_t::entry_t> command_log_t::entries() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return {m_entries.begin(), m_entries.end()};
}

void command_log_t::clear()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
    m_bytes = 0;
}

std::string command_log_t::escape(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // A tab becomes \x09 and a backslash becomes \x5C, so a literal backslash can never be
        // read as the start of an escape.
        if (byte < 0x20 || byte > 0x7E || c == '\\') {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace kvr_sim
