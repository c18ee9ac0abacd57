/*
 * Implements the Wren command set on top of kvr_instrument_t. The constructor binds each SCPI
 * header to a member handler through a row table. Each handler parses its parameters with the base
 * class's parsers and ignores the command when a parse fails. Commands act on channel 0, except
 * SOURCE:PRIORITY, which names its channel. The list runs only while both m_list_mode and the
 * channel output are on: output and list_state each start it when the other is already on and no
 * run is in progress, while output off, reset and list_ended clear the mode.
 */
#include "wren_instrument.h"

namespace kvr_sim {

namespace {

// Passed to the base constructor and used as the upper bound of SOURCE:LIST:STEP, so a list is
// programmed with 1 to 50 steps.
constexpr std::size_t max_steps = 50;

} // namespace

wren_instrument_t::wren_instrument_t(const model_info_t& model, int index)
    : kvr_instrument_t(model, index, max_steps)
{
    using self_t = wren_instrument_t;
    // Static, so the table is built once and shared by every instance; add_rows binds the rows to
    // this one. A query is its own row with a trailing '?', so a header and its query reach
    // different handlers.
    static const row_t<self_t> rows[] = {
        {"SOURCE:OUTPUT", &self_t::output},
        {"SOURCE:OUTPUT?", &self_t::output_query},
        {"SOURCE:VOLTAGE", &self_t::voltage},
        {"SOURCE:CURRENT", &self_t::current},
        {"SOURCE:VOLTAGE?", &self_t::voltage_query},
        {"SOURCE:CURRENT?", &self_t::current_query},
        {"MEASURE:VOLTAGE?", &self_t::measure_voltage},
        {"MEASURE:CURRENT?", &self_t::measure_current},
        {"SYSTEM:DEVICE:ROLE", &self_t::role},
        {"SYSTEM:DEVICE:ROLE?", &self_t::role_query},
        {"SOURCE:PRIORITY", &self_t::priority},
        {"SOURCE:PRIORITY?", &self_t::priority_query},
        {"SOURCE:LIST:STATE", &self_t::list_state},
        {"SOURCE:LIST:STATE?", &self_t::list_state_query},
        {"SOURCE:LIST:CYCLES", &self_t::list_cycles},
        {"SOURCE:LIST:STEP", &self_t::list_steps},
        {"SOURCE:LIST:VOLTAGE", &self_t::list_voltage},
        {"SOURCE:LIST:CURRENT", &self_t::list_current},
        {"SOURCE:LIST:WIDTH", &self_t::list_width},
        {"SOURCE:LIST:DELAY", &self_t::list_delay},
        {"SOURCE:LIST:SLOPE:MODE", &self_t::list_slope_mode},
        {"SOURCE:LIST:VOLTAGE:RISE:SLOPE", &self_t::list_voltage_rise},
        {"SOURCE:LIST:VOLTAGE:FALL:SLOPE", &self_t::list_voltage_fall},
        {"SOURCE:LIST:CURRENT:RISE:SLOPE", &self_t::list_current_rise},
        {"SOURCE:LIST:CURRENT:FALL:SLOPE", &self_t::list_current_fall},
        {"SOURCE:LIST:WAIT:STATE", &self_t::list_wait},
    };
    add_rows(*this, rows);
}

void wren_instrument_t::reset()
{
    // The base reset runs first; clearing the mode afterwards makes a reset instrument answer 0 to
    // SOURCE:LIST:STATE?.
    kvr_instrument_t::reset();
    m_list_mode = false;
}

void wren_instrument_t::list_ended(int ch)
{
    // Clearing the mode when the run ends means a finished list reads off and a later OUTPUT ON
    // does not restart it.
    kvr_instrument_t::list_ended(ch);
    m_list_mode = false;
}

void wren_instrument_t::output(int, std::string_view parameters)
{
    bool on = false;
    if (!parse_switch(parameters, on)) {
        return;
    }
    channel_t& c = channel(0);
    if (!on) {
        // Switching off aborts a list, so the list state reads off again.
        c.output = false;
        c.run.stop();
        m_list_mode = false;
    } else if (m_list_mode && !c.run.running()) {
        start_list(0, c.step_count, c.cycles, false);
    } else {
        c.output = true;
    }
}

void wren_instrument_t::output_query(int, std::string_view parameters)
{
    if (no_parameters(parameters)) {
        answer_integer(channel(0).output ? 1 : 0);
    }
}

void wren_instrument_t::voltage(int, std::string_view parameters)
{
    double volts = 0;
    if (parse_number(parameters, volts)) {
        set_voltage(0, volts);
    }
}

void wren_instrument_t::current(int, std::string_view parameters)
{
    double amperes = 0;
    if (parse_number(parameters, amperes)) {
        set_current(0, amperes);
    }
}

void wren_instrument_t::voltage_query(int, std::string_view parameters)
{
    if (no_parameters(parameters)) {
        answer_number(channel(0).voltage);
    }
}

void wren_instrument_t::current_query(int, std::string_view parameters)
{
    if (no_parameters(parameters)) {
        answer_number(channel(0).current);
    }
}

void wren_instrument_t::measure_voltage(int, std::string_view parameters)
{
    if (no_parameters(parameters)) {
        answer_measured_voltage(0);
    }
}

void wren_instrument_t::measure_current(int, std::string_view parameters)
{
    if (no_parameters(parameters)) {
        answer_measured_current(0);
    }
}

void wren_instrument_t::role(int, std::string_view parameters)
{
    int mode = 0;
    // An unrecognised role token leaves m_work_mode unchanged.
    if (parse_work_mode(parameters, mode)) {
        m_work_mode = mode;
    }
}

void wren_instrument_t::role_query(int, std::string_view parameters)
{
    if (no_parameters(parameters)) {
        answer(work_mode_token(m_work_mode));
    }
}

void wren_instrument_t::priority(int, std::string_view parameters)
{
    fields_t f;
    int ch = 0;
    bool cc = false;
    // The only command here with two fields, a channel then CC or CV. The && chain runs left to
    // right, so ch is used only after parse_channel accepted it.
    if (split(parameters, 2, f) && parse_channel(f[0], ch) && parse_priority(f[1], cc)) {
        channel(ch).cc_priority = cc;
    }
}

void wren_instrument_t::priority_query(int, std::string_view parameters)
{
    if (no_parameters(parameters)) {
        // The query reports channel 0 only, whatever channel the setter was given.
        answer(channel(0).cc_priority ? "CC" : "CV");
    }
}

void wren_instrument_t::list_state(int, std::string_view parameters)
{
    bool on = false;
    if (!parse_switch(parameters, on)) {
        return;
    }
    // The mode is stored even while the output is off, so a later OUTPUT ON starts the list.
    // Switching it off stops any run but leaves the output as it is.
    m_list_mode = on;
    channel_t& c = channel(0);
    if (!on) {
        c.run.stop();
    } else if (c.output && !c.run.running()) {
        start_list(0, c.step_count, c.cycles, false);
    }
}

void wren_instrument_t::list_state_query(int, std::string_view parameters)
{
    if (no_parameters(parameters)) {
        answer_integer(m_list_mode ? 1 : 0);
    }
}

void wren_instrument_t::list_cycles(int, std::string_view parameters)
{
    unsigned cycles = 0;
    if (parse_cycles(parameters, cycles)) {
        channel(0).cycles = cycles;
    }
}

void wren_instrument_t::list_steps(int, std::string_view parameters)
{
    long count = 0;
    // parse_integer is given 1 and max_steps as its bounds, and step_count changes only when it
    // accepts the value.
    if (parse_integer(parameters, 1, static_cast<long>(max_steps), count)) {
        channel(0).step_count = static_cast<std::size_t>(count);
    }
}

void wren_instrument_t::list_voltage(int, std::string_view parameters)
{
    // The nine list field handlers differ only in the step_field_t they pass, and all pass false.
    list_step_field(parameters, false, step_field_t::voltage);
}

void wren_instrument_t::list_current(int, std::string_view parameters)
{
    list_step_field(parameters, false, step_field_t::current);
}

void wren_instrument_t::list_width(int, std::string_view parameters)
{
    list_step_field(parameters, false, step_field_t::width);
}

void wren_instrument_t::list_delay(int, std::string_view parameters)
{
    list_step_field(parameters, false, step_field_t::delay);
}

void wren_instrument_t::list_slope_mode(int, std::string_view parameters)
{
    list_step_field(parameters, false, step_field_t::slope_mode);
}

void wren_instrument_t::list_voltage_rise(int, std::string_view parameters)
{
    list_step_field(parameters, false, step_field_t::voltage_rise);
}

void wren_instrument_t::list_voltage_fall(int, std::string_view parameters)
{
    list_step_field(parameters, false, step_field_t::voltage_fall);
}

void wren_instrument_t::list_current_rise(int, std::string_view parameters)
{
    list_step_field(parameters, false, step_field_t::current_rise);
}

void wren_instrument_t::list_current_fall(int, std::string_view parameters)
{
    list_step_field(parameters, false, step_field_t::current_fall);
}

void wren_instrument_t::list_wait(int, std::string_view parameters)
{
    bool on = false;
    if (!parse_switch(parameters, on)) {
        return;
    }
    // ON pauses the run and OFF resumes it, both at now(), the moment of the command.
    if (on) {
        channel(0).run.pause(now());
    } else {
        channel(0).run.resume(now());
    }
}

} // namespace kvr_sim
