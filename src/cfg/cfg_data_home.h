#pragma once
// The settings of the Home panel, per channel and for the whole instrument.
// Every setter stores the value first and then sends it through the driver,
// so a failed send leaves the new value here. Nothing is read back from the
// instrument. Used on the user-interface thread only; takes no lock.

#include <cstdint>
#include <map>

#include "drv/drv_if.h"
#include "plib/plib_types.h"

class cfg_main_t;

struct cfg_home_channel_t {
    plib_ch_t channel = PLIB_CH_1;
    plib_switch_t output = PLIB_SWITCH_OFF;
    plib_sense_mode_t sense = PLIB_SENSE_MODE_2W;
    double voltage = 0;
    double current = 0;
    std::int32_t output_enable = 0;
    std::int32_t list_enable = 0;
    std::int32_t list_coupling = 0;
    plib_priority_t priority = PLIB_PRIORITY_CV;
};

struct cfg_home_snapshot_t {
    plib_work_mode_t work_mode = PLIB_WORK_MODE_INDEPENDENT;
    plib_switch_t all_outputs = PLIB_SWITCH_OFF;
    std::map<plib_ch_t, cfg_home_channel_t> channels;
};

class cfg_data_home_t {
public:
    cfg_data_home_t(cfg_main_t* powner, drv_if_t* pdriver);

    plib_work_mode_t get_work_mode() const { return m_work_mode; }
    bool set_work_mode(plib_work_mode_t mode);

    plib_switch_t get_all_outputs() const { return m_all_outputs; }
    // Stores every channel's switch, then sends the one all-outputs command.
    bool set_all_outputs(plib_switch_t sw);
    // Over the driver's channels: some on (false for none) / none off (true for none).
    bool any_output_on();
    bool all_outputs_on();

    plib_switch_t get_output(plib_ch_t ch);
    bool set_output(plib_ch_t ch, plib_switch_t sw);
    double get_voltage(plib_ch_t ch);
    // Sends only when send is set; stored either way.
    bool set_voltage(plib_ch_t ch, double volts, bool send);
    double get_current(plib_ch_t ch);
    bool set_current(plib_ch_t ch, double amperes, bool send);
    plib_sense_mode_t get_sense(plib_ch_t ch);
    bool set_sense(plib_ch_t ch, plib_sense_mode_t sense);
    plib_priority_t get_priority(plib_ch_t ch);
    bool set_priority(plib_ch_t ch, plib_priority_t priority);
    std::int32_t get_output_enable(plib_ch_t ch);
    bool set_output_enable(plib_ch_t ch, std::int32_t enabled);
    std::int32_t get_list_enable(plib_ch_t ch);
    bool set_list_enable(plib_ch_t ch, std::int32_t enabled);
    std::int32_t get_list_coupling(plib_ch_t ch);
    bool set_list_coupling(plib_ch_t ch, std::int32_t coupled);

    cfg_home_snapshot_t snapshot() const;
    // Replaces the whole cache at once; nothing is sent.
    void restore(const cfg_home_snapshot_t& snapshot);

    // The work mode a new device of this model starts with.
    static plib_work_mode_t default_work_mode(const std::string& model);

private:
    cfg_home_channel_t& channel(plib_ch_t ch);
    void update_all_outputs();

    cfg_main_t* m_powner;
    drv_if_t* m_pdriver;
    plib_work_mode_t m_work_mode;
    plib_switch_t m_all_outputs = PLIB_SWITCH_OFF;
    std::map<plib_ch_t, cfg_home_channel_t> m_channels;
};
