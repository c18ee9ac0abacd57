/*
 * Drives a single-channel Lynx instrument with SCPI text that always addresses CH1. Output, sense
 * and timer state are read from one hexadecimal status word, masked per flag. The list is carried
 * out by the instrument's timer, with drv_timer helpers clearing steps and handling run, pause and
 * stop. Settings the series lacks return NOT_OFFERED without sending anything. Voltage and current
 * ranges come from ranges_of, while the other ranges keep the base defaults.
 */
#include "drv/drv_kvr_lynx.h"

#include "drv/drv_text.h"
#include "drv/drv_timer_list.h"
#include "plib/plib_text.h"

namespace {

const std::string STATUS_QUERY = "SYSTEM:STATUS?\n";
// Bit 5, value 32, of the status word.
constexpr unsigned long FOUR_WIRE_BIT = 1UL << 5;

// The mask is (ch + 1) * 16: a channel of value 0 gives 16, which is bit 4.
unsigned long output_mask(plib_ch_t ch)
{
    return (static_cast<unsigned long>(ch) + 1) * 16;
}

// The mask is (ch + 1) * 64: a channel of value 0 gives 64, which is bit 6.
unsigned long timer_mask(plib_ch_t ch)
{
    return (static_cast<unsigned long>(ch) + 1) * 64;
}

} // namespace

bool drv_kvr_lynx_t::support_work_mode()
{
    return false;
}
bool drv_kvr_lynx_t::support_list_cycles()
{
    return false;
}
bool drv_kvr_lynx_t::support_aux_2()
{
    return false;
}
int drv_kvr_lynx_t::get_ads_version()
{
    return 1;
}
int drv_kvr_lynx_t::get_cfg_version()
{
    return 1;
}

std::vector<plib_ch_t> drv_kvr_lynx_t::get_channels()
{
    return {PLIB_CH_1};
}

// Any nonzero status, positive ones included, stops the loop and returns 1 instead of that status.
int drv_kvr_lynx_t::set_all_output(plib_switch_t sw)
{
    for (const plib_ch_t ch : get_channels()) {
        if (set_output(ch, sw) != 0) {
            return 1;
        }
    }
    return 0;
}

// One channel: every command addresses CH1, whatever the caller names.
int drv_kvr_lynx_t::set_output(plib_ch_t, plib_switch_t sw)
{
    return write("OUTPUT CH1," + plib_switch_to_text(sw) + "\n");
}

int drv_kvr_lynx_t::get_output(plib_ch_t ch, plib_switch_t& sw)
{
    unsigned long status = 0;
    // Output, sense and timer state each send their own status query, so reading all three costs
    // three round trips.
    if (query_hex(STATUS_QUERY, status) != 0) {
        return QUERY_FAILED;
    }
    // For example, a status of 0x10 with a mask of 16 gives ON, and 0x00 gives OFF.
    sw = (status & output_mask(ch)) != 0 ? PLIB_SWITCH_ON : PLIB_SWITCH_OFF;
    return 0;
}

int drv_kvr_lynx_t::set_voltage(plib_ch_t, double volts)
{
    return write("VOLTAGE " + drv_format_number(volts) + "\n");
}

int drv_kvr_lynx_t::set_current(plib_ch_t, double amperes)
{
    return write("CURRENT " + drv_format_number(amperes) + "\n");
}

int drv_kvr_lynx_t::get_voltage(plib_ch_t, double& volts)
{
    return query_double("VOLTAGE?\n", volts);
}

int drv_kvr_lynx_t::get_current(plib_ch_t, double& amperes)
{
    return query_double("CURRENT?\n", amperes);
}

int drv_kvr_lynx_t::measure(plib_ch_t, double& volts, double& amperes, double& watts)
{
    // Two queries with no delay, and power is computed as their product.
    return measure_by("MEASURE:VOLTAGE?\n", "MEASURE:CURRENT?\n", volts, amperes, watts);
}

// Nothing is sent; work mode is fixed on this series.
int drv_kvr_lynx_t::set_work_mode(plib_work_mode_t)
{
    return NOT_OFFERED;
}

int drv_kvr_lynx_t::get_work_mode(plib_work_mode_t& mode)
{
    // Answered without querying the instrument, since it has a single channel.
    mode = PLIB_WORK_MODE_INDEPENDENT;
    return 0;
}

int drv_kvr_lynx_t::set_sense(plib_ch_t, plib_sense_mode_t sense)
{
    return write("MODE:SET " + plib_sense_mode_to_text(sense) + "\n");
}

int drv_kvr_lynx_t::get_sense(plib_ch_t, plib_sense_mode_t& sense)
{
    unsigned long status = 0;
    if (query_hex(STATUS_QUERY, status) != 0) {
        return QUERY_FAILED;
    }
    // For example, a status of 0x20 gives 4W, and any status without bit 5 gives 2W.
    sense = (status & FOUR_WIRE_BIT) != 0 ? PLIB_SENSE_MODE_4W : PLIB_SENSE_MODE_2W;
    return 0;
}

int drv_kvr_lynx_t::set_priority_mode(plib_ch_t, plib_priority_t)
{
    return NOT_OFFERED;
}
int drv_kvr_lynx_t::get_priority_mode(plib_ch_t, plib_priority_t&)
{
    return NOT_OFFERED;
}
int drv_kvr_lynx_t::set_output_enable(plib_ch_t, plib_switch_t)
{
    return NOT_OFFERED;
}
int drv_kvr_lynx_t::set_list_enable(plib_ch_t, plib_switch_t)
{
    return NOT_OFFERED;
}
int drv_kvr_lynx_t::set_list_coupling(plib_ch_t, plib_switch_t)
{
    return NOT_OFFERED;
}
int drv_kvr_lynx_t::set_list_cycles(plib_ch_t, std::uint32_t)
{
    return NOT_OFFERED;
}

int drv_kvr_lynx_t::set_list_run(plib_ch_t, plib_switch_t sw)
{
    // Running the list is switching the CH1 timer on or off.
    return write("TIMER CH1," + plib_switch_to_text(sw) + "\n");
}

int drv_kvr_lynx_t::get_list_run(plib_ch_t ch, plib_switch_t& sw)
{
    unsigned long status = 0;
    if (query_hex(STATUS_QUERY, status) != 0) {
        return QUERY_FAILED;
    }
    sw = (status & timer_mask(ch)) != 0 ? PLIB_SWITCH_ON : PLIB_SWITCH_OFF;
    return 0;
}

int drv_kvr_lynx_t::set_list_steps(plib_ch_t ch, std::uint16_t steps)
{
    // The driver passes itself, so the helper sends its commands through this same session.
    return drv_timer_clear_steps(*this, ch, steps);
}

int drv_kvr_lynx_t::set_list(plib_ch_t, const drv_list_step_t& step)
{
    // A step outside 1 to DRV_TIMER_STEPS returns 1 before anything is sent.
    if (step.step < 1 || step.step > DRV_TIMER_STEPS) {
        return 1;
    }
    // For step 2 the command is "TIMER:SET CH1,2," followed by voltage, current and width in
    // drv_format_number form, then a newline.
    return write("TIMER:SET CH1," + std::to_string(step.step) + "," + drv_format_number(step.voltage) + ","
        + drv_format_number(step.current) + "," + drv_format_number(step.width) + "\n");
}

int drv_kvr_lynx_t::control_list(plib_ch_t ch, int command)
{
    // The command is one of DRV_LIST_RUN, DRV_LIST_PAUSE or DRV_LIST_STOP, handled by the shared
    // timer helper.
    return drv_timer_control(*this, ch, command);
}

int drv_kvr_lynx_t::get_voltage_range(plib_ch_t ch, drv_range_t& range)
{
    // The channel is passed on here, unlike in the commands above, and the lookup always returns
    // 0.
    range = ranges_of(ch).voltage;
    return 0;
}

int drv_kvr_lynx_t::get_current_range(plib_ch_t ch, drv_range_t& range)
{
    range = ranges_of(ch).current;
    return 0;
}
