/*
 * Implements the KVR power-supply model on the shared SCPI part. Identity and serial come from the
 * model table and the device index, and the constructor registers the exact-match commands.
 * Channel state lives in m_channels: set levels, output switch, external load, list steps and a
 * running list. Handlers split parameters on commas, parse each field with parse_* helpers that
 * push one SCPI error and return false on the first failure, then clamp and store. Readings come
 * from output_of, which runs levels through constant-voltage/current regulation, with tracking
 * pairs sharing one load, and before_command moves running lists on first.
 */
#include "kvr_instrument.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace kvr_sim {

namespace {

// Stands for open terminals; regulate tests !(ohms < infinite_ohms), so NaN is treated as open
// too.
constexpr double infinite_ohms = std::numeric_limits<double>::infinity();

// Only spaces and tabs are removed; any other whitespace stays part of the field.
std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// "Orca-B-V" gives "OBV".
std::string initials(const std::string& code)
{
    std::string out;
    bool word_start = true;
    for (const char c : code) {
        if (c == '-') {
            word_start = true;
        } else if (word_start) {
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            word_start = false;
        }
    }
    return out;
}

// Worked: 12 V with a 1 A limit into 6 Ω would draw 2 A, over the limit, so the output becomes 1 A
// × 6 Ω = 6 V. Into 24 Ω it draws 0.5 A and stays at 12 V. At 0 Ω a positive voltage gives
// infinite current, hence constant current at 0 V.
reading_t regulate(levels_t set, double ohms)
{
    if (!(ohms < infinite_ohms)) {
        return {set.voltage, 0};
    }
    const double current = set.voltage / ohms;
    if (current <= set.current) {
        return {set.voltage, current}; // constant voltage
    }
    return {set.current * ohms, set.current}; // constant current
}

} // namespace

const work_mode_token_t work_mode_tokens[11] = {
    {"INDEPENDENT", 0},
    {"SERIES", 1},
    {"PARALLEL", 2},
    {"M_INDEPEN", 3},
    {"SLAVE", 4},
    {"MASTER", 5},
    {"S_SERIES", 16},
    {"S_PAREL", 17},
    {"M_SERIES", 32},
    {"M_PAREL_1", 33},
    {"M_PAREL_2", 34},
};

// An unknown value answers as the first token, so the reply is never null.
const char* work_mode_token(int value)
{
    for (const work_mode_token_t& token : work_mode_tokens) {
        if (token.value == value) {
            return token.token;
        }
    }
    return work_mode_tokens[0].token;
}

std::string kvr_instrument_t::serial_of(const model_info_t& model, int index)
{
    char serial[40];
    // Example: code "Orca-B-V", number 3005 and index 2 give KVROBV300500002.
    std::snprintf(serial, sizeof serial, "KVR%s%04d%05d", initials(model.code).c_str(), model.number, index);
    return serial;
}

std::string kvr_instrument_t::identity_of(const model_info_t& model, int index)
{
    return "Corvane Sim,KVR" + model.code + "," + serial_of(model, index) + "," + model.firmware;
}

kvr_instrument_t::kvr_instrument_t(const model_info_t& model, int index, std::size_t list_steps)
    : scpi_instrument_t(identity_of(model, index))
    , m_model(model)
    , m_index(index)
    , m_product_id(model.product_id)
    , m_list_steps(list_steps)
    , m_noise(static_cast<std::mt19937::result_type>(model.number * 1000 + index))
{
    add_exact_command("IDN-HLVN-PRI?", [this](std::string_view parameters) {
        if (no_parameters(parameters)) {
            answer("KVR" + m_model.code);
        }
    });
    // Without a product identifier the header itself is unknown (-113). That check comes before
    // the parameter check, so parameters then draw no -108.
    const auto product_id = [this](std::string_view parameters) {
        if (!m_product_id) {
            push_error(-113, "Undefined header");
        } else if (no_parameters(parameters)) {
            answer_integer(*m_product_id);
        }
    };
    add_exact_command("SYSTEM:PRODUCT:ID?", product_id);
    // The firmware upgrade asks in lower case.
    add_exact_command("system:product:id?", product_id);
    // *CPU? and *UPGRADE exist only when the model has a CPU string, the same test boot_identity
    // uses. *UPGRADE asks the context for a restart into the boot loader once this message is
    // handled.
    if (!m_model.cpu.empty()) {
        add_exact_command("*CPU?", [this](std::string_view parameters) {
            if (no_parameters(parameters)) {
                answer(m_model.cpu);
            }
        });
        add_exact_command("*UPGRADE", [this](std::string_view parameters) {
            if (no_parameters(parameters)) {
                context().restart(true);
            }
        });
    }
    // Needs m_model and m_list_steps, which the initializer list has already set.
    reset_channels();
}

bool kvr_instrument_t::boot_identity(boot_identity_t& identity) const
{
    if (m_model.cpu.empty()) {
        return false;
    }
    identity.code = m_model.code;
    identity.serial = serial_of(m_model, m_index);
    identity.product_id = m_product_id;
    identity.cpu = m_model.cpu;
    return true;
}

// Always succeeds; an empty optional removes the identifier, and SYSTEM:PRODUCT:ID? then answers
// -113.
bool kvr_instrument_t::set_product_id(std::optional<int> product_id, std::string&)
{
    m_product_id = product_id;
    return true;
}

bool kvr_instrument_t::set_load(int channel_number, double ohms, std::string& error)
{
    // channel_number is 1-based here, as in CH1, and stored 0-based.
    if (channel_number < 1 || channel_number > channels()) {
        error = m_model.code + " has no channel CH" + std::to_string(channel_number);
        return false;
    }
    channel(channel_number - 1).load_ohms = ohms;
    return true;
}

void kvr_instrument_t::reset_channels()
{
    // Assigning fresh channels also resets load_ohms, so reset saves and restores the loads around
    // this call.
    m_channels.assign(m_model.channels.size(), channel_t{});
    for (std::size_t i = 0; i < m_channels.size(); ++i) {
        channel_t& c = m_channels[i];
        // Power-on values: no voltage and a modest current limit.
        c.current = std::min(1.0, m_model.channels[i].current.high);
        c.steps.assign(m_list_steps, list_step_t{});
    }
}

// The channel count comes from m_model and never changes, so loads[i] lines up with the rebuilt
// channels.
void kvr_instrument_t::reset()
{
    // The loads are the world outside, not the instrument's state.
    std::vector<double> loads;
    for (const channel_t& c : m_channels) {
        loads.push_back(c.load_ohms);
    }
    reset_channels();
    for (std::size_t i = 0; i < m_channels.size(); ++i) {
        m_channels[i].load_ohms = loads[i];
    }
    m_work_mode = work_independent;
}

// Moves every running list to now before a command acts, so a list that has finished has already
// switched its output off.
void kvr_instrument_t::before_command()
{
    const clock_t::time_point at = now();
    for (int ch = 0; ch < channels(); ++ch) {
        if (channel(ch).run.advance(at)) {
            list_ended(ch);
        }
    }
}

void kvr_instrument_t::list_ended(int ch)
{
    channel(ch).output = false;
}

bool kvr_instrument_t::missing()
{
    push_error(-109, "Missing parameter");
    return false;
}

bool kvr_instrument_t::no_parameters(std::string_view parameters)
{
    if (!parameters.empty()) {
        push_error(-108, "Parameter not allowed");
        return false;
    }
    return true;
}

// Fills at most fields.size() fields. Once that many are stored and another comma follows, found
// becomes size + 1 and the message counts as too many. With count 2: "CH1, 2" gives {"CH1","2"};
// "CH1,,2" gives three fields, -108; "CH1," gives an empty second field, -109; empty text gives
// none, -109.
bool kvr_instrument_t::split(std::string_view parameters, std::size_t count, fields_t& fields)
{
    std::size_t found = 0;
    if (!parameters.empty()) {
        for (;;) {
            const std::size_t comma = parameters.find(',');
            if (found == fields.size()) {
                found = fields.size() + 1;
                break;
            }
            fields[found++] = trim(parameters.substr(0, comma));
            if (comma == std::string_view::npos) {
                break;
            }
            parameters.remove_prefix(comma + 1);
        }
    }
    if (found < count) {
        return missing();
    }
    if (found > count) {
        push_error(-108, "Parameter not allowed");
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (fields[i].empty()) {
            return missing();
        }
    }
    return true;
}

bool kvr_instrument_t::parse_channel(std::string_view text, int& ch)
{
    if (text.empty()) {
        return missing();
    }
    long number = 0;
    // The prefix must be upper-case "CH" followed only by digits: "CH" and "CH1A" are -224.
    // "CH-1", "CH0" and an overflowing number all reach the range check as values below 1, hence
    // -222.
    if (text.size() < 3 || text.substr(0, 2) != "CH"
        || std::from_chars(text.data() + 2, text.data() + text.size(), number).ptr != text.data() + text.size()) {
        push_error(-224, "Illegal parameter value");
        return false;
    }
    if (number < 1 || number > channels()) {
        push_error(-222, "Data out of range");
        return false;
    }
    ch = static_cast<int>(number - 1);
    return true;
}

bool kvr_instrument_t::parse_number(std::string_view text, double& value)
{
    if (text.empty()) {
        return missing();
    }
    // from_chars rejects a leading '+', so one is stripped here; a lone "+" then fails the empty
    // test that follows.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    const char* last = text.data() + text.size();
    double parsed = 0;
    const auto [end, ec] = std::from_chars(text.data(), last, parsed);
    // "inf", "nan" and overflowing exponents such as 1e999 are all refused as -224, so stored
    // levels stay finite.
    if (text.empty() || ec != std::errc() || end != last || !std::isfinite(parsed)) {
        push_error(-224, "Illegal parameter value");
        return false;
    }
    value = parsed;
    return true;
}

bool kvr_instrument_t::parse_switch(std::string_view text, bool& on)
{
    if (text.empty()) {
        return missing();
    }
    if (text == "ON" || text == "1") {
        on = true;
    } else if (text == "OFF" || text == "0") {
        on = false;
    } else {
        push_error(-224, "Illegal parameter value");
        return false;
    }
    return true;
}

bool kvr_instrument_t::parse_integer(std::string_view text, long low, long high, long& value)
{
    if (text.empty()) {
        return missing();
    }
    const char* last = text.data() + text.size();
    long parsed = 0;
    const auto [end, ec] = std::from_chars(text.data(), last, parsed);
    // No '+' is stripped here, so "+5" is -224. Digits that overflow long count as out of range
    // (-222), like values outside [low, high].
    if (text.empty() || end != last || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
        push_error(-224, "Illegal parameter value");
        return false;
    }
    if (ec == std::errc::result_out_of_range || parsed < low || parsed > high) {
        push_error(-222, "Data out of range");
        return false;
    }
    value = parsed;
    return true;
}

bool kvr_instrument_t::parse_work_mode(std::string_view text, int& mode)
{
    if (text.empty()) {
        return missing();
    }
    // Exact, case-sensitive match against the token table; abbreviations and lower case are -224.
    for (const work_mode_token_t& token : work_mode_tokens) {
        if (text == token.token) {
            mode = token.value;
            return true;
        }
    }
    push_error(-224, "Illegal parameter value");
    return false;
}

bool kvr_instrument_t::parse_sense(std::string_view text, bool& four_wire)
{
    if (text.empty()) {
        return missing();
    }
    if (text != "2W" && text != "4W") {
        push_error(-224, "Illegal parameter value");
        return false;
    }
    four_wire = text == "4W";
    return true;
}

bool kvr_instrument_t::parse_priority(std::string_view text, bool& cc)
{
    if (text.empty()) {
        return missing();
    }
    if (text != "CC" && text != "CV") {
        push_error(-224, "Illegal parameter value");
        return false;
    }
    cc = text == "CC";
    return true;
}

// Out-of-range settings are limited, never refused: with a range of 0–30, 35 stores 30 and -1
// stores 0.
double kvr_instrument_t::clamp(double value, const range_t& range)
{
    return std::min(std::max(value, range.low), range.high);
}

void kvr_instrument_t::set_voltage(int ch, double volts)
{
    channel(ch).voltage = clamp(volts, limits(ch).voltage);
}

void kvr_instrument_t::set_current(int ch, double amperes)
{
    channel(ch).current = clamp(amperes, limits(ch).current);
}

// While a list runs, its levels replace the programmed voltage and current.
levels_t kvr_instrument_t::levels(int ch) const
{
    const channel_t& c = channel(ch);
    if (c.run.running()) {
        return c.run.levels(now());
    }
    return {c.voltage, c.current};
}

reading_t kvr_instrument_t::output_of(int ch) const
{
    const int first = m_model.tracking_first;
    // Only the two channels from tracking_first, and only in series or parallel mode, act as one
    // supply; a model with tracking_first below 0 has no pair.
    const bool paired = first >= 0 && (ch == first || ch == first + 1)
        && (m_work_mode == work_series || m_work_mode == work_parallel);
    if (!paired) {
        return channel(ch).output ? regulate(levels(ch), channel(ch).load_ohms) : reading_t{};
    }
    // The pair drives the load of its first channel; each channel reports its share.
    if (!channel(first).output || !channel(first + 1).output) {
        return {};
    }
    const levels_t a = levels(first);
    const levels_t b = levels(first + 1);
    const double ohms = channel(first).load_ohms;
    // Series: voltages add, the lower limit applies. Example: CH1 10 V/1 A and CH2 5 V/2 A into 10
    // Ω give 1.5 A, over 1 A, so 1 A and 10 V; CH1 reports 10 × 10/15 ≈ 6.67 V.
    if (m_work_mode == work_series) {
        const reading_t both = regulate({a.voltage + b.voltage, std::min(a.current, b.current)}, ohms);
        const double total = a.voltage + b.voltage;
        // With both set to 0 V the shares are split evenly instead of dividing by zero.
        const double share = total > 0 ? (ch == first ? a.voltage : b.voltage) / total : 0.5;
        return {both.voltage * share, both.current};
    }
    // Parallel: the lower voltage applies and the current limits add; each channel reports its
    // share of the current.
    const reading_t both = regulate({std::min(a.voltage, b.voltage), a.current + b.current}, ohms);
    const double total = a.current + b.current;
    const double share = total > 0 ? (ch == first ? a.current : b.current) / total : 0.5;
    return {both.voltage, both.current * share};
}

void kvr_instrument_t::answer_number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    answer(text);
}

void kvr_instrument_t::answer_integer(long value)
{
    answer(std::to_string(value));
}

void kvr_instrument_t::answer_measured_voltage(int ch)
{
    const double volts = output_of(ch).voltage;
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    // 0.05 % of the reading and a couple of millivolts; an output that is off reads 0.
    const double noisy = volts > 0 ? std::max(0.0, volts * (1 + 0.0005 * unit(m_noise)) + 0.002 * unit(m_noise)) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", noisy);
    answer(text);
}

void kvr_instrument_t::answer_measured_current(int ch)
{
    const double amperes = output_of(ch).current;
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    // Same scheme as voltage, with ±0.5 mA as the fixed part.
    const double noisy
        = amperes > 0 ? std::max(0.0, amperes * (1 + 0.0005 * unit(m_noise)) + 0.0005 * unit(m_noise)) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", noisy);
    answer(text);
}

void kvr_instrument_t::start_list(int ch, std::size_t count, unsigned cycles, bool skip_empty)
{
    channel_t& c = channel(ch);
    // A list starts from the present levels when the output is on, otherwise from zero.
    const levels_t from = c.output ? levels(ch) : levels_t{};
    const std::size_t used = std::min(count, c.steps.size());
    std::vector<list_step_t> steps(c.steps.begin(), c.steps.begin() + static_cast<std::ptrdiff_t>(used));
    c.output = true;
    // The output is switched on first; when run.start returns false, list_ended switches it
    // straight back off.
    if (!c.run.start(std::move(steps), cycles, skip_empty, from, now())) {
        list_ended(ch);
    }
}

// Fields are an optional channel, a step number from 1 to m_list_steps, and a value. Without the
// channel field ch stays 0, which is CH1.
void kvr_instrument_t::list_step_field(std::string_view parameters, bool with_channel, step_field_t field)
{
    fields_t f;
    const std::size_t first = with_channel ? 1 : 0;
    int ch = 0;
    long number = 0;
    if (!split(parameters, first + 2, f) || (with_channel && !parse_channel(f[0], ch))
        || !parse_integer(f[first], 1, static_cast<long>(m_list_steps), number)) {
        return;
    }
    const std::string_view text = f[first + 1];
    list_step_t& s = step(ch, static_cast<std::size_t>(number - 1));
    // Slope mode takes FAST or SLOPE rather than a number, so it is handled before the numeric
    // parse.
    if (field == step_field_t::slope_mode) {
        if (text != "FAST" && text != "SLOPE") {
            push_error(-224, "Illegal parameter value");
            return;
        }
        s.slope = text == "SLOPE";
        return;
    }
    double value = 0;
    if (!parse_number(text, value)) {
        return;
    }
    const channel_limits_t& l = limits(ch);
    switch (field) {
    case step_field_t::voltage:
        s.voltage = clamp(value, l.voltage);
        break;
    case step_field_t::current:
        s.current = clamp(value, l.current);
        break;
    case step_field_t::width:
        s.width = clamp_width(value);
        break;
    case step_field_t::delay:
        s.delay = clamp_delay(value);
        break;
    case step_field_t::voltage_rise:
        s.voltage_rise = clamp(value, l.voltage_slope);
        break;
    case step_field_t::voltage_fall:
        s.voltage_fall = clamp(value, l.voltage_slope);
        break;
    case step_field_t::current_rise:
        s.current_rise = clamp(value, l.current_slope);
        break;
    case step_field_t::current_fall:
        s.current_fall = clamp(value, l.current_slope);
        break;
    case step_field_t::slope_mode:
        break;
    }
}

bool kvr_instrument_t::parse_cycles(std::string_view text, unsigned& cycles)
{
    // INF is stored as 0 cycles; digits must fall in 1..max_cycles, so a count of 0 only ever
    // comes from INF.
    if (text == "INF") {
        cycles = 0;
        return true;
    }
    long count = 0;
    if (!parse_integer(text, 1, static_cast<long>(m_model.max_cycles), count)) {
        return false;
    }
    cycles = static_cast<unsigned>(count);
    return true;
}

// Takes channel, step 1–5, volts, amperes and seconds, and writes them into the channel's list
// steps.
void kvr_instrument_t::timer_set(std::string_view parameters)
{
    fields_t f;
    int ch = 0;
    long number = 0;
    double volts = 0;
    double amperes = 0;
    double seconds = 0;
    if (!split(parameters, 5, f) || !parse_channel(f[0], ch) || !parse_integer(f[1], 1, 5, number)
        || !parse_number(f[2], volts) || !parse_number(f[3], amperes) || !parse_number(f[4], seconds)) {
        return;
    }
    list_step_t& s = step(ch, static_cast<std::size_t>(number - 1));
    s.voltage = clamp(volts, limits(ch).voltage);
    s.current = clamp(amperes, limits(ch).current);
    s.width = clamp_width(seconds);
}

// Off stops the run; on resumes a paused run with the output on, or starts the whole step list
// once with empty steps skipped. On while already running changes nothing.
void kvr_instrument_t::timer_switch(int ch, bool on)
{
    channel_t& c = channel(ch);
    if (!on) {
        c.run.stop();
    } else if (c.run.paused()) {
        c.output = true;
        c.run.resume(now());
    } else if (!c.run.running()) {
        start_list(ch, c.steps.size(), 1, true);
    }
}

// The timer pauses while the output is off.
void kvr_instrument_t::timer_output(int ch, bool on)
{
    channel_t& c = channel(ch);
    c.output = on;
    if (on) {
        c.run.resume(now());
    } else {
        c.run.pause(now());
    }
}

bool kvr_instrument_t::channel_only(std::string_view parameters, int& channel)
{
    fields_t f;
    return split(parameters, 1, f) && parse_channel(f[0], channel);
}

bool kvr_instrument_t::channel_switch(std::string_view parameters, int& channel, bool& on)
{
    fields_t f;
    return split(parameters, 2, f) && parse_channel(f[0], channel) && parse_switch(f[1], on);
}

// flag is a pointer to a bool member of channel_t, so one parser serves every on/off setting.
void kvr_instrument_t::set_channel_flag(std::string_view parameters, bool channel_t::*flag)
{
    int ch = 0;
    bool on = false;
    if (channel_switch(parameters, ch, on)) {
        channel(ch).*flag = on;
    }
}

void kvr_instrument_t::answer_channel_flag(std::string_view parameters, bool channel_t::*flag)
{
    int ch = 0;
    if (channel_only(parameters, ch)) {
        answer_integer(channel(ch).*flag ? 1 : 0);
    }
}

void kvr_instrument_t::channel_voltage(int, std::string_view parameters)
{
    fields_t f;
    int ch = 0;
    double volts = 0;
    if (split(parameters, 2, f) && parse_channel(f[0], ch) && parse_number(f[1], volts)) {
        set_voltage(ch, volts);
    }
}

void kvr_instrument_t::channel_current(int, std::string_view parameters)
{
    fields_t f;
    int ch = 0;
    double amperes = 0;
    if (split(parameters, 2, f) && parse_channel(f[0], ch) && parse_number(f[1], amperes)) {
        set_current(ch, amperes);
    }
}

void kvr_instrument_t::channel_voltage_query(int, std::string_view parameters)
{
    int ch = 0;
    if (channel_only(parameters, ch)) {
        // Answers the programmed voltage, not the level a running list is producing.
        answer_number(channel(ch).voltage);
    }
}

void kvr_instrument_t::channel_current_query(int, std::string_view parameters)
{
    int ch = 0;
    if (channel_only(parameters, ch)) {
        answer_number(channel(ch).current);
    }
}

void kvr_instrument_t::channel_measure_voltage(int, std::string_view parameters)
{
    int ch = 0;
    if (channel_only(parameters, ch)) {
        answer_measured_voltage(ch);
    }
}

void kvr_instrument_t::channel_measure_current(int, std::string_view parameters)
{
    int ch = 0;
    if (channel_only(parameters, ch)) {
        answer_measured_current(ch);
    }
}

} // namespace kvr_sim
