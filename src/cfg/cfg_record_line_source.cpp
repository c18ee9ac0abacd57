#include "cfg/cfg_record_line_source.h"

#include <cstring>
#include <new>

#include "cfg/cfg_record_line_scan.h"

namespace {

constexpr std::size_t READ_CHUNK = 1 << 20;
// Batches read ahead of the caller: enough to keep both threads busy, few
// enough that a huge file never sits in memory twice.
constexpr std::size_t BATCHES_AHEAD = 4;
// No record line comes near this; a file without line feeds ends here
// instead of filling the memory.
constexpr std::size_t LONGEST_LINE = std::size_t{64} << 20;

} // namespace

cfg_record_line_source_t::cfg_record_line_source_t(std::FILE* file)
    : m_file(file), m_current(std::make_unique<batch_t>()), m_reader(&cfg_record_line_source_t::read_all, this)
{
}

cfg_record_line_source_t::~cfg_record_line_source_t()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_reader.join();
}

void cfg_record_line_source_t::read_all()
{
    try {
        read_batches();
    } catch (const std::bad_alloc&) {
        // Out of memory: the lines handed over so far are all there is.
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_changed.notify_all();
}

// Each batch holds one read of the file after the cut line the read before
// left over. A line longer than a read makes the next read as long again,
// so even a long line is copied only a few times.
void cfg_record_line_source_t::read_batches()
{
    std::unique_ptr<char[]> carried;
    std::size_t carried_size = 0;
    std::size_t lines_last_time = 0;
    bool go_on = true;
    while (go_on) {
        const std::size_t to_read = carried_size > READ_CHUNK ? carried_size : READ_CHUNK;
        auto batch = std::make_unique<batch_t>();
        batch->text.reset(new char[carried_size + to_read + 1]);
        char* const text = batch->text.get();
        if (carried_size > 0) {
            std::memcpy(text, carried.get(), carried_size);
        }
        const std::size_t got = std::fread(text + carried_size, 1, to_read, m_file);
        std::size_t size = carried_size + got;
        const bool at_end = got == 0;
        if (at_end) {
            if (size == 0) {
                break;
            }
            // The last line has no line feed of its own.
            text[size++] = '\n';
        }

        const char* p = text;
        const char* const end = text + size;
        batch->lines.reserve(lines_last_time + lines_last_time / 8 + 16);
        bool too_long = false;
        while (const char* newline = static_cast<const char*>(std::memchr(p, '\n', end - p))) {
            too_long = static_cast<std::size_t>(newline - p) > LONGEST_LINE;
            if (too_long) {
                break;
            }
            batch->lines.emplace_back().text = std::string_view(p, newline - p);
            p = newline + 1;
        }
        // A caller with nothing left to do scans this batch itself; the
        // two threads then share the scanning as their loads allow.
        if (!caller_has_nothing_to_do()) {
            scan(*batch);
        }
        lines_last_time = batch->lines.size();
        too_long = too_long || static_cast<std::size_t>(end - p) > LONGEST_LINE;
        carried_size = too_long ? 0 : end - p;
        if (carried_size > 0) {
            carried.reset(new char[carried_size]);
            std::memcpy(carried.get(), p, carried_size);
        }
        if (!batch->lines.empty()) {
            go_on = hand_over(std::move(batch));
        }
        go_on = go_on && !at_end && !too_long;
    }
}

bool cfg_record_line_source_t::caller_has_nothing_to_do()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ready.empty();
}

void cfg_record_line_source_t::scan(batch_t& batch)
{
    for (cfg_scanned_line_t& line : batch.lines) {
        line.converted = cfg_scan_terminated_record_line(line.text.data(), line.text.size(), line.fields,
                                                         cfg_scanned_line_t::FIELDS);
    }
    batch.scanned = true;
}

bool cfg_record_line_source_t::hand_over(std::unique_ptr<batch_t> batch)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stop || m_ready.size() < BATCHES_AHEAD; });
    if (m_stop) {
        return false;
    }
    m_ready.push_back(std::move(batch));
    lock.unlock();
    m_changed.notify_all();
    return true;
}

const std::vector<cfg_scanned_line_t>& cfg_record_line_source_t::next_lines()
{
    std::unique_ptr<batch_t> finished = std::move(m_current);
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_done || !m_ready.empty(); });
        if (m_ready.empty()) {
            m_current = std::make_unique<batch_t>();
            return m_current->lines;
        }
        m_current = std::move(m_ready.front());
        m_ready.pop_front();
    }
    m_changed.notify_all();
    if (!m_current->scanned) {
        scan(*m_current);
    }
    return m_current->lines;
}
