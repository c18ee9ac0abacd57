/*
 * Wren-A ranges: a one-entry table for CH1, the only channel ranges_of accepts.
 */
#include "drv/kvr_wren/drv_kvr_wren_a.h"

#include <cassert>

namespace {

const drv_channel_ranges_t channel_ranges[] = {
    {{0, 100}, {0, 50}, {0.001, 2}, {0.001, 1}},
};

} // namespace

const drv_channel_ranges_t& drv_kvr_wren_a_t::ranges_of(plib_ch_t ch)
{
    assert(ch == PLIB_CH_1);
    return channel_ranges[ch];
}
