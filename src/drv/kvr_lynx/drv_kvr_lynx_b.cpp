/*
 * Lynx-B ranges: one entry, for CH1 only, which ranges_of asserts before indexing the table by
 * channel value.
 */
#include "drv/kvr_lynx/drv_kvr_lynx_b.h"

#include <cassert>

namespace {

const drv_channel_ranges_t channel_ranges[] = {
    {{0, 30}, {0, 5}, DRV_BASE_SLOPE_RANGE, DRV_BASE_SLOPE_RANGE},
};

} // namespace

const drv_channel_ranges_t& drv_kvr_lynx_b_t::ranges_of(plib_ch_t ch)
{
    assert(ch == PLIB_CH_1);
    return channel_ranges[ch];
}
