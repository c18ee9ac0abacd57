#pragma once
// Reads a record file (the CSV the acquisition writes while recording or on
// export) back into per-channel voltage and current samples. The file is
// untrusted: a wrong channel count, a cut line or a missing header ends the
// read cleanly.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "plib/plib_acq_msgs.h"

// One loaded record file: samples are (value, seconds as written in the file).
struct cfg_loaded_wave_t {
    std::int32_t channel_count = 0;
    std::vector<plib_samples_t> voltage; // one sequence per channel
    std::vector<plib_samples_t> current;
};

enum cfg_record_read_status_t : std::int32_t {
    CFG_RECORD_READ_OK = 0, // both header markers found
    CFG_RECORD_READ_NOT_OPENED = 1, // the file could not be opened
    CFG_RECORD_READ_NOT_A_RECORD = 2, // a marker is missing or the channel count is unusable
};

struct cfg_record_read_result_t {
    cfg_record_read_status_t status = CFG_RECORD_READ_NOT_OPENED;
    std::int32_t channel_count = 0; // as read; 0 when missing or out of range
    cfg_loaded_wave_t data;
};

// Reads path; every line read and a line per step go to diagnostics.
cfg_record_read_result_t cfg_read_record_file(const std::string& path, std::ostream& diagnostics);

// The number of fields "%lf,%lf,..." (count fields, at most 9) converts from
// line, as sscanf counts them: -1 for a blank line, else the leading fields
// that converted. The values go to fields.
int cfg_scan_record_line(const char* line, std::size_t length, double* fields, int count);
