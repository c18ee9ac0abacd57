#include "cfg/cfg_record_line_source.h"

#include <cstring>

#include "cfg/cfg_record_file_reader.h"

namespace {

constexpr std::size_t READ_CHUNK = 1 << 20;
constexpr std::size_t LINES_PER_BATCH = 4096;
// Batches scanned ahead of the caller: enough to keep both threads busy,
// few enough that a huge file never sits in memory twice.
constexpr std::size_t BATCHES_AHEAD = 4;

// Hands the lines of a file to a callback, a chunk read at a time; the last
// line needs no line feed. The callback returns false to stop.
template <typename Callback>
void for_each_line(std::FILE* file, Callback&& callback)
{
    std::unique_ptr<char[]> chunk(new char[READ_CHUNK]);
    std::string carried; // a line cut by the chunk border
    std::size_t got = 0;
    while ((got = std::fread(chunk.get(), 1, READ_CHUNK, file)) > 0) {
        const char* p = chunk.get();
        const char* const end = p + got;
        while (p < end) {
            const char* newline = static_cast<const char*>(std::memchr(p, '\n', end - p));
            if (newline == nullptr) {
                carried.append(p, end);
                break;
            }
            bool go_on = true;
            if (carried.empty()) {
                go_on = callback(std::string_view(p, newline - p));
            } else {
                carried.append(p, newline);
                go_on = callback(std::string_view(carried));
                carried.clear();
            }
            if (!go_on) {
                return;
            }
            p = newline + 1;
        }
    }
    if (!carried.empty()) {
        callback(std::string_view(carried));
    }
}

} // namespace

cfg_record_line_source_t::cfg_record_line_source_t(std::FILE* file)
    : m_file(file), m_reader(&cfg_record_line_source_t::read_all, this)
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
    auto batch = std::make_unique<batch_t>();
    bool go_on = true;
    for_each_line(m_file, [&](std::string_view line) {
        if (batch->text.size() + line.size() > UINT32_MAX) {
            go_on = hand_over(std::move(batch));
            batch = std::make_unique<batch_t>();
        }
        scan_t scan;
        scan.offset = static_cast<std::uint32_t>(batch->text.size());
        scan.length = static_cast<std::uint32_t>(line.size());
        scan.converted = cfg_scan_record_line(line.data(), line.size(), scan.fields, FIELDS);
        batch->text.append(line);
        batch->lines.push_back(scan);
        if (go_on && batch->lines.size() == LINES_PER_BATCH) {
            go_on = hand_over(std::move(batch));
            batch = std::make_unique<batch_t>();
        }
        return go_on;
    });
    if (go_on && !batch->lines.empty()) {
        hand_over(std::move(batch));
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_changed.notify_all();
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

void cfg_record_line_source_t::for_each(const std::function<bool(const cfg_scanned_line_t&)>& visit)
{
    for (;;) {
        std::unique_ptr<batch_t> batch;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return m_done || !m_ready.empty(); });
            if (m_ready.empty()) {
                return;
            }
            batch = std::move(m_ready.front());
            m_ready.pop_front();
        }
        m_changed.notify_all();
        for (const scan_t& scan : batch->lines) {
            const cfg_scanned_line_t line{std::string_view(batch->text).substr(scan.offset, scan.length),
                                          scan.converted, scan.fields};
            if (!visit(line)) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_stop = true;
                m_changed.notify_all();
                return;
            }
        }
    }
}
