#pragma once
// The driver interface every series implements. A driver turns operations
// into its series' SCPI text and sends it through the instrument's remote
// service, with the session its caller opened. Used from the GUI thread and
// from timer callbacks; the remote service serialises the calls on the wire.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "drv/drv_types.h"
#include "plib/plib_latest_data.h"
#include "plib/plib_types.h"
#include "remote/remote_main.h"

class drv_kvr_base_t {
public:
    explicit drv_kvr_base_t(remote_if_t* premote);
    drv_kvr_base_t(const drv_kvr_base_t&) = delete;
    drv_kvr_base_t& operator=(const drv_kvr_base_t&) = delete;

    // Each returns the VISA status of the remote call.
    int open(const std::string& name);
    int close();
    int write(const std::string& text);
    int read(std::string& reply);
    int query(const std::string& command, std::string& reply);
    void set_session(remote_session_t session);
    remote_session_t get_session() const;
    // Pause between consecutive commands: ms, or the series' command interval
    // when ms < 1; returns the time slept (0 or less: not slept).
    int sleep_ms(int ms);

    virtual ~drv_kvr_base_t();
    virtual int get_cmd_interval();
    virtual bool support_work_mode();
    virtual bool is_power_supply();
    virtual bool support_list();
    virtual bool support_list_slope();
    virtual bool support_list_cycles();
    virtual bool support_upgrade();
    virtual bool support_cfg_upgrade();
    virtual bool support_sense(plib_ch_t ch);
    virtual bool support_priority(plib_ch_t ch);
    virtual bool support_aux_1();
    virtual bool support_aux_2();
    virtual bool support_output_enable(plib_ch_t ch);
    virtual bool support_list_enable(plib_ch_t ch);
    virtual bool support_list_coupling(plib_ch_t ch);
    virtual int get_ads_version() = 0;
    virtual int get_cfg_version() = 0;
    virtual std::vector<plib_ch_t> get_channels() = 0;
    virtual int set_all_output(plib_switch_t sw) = 0;
    virtual int set_output(plib_ch_t ch, plib_switch_t sw) = 0;
    virtual int get_output(plib_ch_t ch, plib_switch_t& sw) = 0;
    virtual int set_voltage(plib_ch_t ch, double volts) = 0;
    virtual int set_current(plib_ch_t ch, double amperes) = 0;
    virtual int get_voltage(plib_ch_t ch, double& volts) = 0;
    virtual int get_current(plib_ch_t ch, double& amperes) = 0;
    virtual int measure(plib_ch_t ch, double& volts, double& amperes, double& watts) = 0;
    // Measures and stamps the reading; a failed measure leaves zeros.
    virtual int measure_latest(plib_ch_t ch, plib_latest_data_t& latest);
    virtual int set_work_mode(plib_work_mode_t mode) = 0;
    virtual int get_work_mode(plib_work_mode_t& mode) = 0;
    virtual int set_sense(plib_ch_t ch, plib_sense_mode_t sense) = 0;
    virtual int get_sense(plib_ch_t ch, plib_sense_mode_t& sense) = 0;
    virtual int set_priority_mode(plib_ch_t ch, plib_priority_t priority) = 0;
    virtual int get_priority_mode(plib_ch_t ch, plib_priority_t& priority) = 0;
    virtual int set_output_enable(plib_ch_t ch, plib_switch_t sw) = 0;
    virtual int set_list_enable(plib_ch_t ch, plib_switch_t sw) = 0;
    virtual int set_list_coupling(plib_ch_t ch, plib_switch_t sw) = 0;
    virtual int set_list_run(plib_ch_t ch, plib_switch_t sw) = 0;
    virtual int get_list_run(plib_ch_t ch, plib_switch_t& sw) = 0;
    virtual int set_list_cycles(plib_ch_t ch, std::uint32_t cycles) = 0;
    virtual int set_list_steps(plib_ch_t ch, std::uint16_t steps) = 0;
    virtual int set_list(plib_ch_t ch, const drv_list_step_t& step) = 0;
    // DRV_LIST_RUN, DRV_LIST_PAUSE or DRV_LIST_STOP.
    virtual int control_list(plib_ch_t ch, int command) = 0;
    virtual int get_list_step_range(plib_ch_t ch, drv_range_t& range);
    virtual int get_list_cycle_range(plib_ch_t ch, drv_range_t& range);
    virtual int get_list_time_range(plib_ch_t ch, drv_range_t& range);
    virtual int get_list_delay_range(plib_ch_t ch, drv_range_t& range);
    virtual int get_voltage_range(plib_ch_t ch, drv_range_t& range);
    virtual int get_current_range(plib_ch_t ch, drv_range_t& range);
    virtual int get_voltage_slope_range(plib_ch_t ch, drv_range_t& range);
    virtual int get_current_slope_range(plib_ch_t ch, drv_range_t& range);

protected:
    // Result of an operation a series does not offer: nothing is sent.
    static constexpr int NOT_OFFERED = 1;
    // Result of a get whose query failed or whose reply held no number.
    static constexpr int QUERY_FAILED = 1;

    int query_delayed(const std::string& command, std::string& reply, int delay_ms);
    // Queries and parses; QUERY_FAILED (value untouched) when either fails.
    int query_int(const std::string& command, int& value);
    int query_truncated(const std::string& command, int& value);
    int query_hex(const std::string& command, unsigned long& value);
    int query_double(const std::string& command, double& value, int delay_ms = 0);
    int query_text(const std::string& command, std::string& text); // without its last character
    // For measurements: the query's own status when it fails, QUERY_FAILED when
    // the reply holds no number.
    int query_measurement(const std::string& command, double& value, int delay_ms = 0);
    // Voltage, then current; power is their product. The status of the first
    // failing query, else 0.
    int measure_by(const std::string& volts_query, const std::string& amperes_query, double& volts, double& amperes,
        double& watts, int delay_ms = 0);

private:
    std::atomic<remote_session_t> m_session{0};
    remote_if_t* m_premote;
};
