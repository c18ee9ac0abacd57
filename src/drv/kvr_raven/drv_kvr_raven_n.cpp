/*
 * Raven-N reports CH1 as its only channel; ranges_of asserts that and indexes the one-entry table
 * by channel value.
 */
#include "drv/kvr_raven/drv_kvr_raven_n.h"

#include <cassert>

namespace {

const drv_channel_ranges_t channel_ranges[] = {
    {{0, 160}, {0, 22.5}, {0.1, 320}, {0.01, 45}},
};

} // namespace

std::vector<plib_ch_t> drv_kvr_raven_n_t::get_channels()
{
    return {PLIB_CH_1};
}

const drv_channel_ranges_t& drv_kvr_raven_n_t::ranges_of(plib_ch_t ch)
{
    assert(ch == PLIB_CH_1);
    return channel_ranges[ch];
}
