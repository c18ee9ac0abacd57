/*
 * Puma-B has four channels; ranges_of asserts CH1 to CH4 and indexes the table by channel value,
 * with CH2 and CH3 sharing the {0, 30}, {0, 6} ranges.
 */
#include "drv/kvr_puma/drv_kvr_puma_b.h"

#include <cassert>

namespace {

const drv_channel_ranges_t channel_ranges[] = {
    {{0, 15}, {0, 1.5}, DRV_BASE_SLOPE_RANGE, DRV_BASE_SLOPE_RANGE},
    {{0, 30}, {0, 6}, DRV_BASE_SLOPE_RANGE, DRV_BASE_SLOPE_RANGE},
    {{0, 30}, {0, 6}, DRV_BASE_SLOPE_RANGE, DRV_BASE_SLOPE_RANGE},
    {{0, 15}, {0, 1}, DRV_BASE_SLOPE_RANGE, DRV_BASE_SLOPE_RANGE},
};

} // namespace

const drv_channel_ranges_t& drv_kvr_puma_b_t::ranges_of(plib_ch_t ch)
{
    assert(ch == PLIB_CH_1 || ch == PLIB_CH_2 || ch == PLIB_CH_3 || ch == PLIB_CH_4);
    return channel_ranges[ch];
}
