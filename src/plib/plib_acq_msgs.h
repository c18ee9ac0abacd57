#pragma once
// What the user interface and the device configuration exchange with an
// acquisition object: the notices it sends and the payloads of its messages.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "plib/plib_types.h"

// Told to the notify callback on the timer thread.
enum plib_acq_notify_t : std::int32_t {
    PLIB_ACQ_NOTIFY_POLLED = 0, // a poll completed; the latest map is new
    PLIB_ACQ_NOTIFY_BUFFER_FULL = 1, // the first channel's buffer filled (once per arming)
};

// One sample: the value, then its time (ms of the reading's stamp in the
// acquisition buffers, seconds since the first sample in copies handed out).
using plib_sample_t = std::pair<double, double>;
using plib_samples_t = std::vector<plib_sample_t>;

enum plib_record_parameter_type_t : std::uint32_t {
    PLIB_RECORD_DESTINATION = 0,
    PLIB_RECORD_PATH = 1,
    PLIB_RECORD_AUTO_STOP_MODE = 2,
    PLIB_RECORD_AUTO_STOP_TIME = 3,
    PLIB_RECORD_AUTO_STOP_POINTS = 4,
    PLIB_RECORD_INTERVAL = 5,
    PLIB_RECORD_AUTO_STOP_ENABLE = 6,
    PLIB_RECORD_RUN = 7,
    PLIB_RECORD_CLEAR = 8,
    PLIB_RECORD_EXPORT = 9,
};

enum plib_record_destination_t : std::uint32_t {
    PLIB_RECORD_TO_MEMORY = 0, // and any value but 1
    PLIB_RECORD_TO_FILE = 1,
};

enum plib_auto_stop_mode_t : std::uint32_t {
    PLIB_AUTO_STOP_BY_TIME = 0,
    PLIB_AUTO_STOP_BY_POINTS = 1,
};

// One record parameter; type tells which field counts. The strings are the
// caller's and need only live until the message returns.
struct plib_record_parameter_set_msg_t {
    std::uint32_t type = 0;
    std::uint32_t destination = 0;
    const char* record_path = nullptr;
    std::uint32_t auto_stop_mode = 0;
    std::uint32_t auto_stop_time = 0; // s
    std::uint32_t auto_stop_points = 0;
    double interval = 0; // s
    std::uint8_t auto_stop_enable = 0;
    std::uint8_t run = 0;
    const char* export_path = nullptr;
};

struct plib_record_run_state_info_t {
    std::uint8_t running = 0;
    double elapsed = 0; // s
};

enum plib_wave_quantity_t : std::int32_t {
    PLIB_WAVE_CURRENT = 0,
    PLIB_WAVE_VOLTAGE = 1,
    PLIB_WAVE_POWER = 2,
};

// A window of samples of one quantity, per channel, into the caller's
// sequences (referenced, not owned).
struct plib_latest_vector_msg_t {
    std::map<plib_ch_t, plib_samples_t*> outputs;
    std::int32_t quantity = PLIB_WAVE_VOLTAGE;
    double window_start = 0; // s
    double window_end = 0; // s
    double elapsed = 0; // s, output
};

enum plib_acq_parameter_type_t : std::uint32_t {
    PLIB_ACQ_PARAMETER_ENABLE = 0,
    PLIB_ACQ_PARAMETER_IDENTITY = 1,
    PLIB_ACQ_PARAMETER_SOFTWARE_VERSION = 2,
};

struct plib_acq_parameter_set_msg_t {
    std::uint32_t type = 0;
    std::uint32_t value = 0;
    std::string manufacturer;
    std::string model;
    std::string serial_number;
    std::string version;
    std::string software_version;
};
