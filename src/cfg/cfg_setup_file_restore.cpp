// Reading a device's cfg_data element back. Every read falls back to the
// value a fresh device has, so files of models without a feature, files of
// older versions and damaged files restore what they hold.

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "cfg/cfg_data_home.h"
#include "cfg/cfg_data_list.h"
#include "cfg/cfg_data_wave.h"
#include "cfg/cfg_setup_file.h"
#include "plib/plib_text.h"

namespace {

// A finite number, or fallback: an instrument has no use for inf or nan.
double number(const pugi::xml_node& parent, const char* name, double fallback = 0)
{
    // Example: "1e999" overflows to infinity and gives fallback.
    const pugi::xml_node child = parent.child(name);
    // A missing element gives fallback straight away.
    if (!child) {
        return fallback;
    }
    const double value = child.text().as_double(fallback);
    return std::isfinite(value) ? value : fallback;
}

std::string text(const pugi::xml_node& parent, const char* name)
{
    // A missing element reads the same as an element with no text.
    return parent.child(name).text().as_string();
}

bool flag(const pugi::xml_node& parent, const char* name, bool fallback = false)
{
    // Reads both the "true"/"false" of Home and list and the "1"/"0" of Wave.
    return parent.child(name).text().as_bool(fallback);
}

std::uint32_t unsigned_number(const pugi::xml_node& parent, const char* name, std::uint32_t fallback)
{
    // A missing element gives fallback, so cycles defaults to 1 when absent.
    return parent.child(name).text().as_uint(fallback);
}

std::int32_t integer(const pugi::xml_node& parent, const char* name, std::int32_t fallback)
{
    return parent.child(name).text().as_int(fallback);
}

// "0xFF00FF00" or "FF00FF00"; fallback when missing or beyond 32 bits.
std::uint32_t color(const pugi::xml_node& parent, const char* name, std::uint32_t fallback)
{
    // Null for a missing element or one with no text, so both give fallback.
    const char* text = parent.child(name).text().as_string(nullptr);
    if (text == nullptr) {
        return fallback;
    }
    // Spaces are skipped first, so " 0xFF" still has its prefix removed.
    while (std::isspace(static_cast<unsigned char>(*text))) {
        ++text;
    }
    // Reading text[1] is within the string, since text[0] is a non-terminating '0'.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text += 2;
    }
    // strtoull would read "0xZZ" as a 0; a colour needs a digit.
    if (!std::isxdigit(static_cast<unsigned char>(*text))) {
        return fallback;
    }
    // errno is reset so that ERANGE can only come from this strtoull. Trailing characters are not
    // checked: "FFz" gives 0xFF, and "1FFFFFFFF" exceeds 32 bits and gives fallback.
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 16);
    if (errno == ERANGE || value > 0xFFFFFFFFull) {
        return fallback;
    }
    return static_cast<std::uint32_t>(value);
}

// The channel index of a "CH<n>" name (n - 1), or -1.
int wave_channel_index(const std::string& name)
{
    // "CH2" gives 1.
    if (name.compare(0, 2, "CH") != 0) {
        return -1;
    }
    errno = 0;
    char* end = nullptr;
    const long number = std::strtol(name.c_str() + 2, &end, 10);
    // end equal to the start means there are no digits, as in "CHx". strtol skips leading spaces
    // and stops at trailing text, so "CH 2" and "CH2a" both give 1.
    if (end == name.c_str() + 2 || errno == ERANGE || number < 1 || number > CFG_WAVE_CHANNELS) {
        return -1;
    }
    return static_cast<int>(number - 1);
}

} // namespace

void cfg_setup_file_t::restore_device(const pugi::xml_node& cfg_data) const
{
    // A missing section is a null node, whose children are empty, so that section's restore still
    // runs and falls back to its defaults.
    restore_home(cfg_data.child("home"));
    restore_list(cfg_data.child("list"));
    restore_wave(cfg_data.child("wave"));
}

void cfg_setup_file_t::restore_home(const pugi::xml_node& home) const
{
    cfg_home_snapshot_t snapshot;
    // Starts from the current mode, so a model without work modes keeps it.
    snapshot.work_mode = m_phome->get_work_mode();
    snapshot.all_outputs = plib_text_to_switch(text(home, "output_state"));
    if (m_pdriver->support_work_mode()) {
        snapshot.work_mode = plib_text_to_work_mode(text(home, "out_mode"));
    }
    // A channel named twice ends with the later element's values, since the assignment below
    // replaces the record.
    for (const pugi::xml_node& element : home.children("channel")) {
        plib_ch_t ch = PLIB_CH_1;
        if (!channel_of(element.attribute("name").as_string(), ch)) {
            continue;
        }
        // Starts from a default record, so fields the channel does not support keep their
        // defaults.
        cfg_home_channel_t record;
        record.channel = ch;
        record.output = plib_text_to_switch(text(element, "onoff"));
        if (m_pdriver->support_sense(ch)) {
            record.sense = plib_text_to_sense_mode(text(element, "sense"));
        }
        if (m_pdriver->support_priority(ch)) {
            record.priority = plib_text_to_priority(text(element, "priority"));
        }
        record.voltage = number(element, "voltage");
        record.current = number(element, "current");
        if (m_pdriver->support_output_enable(ch)) {
            // A missing flag reads as false.
            record.output_enable = flag(element, "output_enable") ? 1 : 0;
        }
        if (m_pdriver->support_list_enable(ch)) {
            record.list_enable = flag(element, "list_enable") ? 1 : 0;
        }
        if (m_pdriver->support_list_coupling(ch)) {
            record.list_coupling = flag(element, "list_coupling") ? 1 : 0;
        }
        snapshot.channels[ch] = record;
    }
    m_phome->restore(snapshot);
}

void cfg_setup_file_t::restore_list(const pugi::xml_node& list) const
{
    cfg_list_snapshot_t snapshot;
    for (const pugi::xml_node& element : list.child("list_state").children("channel")) {
        plib_ch_t ch = PLIB_CH_1;
        if (!channel_of(element.attribute("name").as_string(), ch)) {
            continue;
        }
        cfg_list_settings_t settings;
        settings.use_on_pc = flag(element, "use_onpc") ? 1 : 0;
        settings.steps = unsigned_number(element, "steps", 0);
        // Missing steps give 0, missing cycles give 1.
        settings.cycles = unsigned_number(element, "cycles", 1);
        snapshot.settings[ch] = settings;
    }
    for (const pugi::xml_node& element : list.child("list_step").children("channel")) {
        plib_ch_t ch = PLIB_CH_1;
        if (!channel_of(element.attribute("name").as_string(), ch)) {
            continue;
        }
        // A reference into the map, so a channel repeated in list_step adds its steps to the same
        // table instead of replacing it.
        cfg_list_steps_t& steps = snapshot.lists[ch];
        for (const pugi::xml_node& data : element.children("step_data")) {
            cfg_list_step_t step;
            step.step = unsigned_number(data, "step", 0);
            step.voltage = number(data, "voltage");
            step.current = number(data, "current");
            step.width = number(data, "time");
            // The slope fields are read whatever the model supports; missing ones give 0.
            step.delay = number(data, "delay");
            step.slope_mode = plib_text_to_slope_mode(text(data, "response_mode"));
            step.rise_slope = number(data, "rise_slope");
            step.fall_slope = number(data, "fall_slope");
            steps.push_back(step);
        }
    }
    m_plist->restore(snapshot);
}

void cfg_setup_file_t::restore_wave(const pugi::xml_node& wave) const
{
    const cfg_wave_settings_t defaults;
    // Starts from the current settings: a channel absent from the file keeps its current values,
    // while a field missing inside a present channel or in the global data gets the default. With
    // only CH1 in the file, CH2 to CH4 stay as they are.
    cfg_wave_settings_t settings = m_pwave->snapshot();
    for (const pugi::xml_node& data : wave.children("channel_data")) {
        // Four trace slots whatever the instrument: a number beyond them is skipped.
        const int index = wave_channel_index(text(data, "channel_name"));
        if (index < 0) {
            continue;
        }
        // The stored default is turned into a bool to serve as the fallback.
        settings.volt_visible[index] = flag(data, "volt_visable", defaults.volt_visible[index] != 0) ? 1 : 0;
        settings.curr_visible[index] = flag(data, "curr_visable", defaults.curr_visible[index] != 0) ? 1 : 0;
        settings.volt_color[index] = color(data, "volt_color", defaults.volt_color[index]);
        settings.curr_color[index] = color(data, "curr_color", defaults.curr_color[index]);
    }
    const pugi::xml_node plot = wave.child("global_data").child("plot_parameter");
    settings.volt_div = number(plot, "volt_div", defaults.volt_div);
    settings.curr_div = number(plot, "curr_div", defaults.curr_div);
    settings.time_div = number(plot, "time_div", defaults.time_div);
    settings.interval = number(plot, "interval_time", defaults.interval);
    const pugi::xml_node record = wave.child("global_data").child("record_settings");
    settings.position = integer(record, "position", defaults.position);
    // An element that is present but empty gives an empty path; only an absent one gives the
    // default.
    settings.file_path = record.child("file_path") ? text(record, "file_path") : defaults.file_path;
    settings.auto_stop_enable = flag(record, "auto_stop_enable", defaults.auto_stop_enable != 0) ? 1 : 0;
    settings.auto_stop_mode = integer(record, "auto_stop_mode", defaults.auto_stop_mode);
    settings.auto_stop_time = unsigned_number(record, "auto_stop_time", defaults.auto_stop_time);
    settings.auto_stop_points = unsigned_number(record, "auto_stop_points", defaults.auto_stop_points);
    m_pwave->restore(settings);
}
