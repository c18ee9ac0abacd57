#pragma once
// The Wave panel's settings of one instrument, forwarded to its acquisition
// as record parameters, and the record files loaded for display beside the
// live data. Used on the user-interface thread only; the acquisition object
// is reached through its messages.

#include <cstdint>
#include <map>
#include <ostream>
#include <string>

#include "cfg/cfg_record_file_reader.h"
#include "cfg/cfg_remote.h"
#include "cfg/cfg_wave_settings.h"
#include "plib/plib_acq_msgs.h"

class acq_main_t;

class cfg_data_wave_t {
public:
    // Results of load_file besides a positive identifier.
    static constexpr std::int32_t LOAD_NOT_A_RECORD = -1;
    static constexpr std::int32_t LOAD_NOTHING_READ = 0;

    // pacq may be null (nothing is forwarded then); it must outlive this
    // object. Resets the record settings and sends each of them.
    explicit cfg_data_wave_t(acq_main_t* pacq);
    cfg_data_wave_t(const cfg_data_wave_t&) = delete;
    cfg_data_wave_t& operator=(const cfg_data_wave_t&) = delete;

    // Traces, by channel index 0-3; another index reads 0 and sets nothing.
    std::uint8_t get_volt_visible(int index) const;
    bool set_volt_visible(int index, std::uint8_t visible);
    std::uint32_t get_volt_color(int index) const;
    bool set_volt_color(int index, std::uint32_t argb);
    std::uint8_t get_curr_visible(int index) const;
    bool set_curr_visible(int index, std::uint8_t visible);
    std::uint32_t get_curr_color(int index) const;
    bool set_curr_color(int index, std::uint32_t argb);

    double get_volt_div() const { return m_settings.volt_div; }
    void set_volt_div(double div) { m_settings.volt_div = div; }
    double get_curr_div() const { return m_settings.curr_div; }
    void set_curr_div(double div) { m_settings.curr_div = div; }
    double get_time_div() const { return m_settings.time_div; }
    void set_time_div(double div) { m_settings.time_div = div; }
    cfg_wave_range_t get_volt_div_range() const { return m_settings.volt_div_range; }
    void set_volt_div_range(const cfg_wave_range_t& range) { m_settings.volt_div_range = range; }
    cfg_wave_range_t get_curr_div_range() const { return m_settings.curr_div_range; }
    void set_curr_div_range(const cfg_wave_range_t& range) { m_settings.curr_div_range = range; }
    cfg_wave_range_t get_time_div_range() const { return m_settings.time_div_range; }
    void set_time_div_range(const cfg_wave_range_t& range) { m_settings.time_div_range = range; }

    // Record settings: each setter stores the value and sends it to the
    // acquisition at once; true when the acquisition took it.
    std::int32_t get_position() const { return m_settings.position; }
    bool set_position(std::int32_t position);
    std::string get_file_path() const { return m_settings.file_path; }
    bool set_file_path(const std::string& path);
    std::uint8_t get_auto_stop_enable() const { return m_settings.auto_stop_enable; }
    bool set_auto_stop_enable(std::uint8_t enable);
    std::int32_t get_auto_stop_mode() const { return m_settings.auto_stop_mode; }
    bool set_auto_stop_mode(std::int32_t mode);
    // Held to their ranges, then truncated to whole seconds and points.
    std::uint32_t get_auto_stop_time() const { return m_settings.auto_stop_time; }
    bool set_auto_stop_time(double seconds);
    std::uint32_t get_auto_stop_points() const { return m_settings.auto_stop_points; }
    bool set_auto_stop_points(double points);
    // Held to its range; the acquisition polls at this interval.
    double get_interval() const { return m_settings.interval; }
    bool set_interval(double seconds);
    cfg_wave_range_t get_auto_stop_time_range() const { return m_settings.auto_stop_time_range; }
    void set_auto_stop_time_range(const cfg_wave_range_t& range) { m_settings.auto_stop_time_range = range; }
    cfg_wave_range_t get_auto_stop_points_range() const { return m_settings.auto_stop_points_range; }
    void set_auto_stop_points_range(const cfg_wave_range_t& range) { m_settings.auto_stop_points_range = range; }
    cfg_wave_range_t get_interval_range() const { return m_settings.interval_range; }
    void set_interval_range(const cfg_wave_range_t& range) { m_settings.interval_range = range; }

    // Sends every record setting again, in the acquisition's order; true when all were taken.
    bool apply_record_settings();
    bool send_identity(const cfg_device_identity_t& identity);
    bool send_software_version(const std::string& version);

    // Recording, forwarded unchanged. export_records is true when the file was written.
    bool set_recording(bool run);
    bool clear_records();
    bool export_records(const std::string& path);
    bool get_record_run_state(plib_record_run_state_info_t& state);
    bool get_latest_vector(plib_latest_vector_msg_t& window);

    cfg_wave_settings_t snapshot() const { return m_settings; }
    // Replaces every setting (record settings held to their ranges) and applies
    // the record settings to the acquisition.
    bool restore(const cfg_wave_settings_t& settings);

    // A positive identifier of the loaded file (the same one for a path loaded
    // before), LOAD_NOT_A_RECORD or LOAD_NOTHING_READ; channel_count as read.
    std::int32_t load_file(const std::string& path, std::int32_t& channel_count);
    bool get_loaded_data(std::int32_t id, cfg_loaded_wave_t& data) const;
    void print_loaded_data(std::int32_t id) const;
    // Where the load and print diagnostics go (standard output unless set).
    void set_diagnostics(std::ostream* pout) { m_pdiagnostics = pout; }

private:
    bool send_record_parameter(plib_record_parameter_set_msg_t parameter);
    bool send_parameter(plib_acq_parameter_set_msg_t& parameter);

    acq_main_t* m_pacq;
    cfg_wave_settings_t m_settings;
    std::map<std::string, std::int32_t> m_loaded_ids;
    std::map<std::int32_t, cfg_loaded_wave_t> m_loaded;
    std::int32_t m_ids_handed_out = 0;
    std::ostream* m_pdiagnostics;
};
