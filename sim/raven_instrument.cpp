/*
 * Implements the Raven command set on kvr_instrument_t. The constructor registers a static table
 * of header handlers and adds the output-enable rows only for models whose model_info_t sets
 * output_enable. switch_output and list_state both start a channel's list only when four things
 * hold: instrument-wide list mode is on, the channel's output is on or being switched on, the
 * channel is list-enabled, and its list is not already running. List contents are written one
 * field at a time through list_step_field, while LIST:STEP sets the step count directly.
 */
#include "raven_instrument.h"

namespace kvr_sim {

namespace {

// Size of each channel's step storage and the upper bound LIST:STEP accepts for the step count.
constexpr std::size_t max_steps = 50;

} // namespace

raven_instrument_t::raven_instrument_t(const model_info_t& model, int index)
    : kvr_instrument_t(model, index, max_steps)
{
    using self_t = raven_instrument_t;
    static const row_t<self_t> rows[] = {
        {"SOURCE:OUTPUT:ALL", &self_t::output_all},
        {"OUTPUT:CHANNEL:STATE", &self_t::output},
        {"OUTPUT:CHANNEL:STATE?", &self_t::output_query},
        {"LIST:STATE", &self_t::list_state},
        {"LIST:STATE?", &self_t::list_state_query},
        {"SOURCE:VOLTAGE", &self_t::channel_voltage},
        {"SOURCE:CURRENT", &self_t::channel_current},
        {"SOURCE:VOLTAGE?", &self_t::channel_voltage_query},
        {"SOURCE:CURRENT?", &self_t::channel_current_query},
        {"MEASURE:VOLTAGE?", &self_t::channel_measure_voltage},
        {"MEASURE:CURRENT?", &self_t::channel_measure_current},
        {"SYSTEM:DEVICE:ROLE", &self_t::role},
        {"SYSTEM:DEVICE:ROLE?", &self_t::role_query},
        {"SOURCE:PRIORITY", &self_t::priority},
        // Spelled so by the instrument, with the Q.
        {"SOURCE:PRIORITYQ?", &self_t::priority_query},
        {"LIST:CYCLES", &self_t::list_cycles},
        {"LIST:STEP", &self_t::list_steps},
        {"LIST:VOLTAGE", &self_t::list_voltage},
        {"LIST:CURRENT", &self_t::list_current},
        {"LIST:WIDTH", &self_t::list_width},
        {"LIST:DELAY", &self_t::list_delay},
        {"LIST:SLOPE:MODE", &self_t::list_slope_mode},
        {"LIST:VOLTAGE:RISE:SLOPE", &self_t::list_voltage_rise},
        {"LIST:VOLTAGE:FALL:SLOPE", &self_t::list_voltage_fall},
        {"LIST:CURRENT:RISE:SLOPE", &self_t::list_current_rise},
        {"LIST:CURRENT:FALL:SLOPE", &self_t::list_current_fall},
        {"LIST:WAIT:STATE", &self_t::list_wait},
    };
    static const row_t<self_t> enable_rows[] = {
        {"OUTPUT:SET:ON:STATE", &self_t::output_enable},
        {"OUTPUT:SET:ON:STATE?", &self_t::output_enable_query},
        {"LIST:OUTPUT:ENABLE", &self_t::list_enable},
        {"LIST:OUTPUT:ENABLE?", &self_t::list_enable_query},
    };
    add_rows(*this, rows);
    // On models without output_enable these four headers are never registered, and list_enabled
    // treats every channel as enabled.
    if (model.output_enable) {
        add_rows(*this, enable_rows);
    }
}

void raven_instrument_t::reset()
{
    kvr_instrument_t::reset();
    // List mode belongs to the whole instrument, so reset turns it off once for all channels.
    m_list_mode = false;
}

bool raven_instrument_t::list_enabled(int ch) const
{
    // Without the output_enable feature there is no per-channel list enable, so every channel
    // counts as enabled; with it, the channel's list_enable flag decides.
    return !model().output_enable || channel(ch).list_enable;
}

void raven_instrument_t::switch_output(int ch, bool on)
{
    channel_t& c = channel(ch);
    // Switching off both clears the output and stops any running list.
    if (!on) {
        c.output = false;
        c.run.stop();
        return;
    }
    // With list mode on, switching on starts the list from its stored step count and cycles, and
    // this branch does not set c.output itself. When list mode is off, the channel is not
    // list-enabled, or its list already runs, only the output flag is set.
    if (m_list_mode && list_enabled(ch) && !c.run.running()) {
        start_list(ch, c.step_count, c.cycles, false);
    } else {
        c.output = true;
    }
}

void raven_instrument_t::output_all(int, std::string_view parameters)
{
    bool on = false;
    if (parse_switch(parameters, on)) {
        // Each channel goes through switch_output, so ALL ON with list mode on starts the list of
        // every enabled channel.
        for (int ch = 0; ch < channels(); ++ch) {
            switch_output(ch, on);
        }
    }
}

void raven_instrument_t::output(int, std::string_view parameters)
{
    int ch = 0;
    bool on = false;
    if (channel_switch(parameters, ch, on)) {
        switch_output(ch, on);
    }
}

void raven_instrument_t::output_query(int, std::string_view parameters)
{
    answer_channel_flag(parameters, &channel_t::output);
}

void raven_instrument_t::list_state(int, std::string_view parameters)
{
    bool on = false;
    if (!parse_switch(parameters, on)) {
        return;
    }
    // Stored before the loop so later output commands see the new mode; the loop itself handles
    // channels whose output is already on.
    m_list_mode = on;
    for (int ch = 0; ch < channels(); ++ch) {
        channel_t& c = channel(ch);
        // Switching list mode off stops every list but leaves each output as it is.
        if (!on) {
            c.run.stop();
        } else if (c.output && list_enabled(ch) && !c.run.running()) {
            start_list(ch, c.step_count, c.cycles, false);
        }
    }
}

void raven_instrument_t::list_state_query(int, std::string_view parameters)
{
    if (no_parameters(parameters)) {
        answer_integer(m_list_mode ? 1 : 0);
    }
}

// The role belongs to the instrument; the channel only has to exist.
void raven_instrument_t::role(int, std::string_view parameters)
{
    fields_t f;
    int ch = 0;
    int mode = 0;
    // Any mode parse_work_mode accepts is stored, without the three-mode restriction that Puma's
    // TRACK applies.
    if (split(parameters, 2, f) && parse_channel(f[0], ch) && parse_work_mode(f[1], mode)) {
        m_work_mode = mode;
    }
}

void raven_instrument_t::role_query(int, std::string_view parameters)
{
    int ch = 0;
    if (channel_only(parameters, ch)) {
        // Answered as a token, where Puma's TRACK? answers with a number.
        answer(work_mode_token(m_work_mode));
    }
}

void raven_instrument_t::priority(int, std::string_view parameters)
{
    fields_t f;
    int ch = 0;
    bool cc = false;
    if (split(parameters, 2, f) && parse_channel(f[0], ch) && parse_priority(f[1], cc)) {
        // A true cc_priority means CC priority; the query answers CC or CV from it.
        channel(ch).cc_priority = cc;
    }
}

void raven_instrument_t::priority_query(int, std::string_view parameters)
{
    int ch = 0;
    if (channel_only(parameters, ch)) {
        answer(channel(ch).cc_priority ? "CC" : "CV");
    }
}

void raven_instrument_t::output_enable(int, std::string_view parameters)
{
    set_channel_flag(parameters, &channel_t::output_enable);
}

void raven_instrument_t::output_enable_query(int, std::string_view parameters)
{
    answer_channel_flag(parameters, &channel_t::output_enable);
}

void raven_instrument_t::list_enable(int, std::string_view parameters)
{
    set_channel_flag(parameters, &channel_t::list_enable);
}

void raven_instrument_t::list_enable_query(int, std::string_view parameters)
{
    answer_channel_flag(parameters, &channel_t::list_enable);
}

void raven_instrument_t::list_cycles(int, std::string_view parameters)
{
    fields_t f;
    int ch = 0;
    unsigned cycles = 0;
    // Validated by parse_cycles rather than against the model's max_cycles as on Puma.
    if (split(parameters, 2, f) && parse_channel(f[0], ch) && parse_cycles(f[1], cycles)) {
        channel(ch).cycles = cycles;
    }
}

void raven_instrument_t::list_steps(int, std::string_view parameters)
{
    fields_t f;
    int ch = 0;
    long count = 0;
    if (split(parameters, 2, f) && parse_channel(f[0], ch)
        && parse_integer(f[1], 1, static_cast<long>(max_steps), count)) {
        // The count is set outright here, whereas Puma's LIST:SET only ever raises it.
        channel(ch).step_count = static_cast<std::size_t>(count);
    }
}

void raven_instrument_t::list_voltage(int, std::string_view parameters)
{
    // All nine LIST field commands share list_step_field and differ only in the step_field_t they
    // pass.
    list_step_field(parameters, true, step_field_t::voltage);
}

void raven_instrument_t::list_current(int, std::string_view parameters)
{
    list_step_field(parameters, true, step_field_t::current);
}

void raven_instrument_t::list_width(int, std::string_view parameters)
{
    list_step_field(parameters, true, step_field_t::width);
}

void raven_instrument_t::list_delay(int, std::string_view parameters)
{
    list_step_field(parameters, true, step_field_t::delay);
}

void raven_instrument_t::list_slope_mode(int, std::string_view parameters)
{
    list_step_field(parameters, true, step_field_t::slope_mode);
}

void raven_instrument_t::list_voltage_rise(int, std::string_view parameters)
{
    list_step_field(parameters, true, step_field_t::voltage_rise);
}

void raven_instrument_t::list_voltage_fall(int, std::string_view parameters)
{
    list_step_field(parameters, true, step_field_t::voltage_fall);
}

void raven_instrument_t::list_current_rise(int, std::string_view parameters)
{
    list_step_field(parameters, true, step_field_t::current_rise);
}

void raven_instrument_t::list_current_fall(int, std::string_view parameters)
{
    list_step_field(parameters, true, step_field_t::current_fall);
}

void raven_instrument_t::list_wait(int, std::string_view parameters)
{
    bool on = false;
    if (!parse_switch(parameters, on)) {
        return;
    }
    // The command takes no channel: ON pauses and OFF resumes every channel's run at the current
    // time, just as LIST:STATE acts on every channel.
    for (int ch = 0; ch < channels(); ++ch) {
        if (on) {
            channel(ch).run.pause(now());
        } else {
            channel(ch).run.resume(now());
        }
    }
}

} // namespace kvr_sim
