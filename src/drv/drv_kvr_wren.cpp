/*
 * Drives the single-channel Wren series. Every command addresses the unit and ignores the channel
 * argument, except set_priority_mode, which still sends it. List steps go through
 * drv_send_slope_list_step under the SOURCE:LIST: header, and control_list uses
 * SOURCE:LIST:WAIT:STATE as the pause switch. Sense, output-enable, list-enable and coupling
 * return NOT_OFFERED.
 */
#include "drv/drv_kvr_wren.h"

#include "drv/drv_list_control.h"
#include "drv/drv_text.h"
#include "plib/plib_text.h"

bool drv_kvr_wren_t::support_list_slope()
{
    return true;
}
bool drv_kvr_wren_t::support_upgrade()
{
    return false;
}
bool drv_kvr_wren_t::support_sense(plib_ch_t)
{
    return false;
}
bool drv_kvr_wren_t::support_priority(plib_ch_t)
{
    return true;
}
int drv_kvr_wren_t::get_ads_version()
{
    return 1;
}
int drv_kvr_wren_t::get_cfg_version()
{
    return 1;
}

std::vector<plib_ch_t> drv_kvr_wren_t::get_channels()
{
    return {PLIB_CH_1};
}

int drv_kvr_wren_t::set_all_output(plib_switch_t sw)
{
    // Loops over get_channels, which gives one channel here. The loop stops at the first failure
    // with 1, and there is no pause between channels.
    for (const plib_ch_t ch : get_channels()) {
        if (set_output(ch, sw) != 0) {
            return 1;
        }
    }
    return 0;
}

// One channel: commands carry no channel, except the priority.
int drv_kvr_wren_t::set_output(plib_ch_t, plib_switch_t sw)
{
    return write("SOURCE:OUTPUT " + plib_switch_to_text(sw) + "\n");
}

int drv_kvr_wren_t::get_output(plib_ch_t, plib_switch_t& sw)
{
    int state = 0;
    if (query_int("SOURCE:OUTPUT?\n", state) != 0) {
        return QUERY_FAILED;
    }
    // Any nonzero integer in the reply counts as on.
    sw = state != 0 ? PLIB_SWITCH_ON : PLIB_SWITCH_OFF;
    return 0;
}

int drv_kvr_wren_t::set_voltage(plib_ch_t, double volts)
{
    return write("SOURCE:VOLTAGE " + drv_format_number(volts) + "\n");
}

int drv_kvr_wren_t::set_current(plib_ch_t, double amperes)
{
    return write("SOURCE:CURRENT " + drv_format_number(amperes) + "\n");
}

int drv_kvr_wren_t::get_voltage(plib_ch_t, double& volts)
{
    return query_double("SOURCE:VOLTAGE?\n", volts);
}

int drv_kvr_wren_t::get_current(plib_ch_t, double& amperes)
{
    return query_double("SOURCE:CURRENT?\n", amperes);
}

int drv_kvr_wren_t::measure(plib_ch_t, double& volts, double& amperes, double& watts)
{
    return measure_by("MEASURE:VOLTAGE?\n", "MEASURE:CURRENT?\n", volts, amperes, watts);
}

int drv_kvr_wren_t::set_work_mode(plib_work_mode_t mode)
{
    // The role token goes out with no channel prefix, unlike the Raven's CH1 form.
    return write("SYSTEM:DEVICE:ROLE " + plib_work_mode_to_text(mode) + "\n");
}

int drv_kvr_wren_t::get_work_mode(plib_work_mode_t& mode)
{
    std::string role;
    if (query_text("SYSTEM:DEVICE:ROLE?\n", role) != 0) {
        return QUERY_FAILED;
    }
    mode = plib_text_to_work_mode(role);
    return 0;
}

int drv_kvr_wren_t::set_sense(plib_ch_t, plib_sense_mode_t)
{
    return NOT_OFFERED;
}
int drv_kvr_wren_t::get_sense(plib_ch_t, plib_sense_mode_t&)
{
    return NOT_OFFERED;
}

int drv_kvr_wren_t::set_priority_mode(plib_ch_t ch, plib_priority_t priority)
{
    // The channel is passed through here even though the matching query below leaves it out.
    return write("SOURCE:PRIORITY " + plib_ch_to_text(ch) + "," + plib_priority_to_text(priority) + "\n");
}

int drv_kvr_wren_t::get_priority_mode(plib_ch_t, plib_priority_t& priority)
{
    std::string answer;
    if (query_text("SOURCE:PRIORITY?\n", answer) != 0) {
        return QUERY_FAILED;
    }
    priority = plib_text_to_priority(answer);
    return 0;
}

int drv_kvr_wren_t::set_output_enable(plib_ch_t, plib_switch_t)
{
    return NOT_OFFERED;
}
int drv_kvr_wren_t::set_list_enable(plib_ch_t, plib_switch_t)
{
    return NOT_OFFERED;
}
int drv_kvr_wren_t::set_list_coupling(plib_ch_t, plib_switch_t)
{
    return NOT_OFFERED;
}

int drv_kvr_wren_t::set_list_run(plib_ch_t ch, plib_switch_t sw)
{
    // Unlike the Raven, stopping switches the list state off and then the output off through
    // set_output. A failed list-state write leaves the output untouched and returns 1.
    if (write("SOURCE:LIST:STATE " + plib_switch_to_text(sw) + "\n") != 0) {
        return 1;
    }
    return set_output(ch, sw);
}

int drv_kvr_wren_t::get_list_run(plib_ch_t, plib_switch_t& sw)
{
    int value = 0;
    // Truncated parse; any nonzero value counts as running, and the output state is not consulted.
    if (query_truncated("SOURCE:LIST:STATE?\n", value) != 0) {
        return QUERY_FAILED;
    }
    sw = value != 0 ? PLIB_SWITCH_ON : PLIB_SWITCH_OFF;
    return 0;
}

int drv_kvr_wren_t::set_list_cycles(plib_ch_t, std::uint32_t cycles)
{
    // Zero is sent as INF for endless cycles; any other count is sent as its decimal digits.
    return write("SOURCE:LIST:CYCLES " + (cycles == 0 ? std::string("INF") : std::to_string(cycles)) + "\n");
}

int drv_kvr_wren_t::set_list_steps(plib_ch_t, std::uint16_t steps)
{
    // Unlike the Puma, the count itself is sent, and nothing is cleared.
    return write("SOURCE:LIST:STEP " + std::to_string(steps) + "\n");
}

int drv_kvr_wren_t::set_list(plib_ch_t ch, const drv_list_step_t& step)
{
    // Step indexes outside 1 to 50 return 1 without writing anything.
    if (step.step < 1 || step.step > 50) {
        return 1;
    }
    // Arguments carry only the step index, so step 4 with width 0.5 sends SOURCE:LIST:WIDTH 4,0.5.
    // Slope mode adds a priority query.
    return drv_send_slope_list_step(*this, ch, step, "SOURCE:LIST:", std::to_string(step.step) + ",");
}

int drv_kvr_wren_t::control_list(plib_ch_t ch, int command)
{
    // Pausing turns the unit's list wait state on and resuming turns it off; the channel argument
    // is used only for drv_control_list's run check.
    return drv_control_list(
        *this, ch, command, [this] { return write("SOURCE:LIST:WAIT:STATE OFF\n"); },
        [this] { return write("SOURCE:LIST:WAIT:STATE ON\n"); });
}

int drv_kvr_wren_t::get_list_time_range(plib_ch_t, drv_range_t& range)
{
    // Fixed limits with no query; no cycle range is given in this class.
    range = {0, 360000};
    return 0;
}

int drv_kvr_wren_t::get_voltage_range(plib_ch_t ch, drv_range_t& range)
{
    range = ranges_of(ch).voltage;
    return 0;
}

int drv_kvr_wren_t::get_current_range(plib_ch_t ch, drv_range_t& range)
{
    range = ranges_of(ch).current;
    return 0;
}

int drv_kvr_wren_t::get_voltage_slope_range(plib_ch_t ch, drv_range_t& range)
{
    range = ranges_of(ch).voltage_slope;
    return 0;
}

int drv_kvr_wren_t::get_current_slope_range(plib_ch_t ch, drv_range_t& range)
{
    range = ranges_of(ch).current_slope;
    return 0;
}
