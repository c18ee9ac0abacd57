/*
 * Orca-B maps the list interface onto the five-step timer of CH1 and CH2: TIMER switches it, the
 * status word reports it, TIMER:SET writes one step, and control goes through the shared timer
 * helper. Ranges come from the shared Orca table.
 */
#include "drv/kvr_orca/drv_kvr_orca_b.h"

#include <cassert>

#include "drv/drv_text.h"
#include "drv/drv_timer_list.h"
#include "drv/kvr_orca/drv_kvr_orca_ranges.h"
#include "plib/plib_text.h"

int drv_kvr_orca_b_t::set_list_run(plib_ch_t ch, plib_switch_t sw)
{
    assert(ch == PLIB_CH_1 || ch == PLIB_CH_2);
    return write("TIMER " + plib_ch_to_text(ch) + "," + plib_switch_to_text(sw) + "\n");
}

int drv_kvr_orca_b_t::get_list_run(plib_ch_t ch, plib_switch_t& sw)
{
    assert(ch == PLIB_CH_1 || ch == PLIB_CH_2);
    unsigned long status = 0;
    if (get_status(status) != 0) {
        return QUERY_FAILED;
    }
    // The channel value picks the status bit: value 0 gives mask 64, value 1 gives 128.
    const unsigned long timer_mask = (static_cast<unsigned long>(ch) + 1) * 64;
    sw = (status & timer_mask) != 0 ? PLIB_SWITCH_ON : PLIB_SWITCH_OFF;
    return 0;
}

int drv_kvr_orca_b_t::set_list(plib_ch_t ch, const drv_list_step_t& step)
{
    assert(ch == PLIB_CH_1 || ch == PLIB_CH_2);
    // Steps outside 1 to DRV_TIMER_STEPS are refused with 1 before any write; delay and slope
    // fields are not sent.
    if (step.step == 0 || step.step > DRV_TIMER_STEPS) {
        return 1;
    }
    return write("TIMER:SET " + plib_ch_to_text(ch) + "," + std::to_string(step.step) + ","
        + drv_format_number(step.voltage) + "," + drv_format_number(step.current) + "," + drv_format_number(step.width)
        + "\n");
}

int drv_kvr_orca_b_t::control_list(plib_ch_t ch, int command)
{
    assert(ch == PLIB_CH_1 || ch == PLIB_CH_2);
    return drv_timer_control(*this, ch, command);
}

const drv_channel_ranges_t& drv_kvr_orca_b_t::ranges_of(plib_ch_t ch)
{
    assert(ch == PLIB_CH_1 || ch == PLIB_CH_2 || ch == PLIB_CH_3);
    return drv_kvr_orca_ranges[ch];
}
