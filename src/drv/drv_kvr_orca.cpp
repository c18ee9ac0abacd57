/*
 * Drives the two-channel Orca series, where each command names its channel and output and tracking
 * state are read back from one hexadecimal status word. get_output and get_work_mode both go
 * through get_status, so each reading costs one SYSTEM:STATUS? round trip. Sense, priority,
 * enable, coupling and cycle operations return NOT_OFFERED, as do this class's timer operations.
 * set_list_steps defers to the shared timer helper.
 */
#include "drv/drv_kvr_orca.h"

#include "drv/drv_text.h"
#include "drv/drv_timer_list.h"
#include "plib/plib_text.h"

namespace {

// Status-word bit for a channel's output, (ch + 1) * 16. A channel whose enum value is 0 tests 16
// (bit 4), and one whose value is 1 tests 32 (bit 5).
unsigned long output_mask(plib_ch_t ch)
{
    return (static_cast<unsigned long>(ch) + 1) * 16;
}

} // namespace

bool drv_kvr_orca_t::support_list_cycles()
{
    return false;
}
bool drv_kvr_orca_t::support_sense(plib_ch_t)
{
    return false;
}
bool drv_kvr_orca_t::support_aux_2()
{
    return false;
}
int drv_kvr_orca_t::get_ads_version()
{
    return 1;
}
int drv_kvr_orca_t::get_cfg_version()
{
    return 1;
}

std::vector<plib_ch_t> drv_kvr_orca_t::get_channels()
{
    return {PLIB_CH_1, PLIB_CH_2};
}

int drv_kvr_orca_t::get_status(unsigned long& status)
{
    return query_hex("SYSTEM:STATUS?\n", status);
}

// Switches CH1 and then CH2 one at a time, pausing SET_ALL_OUTPUT_PAUSE_MS after each, the last
// included. The first failure stops the loop and returns 1 rather than the write's own code, so
// CH1 stays switched if only CH2 fails.
int drv_kvr_orca_t::set_all_output(plib_switch_t sw)
{
    for (const plib_ch_t ch : {PLIB_CH_1, PLIB_CH_2}) {
        if (set_output(ch, sw) != 0) {
            return 1;
        }
        sleep_ms(SET_ALL_OUTPUT_PAUSE_MS);
    }
    return 0;
}

int drv_kvr_orca_t::set_output(plib_ch_t ch, plib_switch_t sw)
{
    return write("OUTPUT " + plib_ch_to_text(ch) + "," + plib_switch_to_text(sw) + "\n");
}

int drv_kvr_orca_t::get_output(plib_ch_t ch, plib_switch_t& sw)
{
    unsigned long status = 0;
    if (get_status(status) != 0) {
        return QUERY_FAILED;
    }
    // Any set bit under the mask counts as on; the other bits of the status word are ignored here.
    sw = (status & output_mask(ch)) != 0 ? PLIB_SWITCH_ON : PLIB_SWITCH_OFF;
    return 0;
}

int drv_kvr_orca_t::set_voltage(plib_ch_t ch, double volts)
{
    return write(plib_ch_to_text(ch) + ":VOLTAGE " + drv_format_number(volts) + "\n");
}

int drv_kvr_orca_t::set_current(plib_ch_t ch, double amperes)
{
    return write(plib_ch_to_text(ch) + ":CURRENT " + drv_format_number(amperes) + "\n");
}

int drv_kvr_orca_t::get_voltage(plib_ch_t ch, double& volts)
{
    return query_double(plib_ch_to_text(ch) + ":VOLTAGE?\n", volts);
}

int drv_kvr_orca_t::get_current(plib_ch_t ch, double& amperes)
{
    return query_double(plib_ch_to_text(ch) + ":CURRENT?\n", amperes);
}

int drv_kvr_orca_t::measure(plib_ch_t ch, double& volts, double& amperes, double& watts)
{
    // Orca-A needs its command interval between a command and its answer.
    const std::string channel = plib_ch_to_text(ch);
    return measure_by("MEASURE:VOLTAGE? " + channel + "\n", "MEASURE:CURRENT? " + channel + "\n", volts, amperes, watts,
        get_cmd_interval());
}

int drv_kvr_orca_t::set_work_mode(plib_work_mode_t mode)
{
    // The mode goes out as its numeric enum value, not as a text token.
    return write("OUTPUT:TRACK " + std::to_string(static_cast<int>(mode)) + "\n");
}

int drv_kvr_orca_t::get_work_mode(plib_work_mode_t& mode)
{
    unsigned long status = 0;
    if (get_status(status) != 0) {
        return QUERY_FAILED;
    }
    // Tracking sits in bits 2 and 3 of the status word. Status 0x08 gives (8 >> 2) & 3 = 2,
    // parallel, and 0x0C gives 3, series; a value of 0 or 1 falls through to independent.
    switch ((status >> 2) & 3) {
    case 2:
        mode = PLIB_WORK_MODE_PARALLEL;
        break;
    case 3:
        mode = PLIB_WORK_MODE_SERIES;
        break;
    default:
        mode = PLIB_WORK_MODE_INDEPENDENT;
    }
    return 0;
}

int drv_kvr_orca_t::get_sense(plib_ch_t, plib_sense_mode_t& sense)
{
    // Always two-wire, in line with support_sense returning false; no query is sent.
    sense = PLIB_SENSE_MODE_2W;
    return 0;
}

int drv_kvr_orca_t::set_sense(plib_ch_t, plib_sense_mode_t)
{
    return NOT_OFFERED;
}
int drv_kvr_orca_t::set_priority_mode(plib_ch_t, plib_priority_t)
{
    return NOT_OFFERED;
}
int drv_kvr_orca_t::get_priority_mode(plib_ch_t, plib_priority_t&)
{
    return NOT_OFFERED;
}
int drv_kvr_orca_t::set_output_enable(plib_ch_t, plib_switch_t)
{
    return NOT_OFFERED;
}
int drv_kvr_orca_t::set_list_enable(plib_ch_t, plib_switch_t)
{
    return NOT_OFFERED;
}
int drv_kvr_orca_t::set_list_coupling(plib_ch_t, plib_switch_t)
{
    return NOT_OFFERED;
}
int drv_kvr_orca_t::set_list_cycles(plib_ch_t, std::uint32_t)
{
    return NOT_OFFERED;
}

// The timer operations: Orca-B offers them, Orca-A does not.
int drv_kvr_orca_t::set_list_run(plib_ch_t, plib_switch_t)
{
    return NOT_OFFERED;
}
int drv_kvr_orca_t::get_list_run(plib_ch_t, plib_switch_t&)
{
    return NOT_OFFERED;
}
int drv_kvr_orca_t::set_list(plib_ch_t, const drv_list_step_t&)
{
    return NOT_OFFERED;
}
int drv_kvr_orca_t::control_list(plib_ch_t, int)
{
    return NOT_OFFERED;
}

int drv_kvr_orca_t::set_list_steps(plib_ch_t ch, std::uint16_t steps)
{
    // On Orca-A set_list is not offered, so this fails as it should.
    return drv_timer_clear_steps(*this, ch, steps);
}

int drv_kvr_orca_t::get_voltage_range(plib_ch_t ch, drv_range_t& range)
{
    // The result is always 0; the range is copied out of the table that ranges_of returns for the
    // channel.
    range = ranges_of(ch).voltage;
    return 0;
}

int drv_kvr_orca_t::get_current_range(plib_ch_t ch, drv_range_t& range)
{
    range = ranges_of(ch).current;
    return 0;
}
