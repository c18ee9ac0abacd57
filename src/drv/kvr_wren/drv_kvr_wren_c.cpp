/*
 * Wren-C ranges: a single entry for CH1; ranges_of asserts on any other channel.
 */
#include "drv/kvr_wren/drv_kvr_wren_c.h"

#include <cassert>

namespace {

const drv_channel_ranges_t channel_ranges[] = {
    {{0, 40}, {0, 120}, {0.001, 0.8}, {0.001, 2.4}},
};

} // namespace

const drv_channel_ranges_t& drv_kvr_wren_c_t::ranges_of(plib_ch_t ch)
{
    assert(ch == PLIB_CH_1);
    return channel_ranges[ch];
}
