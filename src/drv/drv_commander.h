/*
 * Declares two pseudo drivers on top of drv_kvr_base_t. drv_commander_t overrides every pure
 * virtual of the base and each capability query; the factory can build it from a remote_if_t* like
 * any series driver. drv_bootloader_t derives from it, so it keeps every no-op operation and
 * differs only in support_upgrade. measure_latest and the range getters are not overridden, so the
 * base versions apply to both.
 */
#pragma once
// Pseudo models: "commander", an instrument reached only through raw
// commands, and "bootloader", an instrument in its boot mode. They send
// nothing on their own: every operation succeeds untouched, and their
// capability answers hide every power-supply page.

#include "drv/drv_kvr_base.h"

class drv_commander_t : public drv_kvr_base_t {
public:
    using drv_kvr_base_t::drv_kvr_base_t;

    int get_cmd_interval() override;
    bool support_work_mode() override;
    bool is_power_supply() override;
    bool support_list() override;
    bool support_list_slope() override;
    bool support_list_cycles() override;
    // The base answers true here; the commander turns it off and the bootloader turns it back on.
    bool support_upgrade() override;
    bool support_cfg_upgrade() override;
    bool support_aux_1() override;
    bool support_aux_2() override;
    bool support_sense(plib_ch_t ch) override;
    bool support_priority(plib_ch_t ch) override;
    bool support_output_enable(plib_ch_t ch) override;
    bool support_list_enable(plib_ch_t ch) override;
    bool support_list_coupling(plib_ch_t ch) override;
    int get_ads_version() override;
    int get_cfg_version() override;
    // Overrides a pure virtual, so this class, unlike the base, can be instantiated.
    std::vector<plib_ch_t> get_channels() override;
    int set_all_output(plib_switch_t) override;
    int set_output(plib_ch_t, plib_switch_t) override;
    int get_output(plib_ch_t, plib_switch_t&) override;
    int set_voltage(plib_ch_t, double) override;
    int set_current(plib_ch_t, double) override;
    int get_voltage(plib_ch_t, double&) override;
    int get_current(plib_ch_t, double&) override;
    int measure(plib_ch_t, double&, double&, double&) override;
    int set_work_mode(plib_work_mode_t) override;
    int get_work_mode(plib_work_mode_t&) override;
    int set_sense(plib_ch_t, plib_sense_mode_t) override;
    int get_sense(plib_ch_t, plib_sense_mode_t&) override;
    int set_priority_mode(plib_ch_t, plib_priority_t) override;
    int get_priority_mode(plib_ch_t, plib_priority_t&) override;
    int set_output_enable(plib_ch_t, plib_switch_t) override;
    int set_list_enable(plib_ch_t, plib_switch_t) override;
    int set_list_coupling(plib_ch_t, plib_switch_t) override;
    int set_list_run(plib_ch_t, plib_switch_t) override;
    int get_list_run(plib_ch_t, plib_switch_t&) override;
    int set_list_cycles(plib_ch_t, std::uint32_t) override;
    int set_list_steps(plib_ch_t, std::uint16_t) override;
    int set_list(plib_ch_t, const drv_list_step_t&) override;
    int control_list(plib_ch_t, int) override;
};

// Deriving from the commander rather than the base keeps each operation a no-op that returns 0.
class drv_bootloader_t : public drv_commander_t {
public:
    using drv_commander_t::drv_commander_t;

    // Its only override; every other answer is the commander's.
    bool support_upgrade() override;
};
