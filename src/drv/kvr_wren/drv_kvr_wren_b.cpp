/*
 * Wren-B ranges: one table entry, reached only for CH1, which ranges_of asserts.
 */
#include "drv/kvr_wren/drv_kvr_wren_b.h"

#include <cassert>

namespace {

const drv_channel_ranges_t channel_ranges[] = {
    {{0, 200}, {0, 25}, {0.001, 4}, {0.001, 0.5}},
};

} // namespace

const drv_channel_ranges_t& drv_kvr_wren_b_t::ranges_of(plib_ch_t ch)
{
    assert(ch == PLIB_CH_1);
    return channel_ranges[ch];
}
