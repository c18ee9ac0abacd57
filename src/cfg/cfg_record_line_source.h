#pragma once
// The lines of a record file, read and scanned for numbers on a thread of
// their own while the caller works through the lines before them. Loading a
// long recording is mostly number conversion; this way it overlaps with
// storing the samples and echoing the lines.
//
// Threads: the caller owns the source; the reader thread only ever touches
// batches the caller has not taken yet, handed over under m_mutex.

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// A line and what "%lf,%lf,..." converts from it (cfg_scan_record_line).
struct cfg_scanned_line_t {
    std::string_view text;
    int converted = 0;
    const double* fields = nullptr;
};

class cfg_record_line_source_t {
public:
    static constexpr int FIELDS = 9;

    // Starts reading file, which must stay open until the source is gone.
    explicit cfg_record_line_source_t(std::FILE* file);
    // Stops the reader, wherever it is, and waits for it.
    ~cfg_record_line_source_t();
    cfg_record_line_source_t(const cfg_record_line_source_t&) = delete;
    cfg_record_line_source_t& operator=(const cfg_record_line_source_t&) = delete;

    // Hands every line in file order to visit until it returns false. The
    // last line needs no line feed; a line feed's CR stays in the text.
    void for_each(const std::function<bool(const cfg_scanned_line_t&)>& visit);

private:
    struct scan_t {
        std::uint32_t offset;
        std::uint32_t length;
        int converted;
        double fields[FIELDS];
    };
    struct batch_t {
        std::string text;
        std::vector<scan_t> lines;
    };

    void read_all();
    bool hand_over(std::unique_ptr<batch_t> batch); // false once the caller stopped

    std::FILE* m_file;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<batch_t>> m_ready;
    bool m_done = false; // the reader has handed over its last batch
    bool m_stop = false; // the caller wants no more
    std::thread m_reader;
};
