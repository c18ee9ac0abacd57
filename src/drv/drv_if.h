/*
 * Forwards calls through one owned driver pointer, so every behaviour depends on the driver the
 * factory chose for the code. The only state of its own is the model code, which is returned
 * unchanged. Declaring the destructor and deleting the copy operations leaves the facade neither
 * copyable nor movable. A session comes either from open or from set_session, and every later call
 * in the driver uses it.
 */
#pragma once
// The driver facade the rest of the program holds: built from the
// instrument's remote service and its model code, it owns the model's driver
// and forwards every operation to it.

#include <memory>
#include <string>
#include <vector>

#include "drv/drv_kvr_base.h"

// Each member is a single virtual call on m_pkvr_base, so it returns the driver's status or answer
// unchanged.
class drv_if_t {
public:
    // The code must be in the model table; any other ends the program.
    drv_if_t(remote_if_t* premote, const std::string& model);
    ~drv_if_t();
    // The class owns a unique driver and its session state, so copying is forbidden; with a
    // user-declared destructor, no move operations are generated either.
    drv_if_t(const drv_if_t&) = delete;
    drv_if_t& operator=(const drv_if_t&) = delete;

    // The code is returned as given to the constructor: "Lynx-A-V" stays "Lynx-A-V" even though it
    // shares the Lynx-A driver.
    const std::string& get_model() const { return m_model; }

    // The driver stores the session the remote service hands back even when open fails.
    int open(const std::string& name) { return m_pkvr_base->open(name); }
    int close() { return m_pkvr_base->close(); }
    int write(const std::string& text) { return m_pkvr_base->write(text); }
    int read(std::string& reply) { return m_pkvr_base->read(reply); }
    int query(const std::string& command, std::string& reply) { return m_pkvr_base->query(command, reply); }
    // Replaces the session used by every later call; the driver holds it in an atomic, so another
    // thread can set it while calls are running.
    void set_session(remote_session_t session) { m_pkvr_base->set_session(session); }
    remote_session_t get_session() const { return m_pkvr_base->get_session(); }
    // With ms < 1 the model's command interval is used. For the commander that interval is 0, so
    // nothing sleeps and 0 comes back.
    int sleep_ms(int ms) { return m_pkvr_base->sleep_ms(ms); }

    // The capability answers below come from the driver's overrides or the base defaults. The
    // commander answers false to most, which hides power-supply pages.
    int get_cmd_interval() { return m_pkvr_base->get_cmd_interval(); }
    bool support_work_mode() { return m_pkvr_base->support_work_mode(); }
    bool is_power_supply() { return m_pkvr_base->is_power_supply(); }
    bool support_list() { return m_pkvr_base->support_list(); }
    bool support_list_slope() { return m_pkvr_base->support_list_slope(); }
    bool support_list_cycles() { return m_pkvr_base->support_list_cycles(); }
    bool support_upgrade() { return m_pkvr_base->support_upgrade(); }
    bool support_cfg_upgrade() { return m_pkvr_base->support_cfg_upgrade(); }
    bool support_sense(plib_ch_t ch) { return m_pkvr_base->support_sense(ch); }
    bool support_priority(plib_ch_t ch) { return m_pkvr_base->support_priority(ch); }
    bool support_aux_1() { return m_pkvr_base->support_aux_1(); }
    bool support_aux_2() { return m_pkvr_base->support_aux_2(); }
    bool support_output_enable(plib_ch_t ch) { return m_pkvr_base->support_output_enable(ch); }
    bool support_list_enable(plib_ch_t ch) { return m_pkvr_base->support_list_enable(ch); }
    bool support_list_coupling(plib_ch_t ch) { return m_pkvr_base->support_list_coupling(ch); }
    int get_ads_version() { return m_pkvr_base->get_ads_version(); }
    int get_cfg_version() { return m_pkvr_base->get_cfg_version(); }
    // The Lynx driver returns only PLIB_CH_1, and the commander returns an empty list.
    std::vector<plib_ch_t> get_channels() { return m_pkvr_base->get_channels(); }
    int set_all_output(plib_switch_t sw) { return m_pkvr_base->set_all_output(sw); }
    int set_output(plib_ch_t ch, plib_switch_t sw) { return m_pkvr_base->set_output(ch, sw); }
    int get_output(plib_ch_t ch, plib_switch_t& sw) { return m_pkvr_base->get_output(ch, sw); }
    int set_voltage(plib_ch_t ch, double volts) { return m_pkvr_base->set_voltage(ch, volts); }
    int set_current(plib_ch_t ch, double amperes) { return m_pkvr_base->set_current(ch, amperes); }
    int get_voltage(plib_ch_t ch, double& volts) { return m_pkvr_base->get_voltage(ch, volts); }
    int get_current(plib_ch_t ch, double& amperes) { return m_pkvr_base->get_current(ch, amperes); }
    // Drivers built on measure_by fill watts as volts times amperes rather than querying power.
    int measure(plib_ch_t ch, double& volts, double& amperes, double& watts)
    {
        return m_pkvr_base->measure(ch, volts, amperes, watts);
    }
    // The base version stamps the reading with milliseconds since the epoch, cut to 32 bits.
    int measure_latest(plib_ch_t ch, plib_latest_data_t& latest) { return m_pkvr_base->measure_latest(ch, latest); }
    int set_work_mode(plib_work_mode_t mode) { return m_pkvr_base->set_work_mode(mode); }
    int get_work_mode(plib_work_mode_t& mode) { return m_pkvr_base->get_work_mode(mode); }
    int set_sense(plib_ch_t ch, plib_sense_mode_t sense) { return m_pkvr_base->set_sense(ch, sense); }
    int get_sense(plib_ch_t ch, plib_sense_mode_t& sense) { return m_pkvr_base->get_sense(ch, sense); }
    int set_priority_mode(plib_ch_t ch, plib_priority_t priority)
    {
        return m_pkvr_base->set_priority_mode(ch, priority);
    }
    int get_priority_mode(plib_ch_t ch, plib_priority_t& priority)
    {
        return m_pkvr_base->get_priority_mode(ch, priority);
    }
    int set_output_enable(plib_ch_t ch, plib_switch_t sw) { return m_pkvr_base->set_output_enable(ch, sw); }
    int set_list_enable(plib_ch_t ch, plib_switch_t sw) { return m_pkvr_base->set_list_enable(ch, sw); }
    int set_list_coupling(plib_ch_t ch, plib_switch_t sw) { return m_pkvr_base->set_list_coupling(ch, sw); }
    int set_list_run(plib_ch_t ch, plib_switch_t sw) { return m_pkvr_base->set_list_run(ch, sw); }
    int get_list_run(plib_ch_t ch, plib_switch_t& sw) { return m_pkvr_base->get_list_run(ch, sw); }
    int set_list_cycles(plib_ch_t ch, std::uint32_t cycles) { return m_pkvr_base->set_list_cycles(ch, cycles); }
    int set_list_steps(plib_ch_t ch, std::uint16_t steps) { return m_pkvr_base->set_list_steps(ch, steps); }
    int set_list(plib_ch_t ch, const drv_list_step_t& step) { return m_pkvr_base->set_list(ch, step); }
    int control_list(plib_ch_t ch, int command) { return m_pkvr_base->control_list(ch, command); }
    // Unless a driver overrides them, these getters return the base's fixed ranges for every
    // channel and return 0.
    int get_list_step_range(plib_ch_t ch, drv_range_t& range) { return m_pkvr_base->get_list_step_range(ch, range); }
    int get_list_cycle_range(plib_ch_t ch, drv_range_t& range) { return m_pkvr_base->get_list_cycle_range(ch, range); }
    int get_list_time_range(plib_ch_t ch, drv_range_t& range) { return m_pkvr_base->get_list_time_range(ch, range); }
    int get_list_delay_range(plib_ch_t ch, drv_range_t& range) { return m_pkvr_base->get_list_delay_range(ch, range); }
    int get_voltage_range(plib_ch_t ch, drv_range_t& range) { return m_pkvr_base->get_voltage_range(ch, range); }
    int get_current_range(plib_ch_t ch, drv_range_t& range) { return m_pkvr_base->get_current_range(ch, range); }
    int get_voltage_slope_range(plib_ch_t ch, drv_range_t& range)
    {
        return m_pkvr_base->get_voltage_slope_range(ch, range);
    }
    int get_current_slope_range(plib_ch_t ch, drv_range_t& range)
    {
        return m_pkvr_base->get_current_slope_range(ch, range);
    }

private:
    // Kept only so get_model can answer; drivers are not told their code.
    std::string m_model;
    // Set once in the constructor and never reassigned, so every forward dereferences the same
    // driver.
    std::unique_ptr<drv_kvr_base_t> m_pkvr_base;
};

// The driver the factory builds for a model code; empty for codes it does not know.
std::unique_ptr<drv_kvr_base_t> drv_create_driver(remote_if_t* premote, const std::string& model);
