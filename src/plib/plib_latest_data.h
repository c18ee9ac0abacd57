#pragma once

#include <cstdint>

// One reading of a channel.
struct plib_latest_data_t {
    double current = 0;  // A
    double voltage = 0;  // V
    double power = 0;  // W
    std::uint32_t time_stamp = 0;  // system clock in ms since the epoch, low 32 bits
};
