/*
 * Raven-E reports channels CH1 to CH3 and gives all three identical ranges, with explicit values
 * where other models use DRV_BASE_SLOPE_RANGE; ranges_of asserts the channel first.
 */
#include "drv/kvr_raven/drv_kvr_raven_e.h"

#include <cassert>

namespace {

const drv_channel_ranges_t channel_ranges[] = {
    {{0, 40}, {0, 30}, {0.1, 80}, {0.01, 60}},
    {{0, 40}, {0, 30}, {0.1, 80}, {0.01, 60}},
    {{0, 40}, {0, 30}, {0.1, 80}, {0.01, 60}},
};

} // namespace

std::vector<plib_ch_t> drv_kvr_raven_e_t::get_channels()
{
    return {PLIB_CH_1, PLIB_CH_2, PLIB_CH_3};
}

const drv_channel_ranges_t& drv_kvr_raven_e_t::ranges_of(plib_ch_t ch)
{
    assert(ch == PLIB_CH_1 || ch == PLIB_CH_2 || ch == PLIB_CH_3);
    return channel_ranges[ch];
}
