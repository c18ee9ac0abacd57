/*
 * Orca-A: a 20 ms command interval, no list support, and the shared Orca ranges for CH1 to CH3.
 */
#include "drv/kvr_orca/drv_kvr_orca_a.h"

#include <cassert>

#include "drv/kvr_orca/drv_kvr_orca_ranges.h"

int drv_kvr_orca_a_t::get_cmd_interval()
{
    return 20;
}

bool drv_kvr_orca_a_t::support_list()
{
    return false;
}

const drv_channel_ranges_t& drv_kvr_orca_a_t::ranges_of(plib_ch_t ch)
{
    assert(ch == PLIB_CH_1 || ch == PLIB_CH_2 || ch == PLIB_CH_3);
    return drv_kvr_orca_ranges[ch];
}
