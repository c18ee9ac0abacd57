#pragma once
// Records the drivers exchange with their callers.

#include <cstdint>

#include "plib/plib_types.h"

struct drv_range_t {
    double minimum = 0;
    double maximum = 0;
};

inline bool operator==(const drv_range_t& a, const drv_range_t& b)
{
    return a.minimum == b.minimum && a.maximum == b.maximum;
}

// One step of a channel's list.
struct drv_list_step_t {
    std::uint32_t step = 0; // 1-based
    double voltage = 0; // V
    double current = 0; // A
    double width = 0; // the step time, s
    double delay = 0; // s
    plib_slope_mode_t slope_mode = PLIB_SLOPE_MODE_FAST;
    double rise_slope = 0;
    double fall_slope = 0;
};

// Commands of control_list.
enum : int {
    DRV_LIST_RUN = 0, // run, or resume a paused list
    DRV_LIST_PAUSE = 1,
    DRV_LIST_STOP = 2,
};
