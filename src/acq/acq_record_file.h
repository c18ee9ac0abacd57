#pragma once
// The text of record files: the header, numbers with three decimals, and
// whole-file writes whose every failure is reported. No state; any thread.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "plib/plib_types.h"

struct acq_record_header_t {
    std::string model;
    std::string serial_number;
    std::string version; // the instrument's firmware
    std::string software_version; // this program's
    std::vector<plib_ch_t> channels;
    double interval = 0; // s
};

// The header's ten lines, each ending with a line feed, dated at when (local time).
std::string acq_record_header_text(const acq_record_header_t& header, std::time_t when);

// The text without carriage returns, line feeds and NULs, so that it stays on
// its header line.
std::string acq_one_line(const std::string& text);

// The most characters acq_format_fixed3 writes ("%.3f" of -1e308 and a NUL).
constexpr std::size_t ACQ_FIXED3_MAX = 320;

// Writes value as printf's "%.3f" does, much faster for ordinary readings,
// into out (ACQ_FIXED3_MAX bytes of room); returns the end of what it wrote.
char* acq_format_fixed3(char* out, double value);
void acq_append_fixed3(std::string& text, double value);

// Why writing a file failed, or ok.
struct acq_file_result_t {
    enum code_t : std::int32_t { OK = 0, OPEN_FAILED, WRITE_FAILED, CLOSE_FAILED } code = OK;
    int error = 0; // errno of the failure
    explicit operator bool() const { return code == OK; }
};

// A file written in pieces, its every step checked; closes on destruction.
class acq_file_writer_t {
public:
    acq_file_writer_t() = default;
    ~acq_file_writer_t();
    acq_file_writer_t(const acq_file_writer_t&) = delete;
    acq_file_writer_t& operator=(const acq_file_writer_t&) = delete;

    // mode as fopen's: "w" truncates, "a" appends.
    acq_file_result_t open(const std::string& path, const char* mode);
    acq_file_result_t write(const char* data, std::size_t size);
    acq_file_result_t write(const std::string& text) { return write(text.data(), text.size()); }
    // The buffered data reaches the system only here: a full disk may first show now.
    acq_file_result_t close();

private:
    std::FILE* m_pfile = nullptr;
};

// Opens, writes text and closes.
acq_file_result_t acq_write_file(const std::string& path, const char* mode, const std::string& text);
