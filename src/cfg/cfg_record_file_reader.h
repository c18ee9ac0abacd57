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

// One loaded record file, kept as the file's columns: the times once, and
// each channel's voltages and currents beside them. Sample i of channel ch's
// voltage sequence is (voltage[ch][i], time[i]); a long recording thus takes
// little more than half the memory of separate (value, time) pairs.
struct cfg_loaded_wave_t {
    std::int32_t channel_count = 0;
    std::vector<double> time; // seconds, as written in the file
    std::vector<std::vector<double>> voltage; // one column per channel
    std::vector<std::vector<double>> current;

    std::size_t sample_count() const { return time.size(); }
    // Channel ch's sequences as (value, time) pairs; empty for no such channel.
    plib_samples_t voltage_samples(std::int32_t ch) const;
    plib_samples_t current_samples(std::int32_t ch) const;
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
