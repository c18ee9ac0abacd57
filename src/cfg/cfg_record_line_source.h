#pragma once
// The lines of a record file, read and scanned for numbers on a thread of
// their own while the caller works through the lines before them. Loading a
// long recording is mostly number conversion; this way it overlaps with
// storing the samples and echoing the lines. A caller that would wait scans
// the next lines itself.
//
// Threads: the caller owns the source; the reader thread only ever touches
// batches the caller has not taken yet, handed over under m_mutex.

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

// A line and what "%lf,%lf,..." converts from it (cfg_scan_record_line).
// In memory the text is followed by a line feed.
struct cfg_scanned_line_t {
    static constexpr int FIELDS = 9;

    // Left uninitialised: the scan fills them, a million times per file.
    cfg_scanned_line_t() {}

    std::string_view text;
    int converted;
    double fields[FIELDS];
};

class cfg_record_line_source_t {
public:
    // Starts reading file, which must stay open until the source is gone.
    explicit cfg_record_line_source_t(std::FILE* file);
    // Stops the reader, wherever it is, and waits for it.
    ~cfg_record_line_source_t();
    cfg_record_line_source_t(const cfg_record_line_source_t&) = delete;
    cfg_record_line_source_t& operator=(const cfg_record_line_source_t&) = delete;

    // The next lines in file order, valid until the next call; none once the
    // file is read. The last line needs no line feed; a line feed's CR stays.
    // A line longer than 64 MiB ends the file.
    const std::vector<cfg_scanned_line_t>& next_lines();

private:
    struct batch_t {
        std::unique_ptr<char[]> text; // the lines as read, each followed by its line feed
        std::vector<cfg_scanned_line_t> lines;
        bool scanned = false; // the lines' numbers are filled in
    };

    void read_all();
    void read_batches();
    bool caller_has_nothing_to_do();
    static void scan(batch_t& batch);
    bool hand_over(std::unique_ptr<batch_t> batch); // false once the caller stopped

    std::FILE* m_file;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<batch_t>> m_ready;
    std::unique_ptr<batch_t> m_current; // the caller's batch
    bool m_done = false; // the reader has handed over its last batch
    bool m_stop = false; // the caller wants no more
    std::thread m_reader;
};
