#pragma once
// What the Wave panel configures for one instrument: traces, scales, the
// sample interval and the record settings, with their defaults and ranges.

#include <array>
#include <cstdint>
#include <string>
#include <utility>

constexpr int CFG_WAVE_CHANNELS = 4;

// The range a setting is held to: (minimum, maximum).
using cfg_wave_range_t = std::pair<double, double>;

struct cfg_wave_settings_t {
    std::array<std::uint8_t, CFG_WAVE_CHANNELS> volt_visible{1, 1, 1, 1};
    // ARGB: green, yellow, magenta, cyan
    std::array<std::uint32_t, CFG_WAVE_CHANNELS> volt_color{0xFF00FF00, 0xFFFFFF00, 0xFFFF00FF, 0xFF00FFFF};
    std::array<std::uint8_t, CFG_WAVE_CHANNELS> curr_visible{1, 1, 1, 1};
    std::array<std::uint32_t, CFG_WAVE_CHANNELS> curr_color{0xFF008040, 0xFFC84100, 0xFF8000FF, 0xFF0040FF};

    double volt_div = 5.0;
    double curr_div = 1.0;
    double time_div = 20.0;
    cfg_wave_range_t volt_div_range{0.1, 100.0};
    cfg_wave_range_t curr_div_range{0.1, 50.0};
    cfg_wave_range_t time_div_range{5.0, 100.0};

    std::int32_t position = 0; // 1 records to a file, 0 to memory
    std::string file_path;
    std::uint8_t auto_stop_enable = 0;
    std::int32_t auto_stop_mode = 0; // 0 by time, 1 by points
    std::uint32_t auto_stop_time = 300; // s
    std::uint32_t auto_stop_points = 10000;
    double interval = 0.5; // s
    cfg_wave_range_t auto_stop_time_range{10.0, 3600000.0};
    cfg_wave_range_t auto_stop_points_range{50.0, 7200000.0};
    cfg_wave_range_t interval_range{0.5, 100.0};
};

// value held to range: at or below the minimum gives the minimum, at or above
// the maximum the maximum. NaN, which compares with nothing, gives the minimum.
double cfg_wave_clamp(double value, const cfg_wave_range_t& range);

// A clamped count of seconds or points, truncated; saturates instead of
// overflowing when a range reaches beyond 32 bits.
std::uint32_t cfg_wave_clamp_count(double value, const cfg_wave_range_t& range);
