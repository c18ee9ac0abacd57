#pragma once
// Value ranges of one channel of a model.

#include "drv/drv_types.h"

struct drv_channel_ranges_t {
    drv_range_t voltage;
    drv_range_t current;
    drv_range_t voltage_slope;
    drv_range_t current_slope;
};

// Slope ranges of the models whose lists have no slopes.
constexpr drv_range_t DRV_BASE_SLOPE_RANGE{0, 9999};
