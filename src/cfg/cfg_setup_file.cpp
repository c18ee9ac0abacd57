/*
 * Builds set-up XML with pugixml. create_file writes a document holding the declaration, the root
 * and the version. append_device loads that file, adds one cfg_data element with home, list and
 * wave children taken from snapshots of the data objects, and saves the whole document again. The
 * driver's support queries decide which optional fields are written, and channel_of serves the
 * reading side. create_file must run before any append_device, because appending needs the root to
 * be there already.
 */
#include "cfg/cfg_setup_file.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "cfg/cfg_data_home.h"
#include "cfg/cfg_data_list.h"
#include "cfg/cfg_data_wave.h"
#include "cfg/cfg_remote.h"
#include "plib/plib_text.h"

namespace {

const char* true_false(std::int32_t flag)
{
    // Any nonzero value counts, so 2 is written as "true" too.
    return flag != 0 ? "true" : "false";
}

void add_number(pugi::xml_node parent, const char* name, double value)
{
    // The value is written with PRECISION significant digits, so 12.3456 becomes "12.35".
    parent.append_child(name).text().set(value, cfg_setup_file_t::PRECISION);
}

void add_text(pugi::xml_node parent, const char* name, const std::string& text)
{
    parent.append_child(name).text().set(text.c_str());
}

// Wave values in the default stream format (6 significant digits).
template <typename T>
void add_streamed(pugi::xml_node parent, const char* name, const T& value)
{
    std::ostringstream out;
    // So 1234567.0 is written as "1.23457e+06".
    out << value;
    add_text(parent, name, out.str());
}

void add_flag_digit(pugi::xml_node parent, const char* name, std::uint8_t flag)
{
    // The Wave section writes its flags as "1" and "0", while Home and list write "true" and
    // "false"; as_bool reads both forms back.
    add_text(parent, name, flag != 0 ? "1" : "0");
}

void add_color(pugi::xml_node parent, const char* name, std::uint32_t argb)
{
    char text[16];
    // The hex has no leading zeros, so 0x00FF0000 becomes "0xFF0000". Sixteen bytes hold "0x",
    // eight digits and the terminator.
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(argb));
    add_text(parent, name, text);
}

bool save(const pugi::xml_document& document, const std::string& path)
{
    // Tab indentation, UTF-8 output. Any previous content of path is overwritten.
    return document.save_file(path.c_str(), "\t", pugi::format_default, pugi::encoding_utf8);
}

} // namespace

// Only stores the pointers; nothing is called on them here.
cfg_setup_file_t::cfg_setup_file_t(drv_if_t* pdriver, cfg_remote_t* premote, cfg_data_home_t* phome,
                                   cfg_data_list_t* plist, cfg_data_wave_t* pwave, std::string software_version)
    : m_pdriver(pdriver), m_premote(premote), m_phome(phome), m_plist(plist), m_pwave(pwave),
      m_software_version(std::move(software_version))
{
}

bool cfg_setup_file_t::create_file(const std::string& path, const std::string& software_version)
{
    // A fresh document, so saving it drops every cfg_data element already in the file.
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = document.append_child("root");
    add_text(root, "SoftwareVersion", software_version);
    return save(document, path);
}

bool cfg_setup_file_t::create_file(const std::string& path) const
{
    // Uses the version given at construction.
    return create_file(path, m_software_version);
}

bool cfg_setup_file_t::append_device(const std::string& path) const
{
    // The whole file is loaded, extended and saved again, so each call costs the size of the file.
    // Two calls for the same device leave two cfg_data elements.
    pugi::xml_document document;
    // The declaration is kept, so the file goes on saying it is UTF-8.
    if (!document.load_file(path.c_str(), pugi::parse_default | pugi::parse_declaration)) {
        return false;
    }
    pugi::xml_node root = document.child("root");
    if (!root) {
        return false;
    }
    // Appended after the earlier devices, so file order is call order, and cfg_load_setup lists
    // the devices in that order.
    pugi::xml_node cfg_data = root.append_child("cfg_data");
    add_text(cfg_data, "product_type", m_premote->get_model());
    write_home(cfg_data.append_child("home"));
    write_list(cfg_data.append_child("list"));
    write_wave(cfg_data.append_child("wave"));
    return save(document, path);
}

void cfg_setup_file_t::write_home(pugi::xml_node home) const
{
    // The values come from one snapshot, so the written fields all belong to the same moment.
    const cfg_home_snapshot_t snapshot = m_phome->snapshot();
    add_text(home, "output_state", plib_switch_to_text(snapshot.all_outputs));
    // Left out when the mode is unsupported; restore then keeps the device's current work mode.
    if (m_pdriver->support_work_mode()) {
        add_text(home, "out_mode", plib_work_mode_to_text(snapshot.work_mode));
    }
    // Channels appear in the snapshot container's order, each named by the text form of its
    // channel.
    for (const auto& entry : snapshot.channels) {
        const plib_ch_t ch = entry.first;
        const cfg_home_channel_t& record = entry.second;
        pugi::xml_node channel = home.append_child("channel");
        channel.append_attribute("name") = plib_ch_to_text(ch).c_str();
        add_text(channel, "onoff", plib_switch_to_text(record.output));
        // Support is asked per channel, so two channels of one device can carry different optional
        // fields.
        if (m_pdriver->support_sense(ch)) {
            add_text(channel, "sense", plib_sense_mode_to_text(record.sense));
        }
        if (m_pdriver->support_priority(ch)) {
            add_text(channel, "priority", plib_priority_to_text(record.priority));
        }
        // Voltage and current are always written, whatever the channel supports.
        add_number(channel, "voltage", record.voltage);
        add_number(channel, "current", record.current);
        if (m_pdriver->support_output_enable(ch)) {
            add_text(channel, "output_enable", true_false(record.output_enable));
        }
        if (m_pdriver->support_list_enable(ch)) {
            add_text(channel, "list_enable", true_false(record.list_enable));
        }
        if (m_pdriver->support_list_coupling(ch)) {
            add_text(channel, "list_coupling", true_false(record.list_coupling));
        }
    }
}

void cfg_setup_file_t::write_list(pugi::xml_node list) const
{
    // Two sections: list_state holds the per-channel run settings, and list_step holds each
    // channel's step table.
    const cfg_list_snapshot_t snapshot = m_plist->snapshot();
    pugi::xml_node state = list.append_child("list_state");
    for (const auto& entry : snapshot.settings) {
        pugi::xml_node channel = state.append_child("channel");
        channel.append_attribute("name") = plib_ch_to_text(entry.first).c_str();
        add_text(channel, "use_onpc", true_false(entry.second.use_on_pc));
        channel.append_child("steps").text().set(entry.second.steps);
        channel.append_child("cycles").text().set(entry.second.cycles);
    }
    // Asked once for the whole device. Without slope support, delay, response_mode and the slopes
    // are left out, and restore reads them as zero.
    const bool slope = m_pdriver->support_list_slope();
    pugi::xml_node steps = list.append_child("list_step");
    for (const auto& entry : snapshot.lists) {
        pugi::xml_node channel = steps.append_child("channel");
        channel.append_attribute("name") = plib_ch_to_text(entry.first).c_str();
        for (const cfg_list_step_t& step : entry.second) {
            pugi::xml_node data = channel.append_child("step_data");
            data.append_child("step").text().set(step.step);
            add_number(data, "voltage", step.voltage);
            add_number(data, "current", step.current);
            // The time element holds the step width.
            add_number(data, "time", step.width);
            if (slope) {
                add_number(data, "delay", step.delay);
                add_text(data, "response_mode", plib_slope_mode_to_text(step.slope_mode));
                add_number(data, "rise_slope", step.rise_slope);
                add_number(data, "fall_slope", step.fall_slope);
            }
        }
    }
}

void cfg_setup_file_t::write_wave(pugi::xml_node wave) const
{
    const cfg_wave_settings_t settings = m_pwave->snapshot();
    // The range test keeps the array indexing below within the CFG_WAVE_CHANNELS slots.
    for (const plib_ch_t ch : m_pdriver->get_channels()) {
        if (ch < 0 || ch >= CFG_WAVE_CHANNELS) {
            continue;
        }
        pugi::xml_node data = wave.append_child("channel_data");
        // Channel 0 is written "CH1"; wave_channel_index maps the name back to index n - 1.
        add_text(data, "channel_name", "CH" + std::to_string(static_cast<int>(ch) + 1));
        // The element names are spelled "visable" on both the writing and the reading side and
        // must stay identical.
        add_flag_digit(data, "volt_visable", settings.volt_visible[ch]);
        add_flag_digit(data, "curr_visable", settings.curr_visible[ch]);
        add_color(data, "volt_color", settings.volt_color[ch]);
        add_color(data, "curr_color", settings.curr_color[ch]);
    }
    // Written once, even when no channel passed the range test.
    pugi::xml_node global = wave.append_child("global_data");
    pugi::xml_node plot = global.append_child("plot_parameter");
    add_streamed(plot, "volt_div", settings.volt_div);
    add_streamed(plot, "curr_div", settings.curr_div);
    add_streamed(plot, "time_div", settings.time_div);
    add_streamed(plot, "interval_time", settings.interval);
    pugi::xml_node record = global.append_child("record_settings");
    add_streamed(record, "position", settings.position);
    add_text(record, "file_path", settings.file_path);
    add_flag_digit(record, "auto_stop_enable", settings.auto_stop_enable);
    add_streamed(record, "auto_stop_mode", settings.auto_stop_mode);
    add_streamed(record, "auto_stop_time", settings.auto_stop_time);
    add_streamed(record, "auto_stop_points", settings.auto_stop_points);
}

bool cfg_setup_file_t::channel_of(const char* name, plib_ch_t& ch) const
{
    try {
        // ch is assigned before the membership test, so it may hold a converted value even when
        // false is returned; callers then skip the element.
        ch = plib_text_to_ch(name);
    } catch (const std::exception&) {
        // Text the converter rejects throws, and is turned into false here.
        return false;
    }
    // "CH0" or "CH9" convert, but name a channel this instrument lacks.
    const std::vector<plib_ch_t> channels = m_pdriver->get_channels();
    return std::find(channels.begin(), channels.end(), ch) != channels.end();
}
