/*
 * Keeps the Wave panel's settings in m_settings and turns each record setting, recording command
 * and identity into a message for the acquisition object. Trace visibility and colors only touch
 * the stored arrays, through two bounds-checked helpers. Each sending method ends in
 * send_record_parameter or send_parameter, which give true only when an acquisition object exists
 * and its call returned 0. Loaded record files live in two maps: path to identifier, and
 * identifier to data. load_file fills both together, and get_loaded_data and print_loaded_data
 * read them.
 */
#include "cfg/cfg_data_wave.h"

#include <iostream>

#include "acq/acq_main.h"

namespace {

// Starts each time, voltage and current line written by print_loaded_data.
constexpr const char* PRINT_PREFIX = "[CFG_WAVE_DEBUG ]: _print_load_file_data: ";

// One trace setting of a channel index; indexes beyond the four traces read
// 0 and keep nothing.
template <typename T>
T read_trace(const std::array<T, CFG_WAVE_CHANNELS>& traces, int index)
{
    return index >= 0 && index < CFG_WAVE_CHANNELS ? traces[index] : T{};
}

// Writes only for an index inside the array and says whether it did; index -1 or CFG_WAVE_CHANNELS
// changes nothing and returns false.
template <typename T>
bool write_trace(std::array<T, CFG_WAVE_CHANNELS>& traces, int index, T value)
{
    if (index < 0 || index >= CFG_WAVE_CHANNELS) {
        return false;
    }
    traces[index] = value;
    return true;
}

} // namespace

// m_settings starts default-constructed and apply_record_settings then stores and sends it, with
// its result dropped; with a null pacq the values are still stored, range-clamped, though no send
// succeeds.
cfg_data_wave_t::cfg_data_wave_t(acq_main_t* pacq) : m_pacq(pacq), m_pdiagnostics(&std::cout)
{
    apply_record_settings();
}

std::uint8_t cfg_data_wave_t::get_volt_visible(int index) const
{
    return read_trace(m_settings.volt_visible, index);
}

bool cfg_data_wave_t::set_volt_visible(int index, std::uint8_t visible)
{
    return write_trace(m_settings.volt_visible, index, visible);
}

std::uint32_t cfg_data_wave_t::get_volt_color(int index) const
{
    return read_trace(m_settings.volt_color, index);
}

bool cfg_data_wave_t::set_volt_color(int index, std::uint32_t argb)
{
    return write_trace(m_settings.volt_color, index, argb);
}

std::uint8_t cfg_data_wave_t::get_curr_visible(int index) const
{
    return read_trace(m_settings.curr_visible, index);
}

bool cfg_data_wave_t::set_curr_visible(int index, std::uint8_t visible)
{
    return write_trace(m_settings.curr_visible, index, visible);
}

std::uint32_t cfg_data_wave_t::get_curr_color(int index) const
{
    return read_trace(m_settings.curr_color, index);
}

bool cfg_data_wave_t::set_curr_color(int index, std::uint32_t argb)
{
    return write_trace(m_settings.curr_color, index, argb);
}

bool cfg_data_wave_t::set_position(std::int32_t position)
{
    // Stored before the send and kept when the send fails, so the getter reports what was asked,
    // not what the acquisition took; the other record setters do the same.
    m_settings.position = position;
    plib_record_parameter_set_msg_t parameter;
    parameter.type = PLIB_RECORD_DESTINATION;
    // Converted modulo 2^32, so a position of -1 is sent as 4294967295.
    parameter.destination = static_cast<std::uint32_t>(position);
    return send_record_parameter(parameter);
}

bool cfg_data_wave_t::set_file_path(const std::string& path)
{
    m_settings.file_path = path;
    plib_record_parameter_set_msg_t parameter;
    parameter.type = PLIB_RECORD_PATH;
    parameter.record_path = m_settings.file_path.c_str();
    return send_record_parameter(parameter);
}

bool cfg_data_wave_t::set_auto_stop_enable(std::uint8_t enable)
{
    m_settings.auto_stop_enable = enable;
    plib_record_parameter_set_msg_t parameter;
    parameter.type = PLIB_RECORD_AUTO_STOP_ENABLE;
    parameter.auto_stop_enable = enable;
    return send_record_parameter(parameter);
}

bool cfg_data_wave_t::set_auto_stop_mode(std::int32_t mode)
{
    m_settings.auto_stop_mode = mode;
    plib_record_parameter_set_msg_t parameter;
    parameter.type = PLIB_RECORD_AUTO_STOP_MODE;
    parameter.auto_stop_mode = static_cast<std::uint32_t>(mode);
    return send_record_parameter(parameter);
}

bool cfg_data_wave_t::set_auto_stop_time(double seconds)
{
    // The clamped value, not seconds, is both stored and sent, so the getter and the acquisition
    // agree.
    m_settings.auto_stop_time = cfg_wave_clamp_count(seconds, m_settings.auto_stop_time_range);
    plib_record_parameter_set_msg_t parameter;
    parameter.type = PLIB_RECORD_AUTO_STOP_TIME;
    parameter.auto_stop_time = m_settings.auto_stop_time;
    return send_record_parameter(parameter);
}

bool cfg_data_wave_t::set_auto_stop_points(double points)
{
    m_settings.auto_stop_points = cfg_wave_clamp_count(points, m_settings.auto_stop_points_range);
    plib_record_parameter_set_msg_t parameter;
    parameter.type = PLIB_RECORD_AUTO_STOP_POINTS;
    parameter.auto_stop_points = m_settings.auto_stop_points;
    return send_record_parameter(parameter);
}

bool cfg_data_wave_t::set_interval(double seconds)
{
    // Unlike the two auto-stop setters this clamps with cfg_wave_clamp, leaving a double rather
    // than a count.
    m_settings.interval = cfg_wave_clamp(seconds, m_settings.interval_range);
    plib_record_parameter_set_msg_t parameter;
    parameter.type = PLIB_RECORD_INTERVAL;
    parameter.interval = m_settings.interval;
    return send_record_parameter(parameter);
}

bool cfg_data_wave_t::apply_record_settings()
{
    // Copies, as the setters store what they are given.
    const cfg_wave_settings_t settings = m_settings;
    bool all_taken = set_position(settings.position);
    // Each setter is called before the &&, so one failed send does not skip the rest; all_taken
    // only records whether any failed.
    all_taken = set_file_path(settings.file_path) && all_taken;
    all_taken = set_auto_stop_mode(settings.auto_stop_mode) && all_taken;
    all_taken = set_auto_stop_time(settings.auto_stop_time) && all_taken;
    all_taken = set_auto_stop_points(settings.auto_stop_points) && all_taken;
    all_taken = set_auto_stop_enable(settings.auto_stop_enable) && all_taken;
    all_taken = set_interval(settings.interval) && all_taken;
    return all_taken;
}

bool cfg_data_wave_t::send_identity(const cfg_device_identity_t& identity)
{
    plib_acq_parameter_set_msg_t parameter;
    parameter.type = PLIB_ACQ_PARAMETER_IDENTITY;
    parameter.manufacturer = identity.manufacturer;
    parameter.model = identity.model;
    parameter.serial_number = identity.serial_number;
    parameter.version = identity.version;
    return send_parameter(parameter);
}

bool cfg_data_wave_t::send_software_version(const std::string& version)
{
    plib_acq_parameter_set_msg_t parameter;
    parameter.type = PLIB_ACQ_PARAMETER_SOFTWARE_VERSION;
    parameter.software_version = version;
    return send_parameter(parameter);
}

bool cfg_data_wave_t::set_recording(bool run)
{
    plib_record_parameter_set_msg_t parameter;
    parameter.type = PLIB_RECORD_RUN;
    parameter.run = run ? 1 : 0;
    return send_record_parameter(parameter);
}

bool cfg_data_wave_t::clear_records()
{
    plib_record_parameter_set_msg_t parameter;
    parameter.type = PLIB_RECORD_CLEAR;
    return send_record_parameter(parameter);
}

bool cfg_data_wave_t::export_records(const std::string& path)
{
    plib_record_parameter_set_msg_t parameter;
    parameter.type = PLIB_RECORD_EXPORT;
    parameter.export_path = path.c_str();
    return send_record_parameter(parameter);
}

// False when there is no acquisition object or its call returns nonzero.
bool cfg_data_wave_t::get_record_run_state(plib_record_run_state_info_t& state)
{
    return m_pacq != nullptr && m_pacq->get_record_run_state(state) == 0;
}

bool cfg_data_wave_t::get_latest_vector(plib_latest_vector_msg_t& window)
{
    return m_pacq != nullptr && m_pacq->get_latest_vector(window) == 0;
}

bool cfg_data_wave_t::restore(const cfg_wave_settings_t& settings)
{
    // Every field, ranges included, is replaced before the sends, so the setters clamp against the
    // restored ranges rather than the old ones.
    m_settings = settings;
    return apply_record_settings();
}

std::int32_t cfg_data_wave_t::load_file(const std::string& path, std::int32_t& channel_count)
{
    // A path loaded before is answered from the cache without opening it again; failed loads are
    // not cached, so such a path is read anew on each call.
    const auto known = m_loaded_ids.find(path);
    if (known != m_loaded_ids.end()) {
        channel_count = m_loaded.at(known->second).channel_count;
        return known->second;
    }
    // channel_count takes the read's count for every status; only the not-opened branch below sets
    // it back to 0.
    cfg_record_read_result_t read = cfg_read_record_file(path, *m_pdiagnostics);
    channel_count = read.channel_count;
    switch (read.status) {
    case CFG_RECORD_READ_OK: {
        // Identifiers begin at 1 and rise by one per newly loaded path, staying apart from
        // LOAD_NOTHING_READ (0) and LOAD_NOT_A_RECORD (-1).
        const std::int32_t id = ++m_ids_handed_out;
        m_loaded_ids[path] = id;
        m_loaded[id] = std::move(read.data);
        return id;
    }
    case CFG_RECORD_READ_NOT_A_RECORD:
        return LOAD_NOT_A_RECORD;
    case CFG_RECORD_READ_NOT_OPENED:
    // Any status besides the two named ones is handled as a file that could not be opened.
    default:
        channel_count = 0;
        return LOAD_NOTHING_READ;
    }
}

bool cfg_data_wave_t::get_loaded_data(std::int32_t id, cfg_loaded_wave_t& data) const
{
    const auto found = m_loaded.find(id);
    if (found == m_loaded.end()) {
        return false;
    }
    data = found->second;
    return true;
}

void cfg_data_wave_t::print_loaded_data(std::int32_t id) const
{
    const auto found = m_loaded.find(id);
    if (found == m_loaded.end()) {
        return;
    }
    std::ostream& out = *m_pdiagnostics;
    const cfg_loaded_wave_t& data = found->second;
    // A channel is printed only when both voltage and current have it, and the time column repeats
    // per channel: 2 channels whose sample_count is 3 print 6 groups of time, volt and curr lines.
    for (std::size_t ch = 0; ch < data.voltage.size() && ch < data.current.size(); ++ch) {
        for (std::size_t i = 0; i < data.sample_count(); ++i) {
            out << PRINT_PREFIX << "time:" << data.time[i] << '\n';
            out << PRINT_PREFIX << "volt:" << data.voltage[ch][i] << '\n';
            out << PRINT_PREFIX << "curr:" << data.current[ch][i] << '\n';
        }
    }
}

// The message is taken by value, so nothing set_record_parameter does to it reaches the caller's
// copy.
bool cfg_data_wave_t::send_record_parameter(plib_record_parameter_set_msg_t parameter)
{
    return m_pacq != nullptr && m_pacq->set_record_parameter(parameter) == 0;
}

bool cfg_data_wave_t::send_parameter(plib_acq_parameter_set_msg_t& parameter)
{
    return m_pacq != nullptr && m_pacq->set_parameter(parameter) == 0;
}
