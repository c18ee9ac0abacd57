/*
 * Most public methods are one-line forwards to a member, so their results and failure cases are
 * those of the remote, switch, Home, list, Wave or set-up file object. The list step methods are
 * where two members meet: each reads the channel's priority from the Home data and hands it to the
 * list data. The members are wired to one another at construction. That makes their declaration
 * order matter, and it makes the aggregate uncopyable.
 */
#pragma once
// Everything configured for one instrument, behind one object: its
// identification and connection, the Home, list and Wave data, the set-up
// file and the switch of its polling. The user interface reaches the
// instrument's data through it, on the user-interface thread.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cfg/cfg_acq_switch.h"
#include "cfg/cfg_data_home.h"
#include "cfg/cfg_data_list.h"
#include "cfg/cfg_data_wave.h"
#include "cfg/cfg_remote.h"
#include "cfg/cfg_setup_file.h"

// Only a pointer is held here, so the forward declaration is enough; cfg_main.cpp includes the
// full type.
class acq_main_t;

class cfg_main_t {
public:
    // Copied into m_software_version by the constructor; that member, not this constant, is what
    // get_software_version returns and what the set-up file object is given.
    static constexpr const char* SOFTWARE_VERSION = "V1.0.3R1";

    // None is owned; all must outlive the aggregate. model is the code the
    // user expects at the resource, e.g. "Orca-B".
    cfg_main_t(acq_main_t* pacq, drv_if_t* pdriver, remote_if_t* premote, const std::string& model);
    // Disconnects first, so nothing is left switched on behind a closed page.
    ~cfg_main_t();
    // Copying is removed because members are built with this and with addresses of sibling
    // members, so a copy would keep pointing into the original object.
    cfg_main_t(const cfg_main_t&) = delete;
    cfg_main_t& operator=(const cfg_main_t&) = delete;

    // Identification and connection.
    int connect(plib_switch_t sw) { return m_remote_cfg.connect(sw); }
    void list_resources(std::vector<std::string>& resources) { m_remote_cfg.list_resources(resources); }
    void list_resources_and_rearm(std::vector<std::string>& resources) { m_remote_cfg.list_resources_and_rearm(resources); }
    bool add_resource(const std::string& resource) { return m_remote_cfg.add_resource(resource); }
    bool remove_resource(const std::string& resource) { return m_remote_cfg.remove_resource(resource); }
    void set_resource(const std::string& resource) { m_remote_cfg.set_resource(resource); }
    void get_identity(cfg_device_identity_t& identity) const { m_remote_cfg.get_identity(identity); }
    std::string get_manufacturer() const { return m_remote_cfg.get_manufacturer(); }
    std::string get_identity_model() const { return m_remote_cfg.get_identity_model(); }
    std::string get_serial_number() const { return m_remote_cfg.get_serial_number(); }
    std::string get_version() const { return m_remote_cfg.get_version(); }
    std::string get_model() const { return m_remote_cfg.get_model(); }
    void set_model(const std::string& model) { m_remote_cfg.set_model(model); }
    cfg_resource_snapshot_t get_resource_snapshot() const { return m_remote_cfg.get_resource_snapshot(); }
    // "IDN-HLVN-PRI?" on the open session; empty when it failed.
    std::string query_private_model() { return m_remote_cfg.query_private_model(); }

    // Polling.
    void acq_on() { m_acq_switch.on(); }
    void acq_off() { m_acq_switch.off(); }
    std::int32_t acq_state() const { return m_acq_switch.state(); }

    // Home settings.
    cfg_data_home_t& home() { return m_home; }
    plib_work_mode_t get_work_mode() const { return m_home.get_work_mode(); }
    bool set_work_mode(plib_work_mode_t mode) { return m_home.set_work_mode(mode); }
    plib_switch_t get_all_outputs() const { return m_home.get_all_outputs(); }
    bool set_all_outputs(plib_switch_t sw) { return m_home.set_all_outputs(sw); }
    bool any_output_on() { return m_home.any_output_on(); }
    bool all_outputs_on() { return m_home.all_outputs_on(); }
    plib_switch_t get_output(plib_ch_t ch) { return m_home.get_output(ch); }
    bool set_output(plib_ch_t ch, plib_switch_t sw) { return m_home.set_output(ch, sw); }
    double get_voltage(plib_ch_t ch) { return m_home.get_voltage(ch); }
    bool set_voltage(plib_ch_t ch, double volts, bool send) { return m_home.set_voltage(ch, volts, send); }
    double get_current(plib_ch_t ch) { return m_home.get_current(ch); }
    bool set_current(plib_ch_t ch, double amperes, bool send) { return m_home.set_current(ch, amperes, send); }
    plib_sense_mode_t get_sense(plib_ch_t ch) { return m_home.get_sense(ch); }
    bool set_sense(plib_ch_t ch, plib_sense_mode_t sense) { return m_home.set_sense(ch, sense); }
    plib_priority_t get_priority(plib_ch_t ch) { return m_home.get_priority(ch); }
    bool set_priority(plib_ch_t ch, plib_priority_t priority) { return m_home.set_priority(ch, priority); }
    std::int32_t get_output_enable(plib_ch_t ch) { return m_home.get_output_enable(ch); }
    bool set_output_enable(plib_ch_t ch, std::int32_t on) { return m_home.set_output_enable(ch, on); }
    std::int32_t get_list_enable(plib_ch_t ch) { return m_home.get_list_enable(ch); }
    bool set_list_enable(plib_ch_t ch, std::int32_t on) { return m_home.set_list_enable(ch, on); }
    std::int32_t get_list_coupling(plib_ch_t ch) { return m_home.get_list_coupling(ch); }
    bool set_list_coupling(plib_ch_t ch, std::int32_t on) { return m_home.set_list_coupling(ch, on); }
    cfg_home_snapshot_t home_snapshot() const { return m_home.snapshot(); }

    // Lists. The steps carry the slopes kept under the channel's Home priority.
    cfg_data_list_t& list() { return m_list; }
    // The priority is read from Home at each call rather than stored, so set and get both pass
    // whatever Home holds for the channel at that moment.
    bool set_list_steps(plib_ch_t ch, const cfg_list_steps_t& steps)
    {
        return m_list.set_steps(ch, steps, m_home.get_priority(ch));
    }
    bool get_list_steps(plib_ch_t ch, cfg_list_steps_t& steps)
    {
        return m_list.get_steps(ch, m_home.get_priority(ch), steps);
    }
    std::int32_t get_use_on_pc(plib_ch_t ch) { return m_list.get_use_on_pc(ch); }
    void set_use_on_pc(plib_ch_t ch, std::int32_t on_pc) { m_list.set_use_on_pc(ch, on_pc); }
    // Separate from set_list_steps and get_list_steps: these forward the step count as a plain
    // number to the list object's other overloads.
    std::uint32_t get_steps(plib_ch_t ch) { return m_list.get_steps(ch); }
    void set_steps(plib_ch_t ch, std::uint32_t steps) { m_list.set_steps(ch, steps); }
    std::uint32_t get_cycles(plib_ch_t ch) { return m_list.get_cycles(ch); }
    void set_cycles(plib_ch_t ch, std::uint32_t cycles) { m_list.set_cycles(ch, cycles); }
    std::int32_t get_run_state(plib_ch_t ch) { return m_list.get_run_state(ch); }
    void set_run_state(plib_ch_t ch, std::int32_t state) { m_list.set_run_state(ch, state); }
    void set_list_change_callback(cfg_data_list_t::change_callback_t callback)
    {
        m_list.set_change_callback(std::move(callback));
    }
    bool download_list(plib_ch_t ch, const cfg_list_steps_t& steps) { return m_list.download(ch, steps); }
    bool apply_list_run_state(plib_ch_t ch) { return m_list.apply_run_state(ch); }
    bool toggle_list_pause(plib_ch_t ch) { return m_list.toggle_pause(ch); }
    bool toggle_list_start_stop(plib_ch_t ch, const cfg_list_steps_t& steps)
    {
        return m_list.toggle_start_stop(ch, steps);
    }
    bool export_list_csv(const std::string& path, const std::map<plib_ch_t, cfg_list_steps_t>& lists)
    {
        return m_list.export_csv(path, lists);
    }
    bool import_list_csv(const std::string& path, std::map<plib_ch_t, cfg_list_steps_t>& lists)
    {
        return m_list.import_csv(path, lists);
    }

    // Wave settings, recording and loaded record files.
    cfg_data_wave_t& wave() { return m_wave; }

    std::string get_software_version() const { return m_software_version; }

    // Set-up files.
    bool create_setup_file(const std::string& path) const { return m_setup_file.create_file(path); }
    bool append_to_setup_file(const std::string& path) const { return m_setup_file.append_device(path); }
    // The node is handed on unchanged to the set-up file object, which reaches the parts through
    // the pointers it was given at construction.
    void restore_from_setup(const pugi::xml_node& cfg_data) const { m_setup_file.restore_device(cfg_data); }

private:
    // Stored as given; the members are built from the constructor's parameters, not from these
    // fields.
    acq_main_t* m_pacq;
    drv_if_t* m_pdriver;
    remote_if_t* m_premote;
    // Members are built in this declaration order, not in the order of the constructor's list.
    // m_home must come before m_list, and m_remote_cfg, m_home, m_list and m_wave before
    // m_setup_file, since the later ones receive their addresses.
    cfg_remote_t m_remote_cfg;
    cfg_acq_switch_t m_acq_switch;
    cfg_data_home_t m_home;
    cfg_data_list_t m_list;
    cfg_data_wave_t m_wave;
    // Declared before m_setup_file so it already holds SOFTWARE_VERSION when m_setup_file is
    // constructed with it.
    std::string m_software_version;
    cfg_setup_file_t m_setup_file;
};
