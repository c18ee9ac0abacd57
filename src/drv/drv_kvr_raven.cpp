/*
 * Drives the Raven series, where a channel's output state and one unit-wide list state together
 * decide whether the channel is plainly on, running its list, or off. set_output with on clears
 * the list state, while set_list_run sets it and then switches the output. get_output and
 * get_list_run read both states back to tell these cases apart. List steps go through
 * drv_send_slope_list_step, and the work mode is a unit-wide role, set and read through CH1.
 */
#include "drv/drv_kvr_raven.h"

#include "drv/drv_list_control.h"
#include "drv/drv_text.h"
#include "plib/plib_text.h"

namespace {

// The list state query carries no channel, so every channel reads the same state.
const std::string LIST_STATE_QUERY = "LIST:STATE?\n";

// The state command and its query are shared by the output and list-run methods, so both address
// the same per-channel output state.
std::string channel_state_command(plib_ch_t ch, plib_switch_t sw)
{
    return "OUTPUT:CHANNEL:STATE " + plib_ch_to_text(ch) + "," + plib_switch_to_text(sw) + "\n";
}

std::string channel_state_query(plib_ch_t ch)
{
    return "OUTPUT:CHANNEL:STATE? " + plib_ch_to_text(ch) + "\n";
}

} // namespace

bool drv_kvr_raven_t::support_list_slope()
{
    return true;
}
bool drv_kvr_raven_t::support_upgrade()
{
    return false;
}
bool drv_kvr_raven_t::support_sense(plib_ch_t)
{
    return false;
}
bool drv_kvr_raven_t::support_priority(plib_ch_t)
{
    return true;
}
// Only the models with two or three channels have these switches.
bool drv_kvr_raven_t::support_output_enable(plib_ch_t)
{
    return get_channels().size() > 1;
}
bool drv_kvr_raven_t::support_list_enable(plib_ch_t)
{
    return get_channels().size() > 1;
}
int drv_kvr_raven_t::get_ads_version()
{
    return 1;
}
int drv_kvr_raven_t::get_cfg_version()
{
    return 1;
}

int drv_kvr_raven_t::set_all_output(plib_switch_t sw)
{
    return write("SOURCE:OUTPUT:ALL " + plib_switch_to_text(sw) + "\n");
}

int drv_kvr_raven_t::set_output(plib_ch_t ch, plib_switch_t sw)
{
    // A failed channel write returns 1 before the list state is touched. Switching off never
    // touches the list state.
    if (write(channel_state_command(ch, sw)) != 0) {
        return 1;
    }
    if (sw != PLIB_SWITCH_ON) {
        return 0;
    }
    // Switched on, the channel runs its set values, not its list.
    return write("LIST:STATE OFF\n");
}

int drv_kvr_raven_t::get_output(plib_ch_t ch, plib_switch_t& sw)
{
    int state = 0;
    if (query_int(channel_state_query(ch), state) != 0) {
        return QUERY_FAILED;
    }
    // An output that is off reads as off without a second query.
    if (state == 0) {
        sw = PLIB_SWITCH_OFF;
        return 0;
    }
    // Only with the output on does the list state matter; any value other than 1, such as 0, reads
    // as plainly on.
    int list_state = 0;
    if (query_int(LIST_STATE_QUERY, list_state) != 0) {
        return QUERY_FAILED;
    }
    // An output on for a running list counts as the list running, not as on.
    sw = list_state != 1 ? PLIB_SWITCH_ON : PLIB_SWITCH_OFF;
    return 0;
}

int drv_kvr_raven_t::set_voltage(plib_ch_t ch, double volts)
{
    return write("SOURCE:VOLTAGE " + plib_ch_to_text(ch) + "," + drv_format_number(volts) + "\n");
}

int drv_kvr_raven_t::set_current(plib_ch_t ch, double amperes)
{
    return write("SOURCE:CURRENT " + plib_ch_to_text(ch) + "," + drv_format_number(amperes) + "\n");
}

int drv_kvr_raven_t::get_voltage(plib_ch_t ch, double& volts)
{
    return query_double("SOURCE:VOLTAGE? " + plib_ch_to_text(ch) + "\n", volts);
}

int drv_kvr_raven_t::get_current(plib_ch_t ch, double& amperes)
{
    return query_double("SOURCE:CURRENT? " + plib_ch_to_text(ch) + "\n", amperes);
}

int drv_kvr_raven_t::measure(plib_ch_t ch, double& volts, double& amperes, double& watts)
{
    const std::string channel = plib_ch_to_text(ch);
    return measure_by(
        "MEASURE:VOLTAGE? " + channel + "\n", "MEASURE:CURRENT? " + channel + "\n", volts, amperes, watts);
}

int drv_kvr_raven_t::set_work_mode(plib_work_mode_t mode)
{
    // The role belongs to the unit: it is always set through CH1.
    return write("SYSTEM:DEVICE:ROLE CH1," + plib_work_mode_to_text(mode) + "\n");
}

int drv_kvr_raven_t::get_work_mode(plib_work_mode_t& mode)
{
    std::string role;
    if (query_text("SYSTEM:DEVICE:ROLE? CH1\n", role) != 0) {
        return QUERY_FAILED;
    }
    mode = plib_text_to_work_mode(role);
    return 0;
}

int drv_kvr_raven_t::set_priority_mode(plib_ch_t ch, plib_priority_t priority)
{
    return write("SOURCE:PRIORITY " + plib_ch_to_text(ch) + "," + plib_priority_to_text(priority) + "\n");
}

int drv_kvr_raven_t::get_priority_mode(plib_ch_t ch, plib_priority_t& priority)
{
    std::string answer;
    // The instrument spells this query with a Q before the question mark.
    if (query_text("SOURCE:PRIORITYQ? " + plib_ch_to_text(ch) + "\n", answer) != 0) {
        return QUERY_FAILED;
    }
    priority = plib_text_to_priority(answer);
    return 0;
}

int drv_kvr_raven_t::set_output_enable(plib_ch_t ch, plib_switch_t sw)
{
    return write("OUTPUT:SET:ON:STATE " + plib_ch_to_text(ch) + "," + plib_switch_to_text(sw) + "\n");
}

int drv_kvr_raven_t::set_list_enable(plib_ch_t ch, plib_switch_t sw)
{
    return write("LIST:OUTPUT:ENABLE " + plib_ch_to_text(ch) + "," + plib_switch_to_text(sw) + "\n");
}

int drv_kvr_raven_t::set_sense(plib_ch_t, plib_sense_mode_t)
{
    return NOT_OFFERED;
}
int drv_kvr_raven_t::get_sense(plib_ch_t, plib_sense_mode_t&)
{
    return NOT_OFFERED;
}
int drv_kvr_raven_t::set_list_coupling(plib_ch_t, plib_switch_t)
{
    return NOT_OFFERED;
}

int drv_kvr_raven_t::set_list_run(plib_ch_t ch, plib_switch_t sw)
{
    // Starting is list state on plus output on; stopping is list state on plus output off.
    if (write("LIST:STATE ON\n") != 0) {
        return 1;
    }
    // If the list-state write fails, the output is left unchanged and 1 is returned. A stopped
    // list keeps list state on, so get_list_run has to look at the output too.
    return write(channel_state_command(ch, sw));
}

int drv_kvr_raven_t::get_list_run(plib_ch_t ch, plib_switch_t& sw)
{
    int list_state = 0;
    if (query_int(LIST_STATE_QUERY, list_state) != 0) {
        return QUERY_FAILED;
    }
    // List state 0 means no list is running on any channel. Otherwise the channel's output
    // decides: on means running and off means stopped.
    if (list_state == 0) {
        sw = PLIB_SWITCH_OFF;
        return 0;
    }
    int state = 0;
    if (query_int(channel_state_query(ch), state) != 0) {
        return QUERY_FAILED;
    }
    sw = state != 0 ? PLIB_SWITCH_ON : PLIB_SWITCH_OFF;
    return 0;
}

int drv_kvr_raven_t::set_list_cycles(plib_ch_t ch, std::uint32_t cycles)
{
    // Zero asks for endless cycles and is sent as INF, so it is accepted here even though
    // get_list_cycle_range reports 1 to 999.
    const std::string count = cycles == 0 ? "INF" : std::to_string(cycles);
    return write("LIST:CYCLES " + plib_ch_to_text(ch) + "," + count + "\n");
}

int drv_kvr_raven_t::set_list_steps(plib_ch_t ch, std::uint16_t steps)
{
    return write("LIST:STEP " + plib_ch_to_text(ch) + "," + std::to_string(steps) + "\n");
}

int drv_kvr_raven_t::set_list(plib_ch_t ch, const drv_list_step_t& step)
{
    // Step indexes outside 1 to 50 return 1 without writing anything.
    if (step.step < 1 || step.step > 50) {
        return 1;
    }
    // Every argument starts with the channel and the step index, so step 2 at 12 V sends
    // LIST:VOLTAGE <channel>,2,12. In slope mode the helper also calls get_priority_mode, which
    // costs one more query.
    return drv_send_slope_list_step(
        *this, ch, step, "LIST:", plib_ch_to_text(ch) + "," + std::to_string(step.step) + ",");
}

int drv_kvr_raven_t::control_list(plib_ch_t ch, int command)
{
    // The wait-state commands carry no channel. Here ch matters only to drv_control_list's run
    // check and its start and stop calls.
    return drv_control_list(
        *this, ch, command, [this] { return write("LIST:WAIT:STATE OFF\n"); },
        [this] { return write("LIST:WAIT:STATE ON\n"); });
}

// Fixed limits, the same for every channel; no query is sent.
int drv_kvr_raven_t::get_list_cycle_range(plib_ch_t, drv_range_t& range)
{
    range = {1, 999};
    return 0;
}

int drv_kvr_raven_t::get_list_time_range(plib_ch_t, drv_range_t& range)
{
    range = {0, 360000};
    return 0;
}

int drv_kvr_raven_t::get_voltage_range(plib_ch_t ch, drv_range_t& range)
{
    range = ranges_of(ch).voltage;
    return 0;
}

int drv_kvr_raven_t::get_current_range(plib_ch_t ch, drv_range_t& range)
{
    range = ranges_of(ch).current;
    return 0;
}

// Slope limits come from the same per-channel table as the voltage and current ranges.
int drv_kvr_raven_t::get_voltage_slope_range(plib_ch_t ch, drv_range_t& range)
{
    range = ranges_of(ch).voltage_slope;
    return 0;
}

int drv_kvr_raven_t::get_current_slope_range(plib_ch_t ch, drv_range_t& range)
{
    range = ranges_of(ch).current_slope;
    return 0;
}
