/*
 * Declares a driver that replaces drv_kvr_base_t's operations with Lynx versions and inherits the
 * base constructors unchanged. ranges_of stays pure virtual, so the class is abstract. Each
 * concrete model derived from it must provide its own channel ranges table.
 */
#pragma once
// The Lynx command set: one channel, a status word for output, sense and timer,
// and the five-step timer of the Orca as its list.

#include "drv/drv_channel_ranges.h"
#include "drv/drv_kvr_base.h"

// Callers hold it as a drv_kvr_base_t. For a Lynx model, every virtual call to an operation listed
// below resolves to this class's version.
class drv_kvr_lynx_t : public drv_kvr_base_t {
public:
    using drv_kvr_base_t::drv_kvr_base_t;

    bool support_work_mode() override;
    bool support_list_cycles() override;
    bool support_aux_2() override;
    int get_ads_version() override;
    int get_cfg_version() override;
    std::vector<plib_ch_t> get_channels() override;
    int set_all_output(plib_switch_t sw) override;
    int set_output(plib_ch_t ch, plib_switch_t sw) override;
    int get_output(plib_ch_t ch, plib_switch_t& sw) override;
    int set_voltage(plib_ch_t ch, double volts) override;
    int set_current(plib_ch_t ch, double amperes) override;
    int get_voltage(plib_ch_t ch, double& volts) override;
    int get_current(plib_ch_t ch, double& amperes) override;
    int measure(plib_ch_t ch, double& volts, double& amperes, double& watts) override;
    int set_work_mode(plib_work_mode_t mode) override;
    int get_work_mode(plib_work_mode_t& mode) override;
    int set_sense(plib_ch_t ch, plib_sense_mode_t sense) override;
    int get_sense(plib_ch_t ch, plib_sense_mode_t& sense) override;
    int set_priority_mode(plib_ch_t ch, plib_priority_t priority) override;
    int get_priority_mode(plib_ch_t ch, plib_priority_t& priority) override;
    int set_output_enable(plib_ch_t ch, plib_switch_t sw) override;
    int set_list_enable(plib_ch_t ch, plib_switch_t sw) override;
    int set_list_coupling(plib_ch_t ch, plib_switch_t sw) override;
    int set_list_run(plib_ch_t ch, plib_switch_t sw) override;
    int get_list_run(plib_ch_t ch, plib_switch_t& sw) override;
    int set_list_cycles(plib_ch_t ch, std::uint32_t cycles) override;
    int set_list_steps(plib_ch_t ch, std::uint16_t steps) override;
    int set_list(plib_ch_t ch, const drv_list_step_t& step) override;
    int control_list(plib_ch_t ch, int command) override;
    int get_voltage_range(plib_ch_t ch, drv_range_t& range) override;
    int get_current_range(plib_ch_t ch, drv_range_t& range) override;

protected:
    // Asserts that the channel is one of the model's.
    virtual const drv_channel_ranges_t& ranges_of(plib_ch_t ch) = 0;
};
