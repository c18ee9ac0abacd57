#pragma once

#include "drv/drv_channel_ranges.h"

// CH1 and CH2 are the outputs; the ranges also answer for CH3, the fixed 5 V rail.
inline const drv_channel_ranges_t drv_kvr_orca_ranges[] = {
    {{0, 32}, {0, 3.2}, DRV_BASE_SLOPE_RANGE, DRV_BASE_SLOPE_RANGE},
    {{0, 32}, {0, 3.2}, DRV_BASE_SLOPE_RANGE, DRV_BASE_SLOPE_RANGE},
    {{0, 5}, {0, 3.2}, DRV_BASE_SLOPE_RANGE, DRV_BASE_SLOPE_RANGE},
};
