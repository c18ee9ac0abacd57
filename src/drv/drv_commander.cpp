/*
 * Implements the commander pseudo model. Each capability query returns a fixed answer. Each
 * instrument operation returns 0 without sending anything or writing its out-parameters. The raw
 * session calls (open, write, read, query) are non-virtual base methods, so they still reach the
 * remote service. The list and value range getters are not overridden, so the base defaults answer
 * them. drv_bootloader_t changes only the upgrade answer.
 */
#include "drv/drv_commander.h"

// An interval of 0 means sleep_ms with ms < 1 returns 0 at once and never sleeps.
int drv_commander_t::get_cmd_interval()
{
    return 0;
}
bool drv_commander_t::support_work_mode()
{
    return false;
}
bool drv_commander_t::is_power_supply()
{
    return false;
}
bool drv_commander_t::support_list()
{
    return false;
}
bool drv_commander_t::support_list_slope()
{
    return false;
}
bool drv_commander_t::support_list_cycles()
{
    return false;
}
bool drv_commander_t::support_upgrade()
{
    return false;
}
bool drv_commander_t::support_cfg_upgrade()
{
    return false;
}
bool drv_commander_t::support_aux_1()
{
    return false;
}
bool drv_commander_t::support_aux_2()
{
    return false;
}
bool drv_commander_t::support_sense(plib_ch_t)
{
    return false;
}
bool drv_commander_t::support_priority(plib_ch_t)
{
    return false;
}
bool drv_commander_t::support_output_enable(plib_ch_t)
{
    return false;
}
bool drv_commander_t::support_list_enable(plib_ch_t)
{
    return false;
}
bool drv_commander_t::support_list_coupling(plib_ch_t)
{
    return false;
}
// Both versions are 1, and nothing is queried from the instrument to get them.
int drv_commander_t::get_ads_version()
{
    return 1;
}
int drv_commander_t::get_cfg_version()
{
    return 1;
}
// An empty list, so any caller that loops over get_channels does nothing for this model.
std::vector<plib_ch_t> drv_commander_t::get_channels()
{
    return {};
}

// Nothing is sent and nothing is changed.
int drv_commander_t::set_all_output(plib_switch_t)
{
    return 0;
}
int drv_commander_t::set_output(plib_ch_t, plib_switch_t)
{
    return 0;
}
// The out-parameter keeps whatever the caller put in it, so callers must initialise it before
// reading it.
int drv_commander_t::get_output(plib_ch_t, plib_switch_t&)
{
    return 0;
}
int drv_commander_t::set_voltage(plib_ch_t, double)
{
    return 0;
}
int drv_commander_t::set_current(plib_ch_t, double)
{
    return 0;
}
int drv_commander_t::get_voltage(plib_ch_t, double&)
{
    return 0;
}
int drv_commander_t::get_current(plib_ch_t, double&)
{
    return 0;
}
// Returns 0 with the readings untouched. Through the base measure_latest this gives a reading of 0
// V, 0 A and 0 W with a fresh time stamp.
int drv_commander_t::measure(plib_ch_t, double&, double&, double&)
{
    return 0;
}
int drv_commander_t::set_work_mode(plib_work_mode_t)
{
    return 0;
}
int drv_commander_t::get_work_mode(plib_work_mode_t&)
{
    return 0;
}
int drv_commander_t::set_sense(plib_ch_t, plib_sense_mode_t)
{
    return 0;
}
int drv_commander_t::get_sense(plib_ch_t, plib_sense_mode_t&)
{
    return 0;
}
int drv_commander_t::set_priority_mode(plib_ch_t, plib_priority_t)
{
    return 0;
}
int drv_commander_t::get_priority_mode(plib_ch_t, plib_priority_t&)
{
    return 0;
}
int drv_commander_t::set_output_enable(plib_ch_t, plib_switch_t)
{
    return 0;
}
int drv_commander_t::set_list_enable(plib_ch_t, plib_switch_t)
{
    return 0;
}
int drv_commander_t::set_list_coupling(plib_ch_t, plib_switch_t)
{
    return 0;
}
int drv_commander_t::set_list_run(plib_ch_t, plib_switch_t)
{
    return 0;
}
int drv_commander_t::get_list_run(plib_ch_t, plib_switch_t&)
{
    return 0;
}
int drv_commander_t::set_list_cycles(plib_ch_t, std::uint32_t)
{
    return 0;
}
int drv_commander_t::set_list_steps(plib_ch_t, std::uint16_t)
{
    return 0;
}
int drv_commander_t::set_list(plib_ch_t, const drv_list_step_t&)
{
    return 0;
}
int drv_commander_t::control_list(plib_ch_t, int)
{
    return 0;
}

// The only difference from the commander: an instrument in boot mode offers upgrade but still
// reports is_power_supply false.
bool drv_bootloader_t::support_upgrade()
{
    return true;
}
