/*
 * Drives the four-channel Puma series. Each setting command takes a channel-then-value argument
 * built by channel_and, and each query names the channel after the question mark. Lists are
 * programmed per channel: set_list_steps clears, set_list sends one step at a time, and
 * set_list_cycles picks a count or continuous running. control_list hands run, pause and stop to
 * drv_control_list, with LIST:WAIT as the pause switch. Priority, output-enable and list-enable
 * return NOT_OFFERED.
 */
#include "drv/drv_kvr_puma.h"

#include "drv/drv_list_control.h"
#include "drv/drv_text.h"
#include "plib/plib_text.h"

namespace {

// Builds "<channel>,<value>" plus a line feed, the argument tail of every Puma setting command;
// the caller supplies the header and its trailing space.
std::string channel_and(plib_ch_t ch, const std::string& value)
{
    return plib_ch_to_text(ch) + "," + value + "\n";
}

} // namespace

bool drv_kvr_puma_t::support_upgrade()
{
    return false;
}
bool drv_kvr_puma_t::support_sense(plib_ch_t ch)
{
    // Remote sense is offered on CH2 and CH3 only. set_sense and get_sense themselves send their
    // command for whatever channel they are given.
    return ch == PLIB_CH_2 || ch == PLIB_CH_3;
}
bool drv_kvr_puma_t::support_list_coupling(plib_ch_t)
{
    return true;
}
int drv_kvr_puma_t::get_ads_version()
{
    return 1;
}
int drv_kvr_puma_t::get_cfg_version()
{
    return 1;
}

std::vector<plib_ch_t> drv_kvr_puma_t::get_channels()
{
    return {PLIB_CH_1, PLIB_CH_2, PLIB_CH_3, PLIB_CH_4};
}

int drv_kvr_puma_t::set_all_output(plib_switch_t sw)
{
    // A single command switches every channel at once, so no per-channel loop or pause is needed.
    return write("SOURCE:OUTPUT:ALL " + plib_switch_to_text(sw) + "\n");
}

int drv_kvr_puma_t::set_output(plib_ch_t ch, plib_switch_t sw)
{
    return write("SOURCE:OUTPUT " + channel_and(ch, plib_switch_to_text(sw)));
}

int drv_kvr_puma_t::get_output(plib_ch_t ch, plib_switch_t& sw)
{
    int state = 0;
    if (query_int("SOURCE:OUTPUT? " + plib_ch_to_text(ch) + "\n", state) != 0) {
        return QUERY_FAILED;
    }
    // Any nonzero integer in the reply counts as on.
    sw = state != 0 ? PLIB_SWITCH_ON : PLIB_SWITCH_OFF;
    return 0;
}

int drv_kvr_puma_t::set_voltage(plib_ch_t ch, double volts)
{
    return write("SOURCE:VOLTAGE " + channel_and(ch, drv_format_number(volts)));
}

int drv_kvr_puma_t::set_current(plib_ch_t ch, double amperes)
{
    return write("SOURCE:CURRENT " + channel_and(ch, drv_format_number(amperes)));
}

int drv_kvr_puma_t::get_voltage(plib_ch_t ch, double& volts)
{
    return query_double("SOURCE:VOLTAGE? " + plib_ch_to_text(ch) + "\n", volts);
}

int drv_kvr_puma_t::get_current(plib_ch_t ch, double& amperes)
{
    return query_double("SOURCE:CURRENT? " + plib_ch_to_text(ch) + "\n", amperes);
}

int drv_kvr_puma_t::measure(plib_ch_t ch, double& volts, double& amperes, double& watts)
{
    const std::string channel = plib_ch_to_text(ch);
    return measure_by(
        "MEASURE:VOLTAGE? " + channel + "\n", "MEASURE:CURRENT? " + channel + "\n", volts, amperes, watts);
}

// Set as a token, read back as a number.
int drv_kvr_puma_t::set_work_mode(plib_work_mode_t mode)
{
    return write("OUTPUT:TRACK " + plib_work_mode_to_text(mode) + "\n");
}

int drv_kvr_puma_t::get_work_mode(plib_work_mode_t& mode)
{
    int value = 0;
    if (query_int("OUTPUT:TRACK?\n", value) != 0) {
        return QUERY_FAILED;
    }
    mode = static_cast<plib_work_mode_t>(value);
    return 0;
}

int drv_kvr_puma_t::set_sense(plib_ch_t ch, plib_sense_mode_t sense)
{
    return write("SOURCE:MODE " + channel_and(ch, plib_sense_mode_to_text(sense)));
}

int drv_kvr_puma_t::get_sense(plib_ch_t ch, plib_sense_mode_t& sense)
{
    int value = 0;
    // Read through the truncating parser, so a decimal reply such as 1.000000 still gives 1. Only
    // 1 maps to four-wire; every other value maps to two-wire.
    if (query_truncated("SOURCE:MODE? " + plib_ch_to_text(ch) + "\n", value) != 0) {
        return QUERY_FAILED;
    }
    sense = value == 1 ? PLIB_SENSE_MODE_4W : PLIB_SENSE_MODE_2W;
    return 0;
}

int drv_kvr_puma_t::set_priority_mode(plib_ch_t, plib_priority_t)
{
    return NOT_OFFERED;
}
int drv_kvr_puma_t::get_priority_mode(plib_ch_t, plib_priority_t&)
{
    return NOT_OFFERED;
}
int drv_kvr_puma_t::set_output_enable(plib_ch_t, plib_switch_t)
{
    return NOT_OFFERED;
}
int drv_kvr_puma_t::set_list_enable(plib_ch_t, plib_switch_t)
{
    return NOT_OFFERED;
}

int drv_kvr_puma_t::set_list_coupling(plib_ch_t ch, plib_switch_t sw)
{
    return write("LIST:COUP " + channel_and(ch, plib_switch_to_text(sw)));
}

int drv_kvr_puma_t::set_list_run(plib_ch_t ch, plib_switch_t sw)
{
    return write("LIST:RUN " + channel_and(ch, plib_switch_to_text(sw)));
}

int drv_kvr_puma_t::get_list_run(plib_ch_t ch, plib_switch_t& sw)
{
    int value = 0;
    // Also truncated, and any nonzero value counts as the list running.
    if (query_truncated("LIST:RUN? " + plib_ch_to_text(ch) + "\n", value) != 0) {
        return QUERY_FAILED;
    }
    sw = value != 0 ? PLIB_SWITCH_ON : PLIB_SWITCH_OFF;
    return 0;
}

int drv_kvr_puma_t::set_list_cycles(plib_ch_t ch, std::uint32_t cycles)
{
    // Zero cycles means run without end: the continuous mode, not a count.
    if (cycles == 0) {
        return write("LIST:CONTINUOUS " + channel_and(ch, "ON"));
    }
    // A nonzero count first turns continuous mode off, so a channel left continuous by an earlier
    // zero runs the given count, and then the count itself is sent.
    write("LIST:CONTINUOUS " + channel_and(ch, "OFF"));
    return write("LIST:CYCLES " + channel_and(ch, std::to_string(cycles)));
}

int drv_kvr_puma_t::set_list_steps(plib_ch_t ch, std::uint16_t)
{
    // The instrument takes the steps it is given after a clear; no count is sent.
    return write("LIST:CLEAR " + plib_ch_to_text(ch) + "\n");
}

int drv_kvr_puma_t::set_list(plib_ch_t ch, const drv_list_step_t& step)
{
    // Step indexes outside 1 to 50 return 1 without writing anything.
    if (step.step < 1 || step.step > 50) {
        return 1;
    }
    // Only voltage, current and width are sent. Step 3 at 5 V, 0.5 A and width 1 becomes LIST:SET
    // <channel>,3,5,0.5,1; the step's delay and slopes are not sent.
    return write("LIST:SET " + plib_ch_to_text(ch) + "," + std::to_string(step.step) + ","
        + drv_format_number(step.voltage) + "," + drv_format_number(step.current) + "," + drv_format_number(step.width)
        + "\n");
}

int drv_kvr_puma_t::control_list(plib_ch_t ch, int command)
{
    // Pausing turns this channel's LIST:WAIT on and resuming turns it off, so a paused list is one
    // left waiting. drv_control_list chooses between resuming and starting by asking get_list_run.
    return drv_control_list(
        *this, ch, command, [this, ch] { return write("LIST:WAIT " + channel_and(ch, "OFF")); },
        [this, ch] { return write("LIST:WAIT " + channel_and(ch, "ON")); });
}

int drv_kvr_puma_t::get_voltage_range(plib_ch_t ch, drv_range_t& range)
{
    range = ranges_of(ch).voltage;
    return 0;
}

int drv_kvr_puma_t::get_current_range(plib_ch_t ch, drv_range_t& range)
{
    range = ranges_of(ch).current;
    return 0;
}
