/*
 * Builds the lynx series on the shared instrument by mapping its command headers to handlers in
 * the constructor. Each handler first parses its parameters with the base helpers, which queue an
 * error and return false on bad input, and only then acts. The handlers work on channel 0, or on
 * the channel named in the parameters for output and timer. The timer uses the base's five-step
 * list, with the output and timer switches going through timer_output() and timer_switch().
 */
#include "lynx_instrument.h"

#include <cstdio>

namespace kvr_sim {

namespace {

// Handed to the base constructor as its list_steps.
constexpr std::size_t timer_steps = 5;

} // namespace

lynx_instrument_t::lynx_instrument_t(const model_info_t& model, int index)
    : kvr_instrument_t(model, index, timer_steps)
{
    using self_t = lynx_instrument_t;
    // The table is static, built once and shared by every instance; add_rows binds each handler to
    // this instance. No header holds "CH<n>", so each header is registered once and its handler
    // gets -1.
    static const row_t<self_t> rows[] = {
        {"OUTPUT", &self_t::output},
        {"SYSTEM:STATUS?", &self_t::status},
        {"VOLTAGE", &self_t::voltage},
        {"CURRENT", &self_t::current},
        {"VOLTAGE?", &self_t::voltage_query},
        {"CURRENT?", &self_t::current_query},
        {"MEASURE:VOLTAGE?", &self_t::measure_voltage},
        {"MEASURE:CURRENT?", &self_t::measure_current},
        {"MODE:SET", &self_t::sense},
        {"TIMER", &self_t::timer},
        {"TIMER:SET", &self_t::timer_step},
    };
    add_rows(*this, rows);
}

void lynx_instrument_t::output(int, std::string_view parameters)
{
    fields_t f;
    int ch = 0;
    bool on = false;
    // The && chain stops at the first failing helper, which has already queued its error, so bad
    // input changes nothing.
    if (split(parameters, 2, f) && parse_channel(f[0], ch) && parse_switch(f[1], on)) {
        timer_output(ch, on);
    }
}

void lynx_instrument_t::status(int, std::string_view parameters)
{
    if (!no_parameters(parameters)) {
        return;
    }
    unsigned word = 0;
    // Bit 0x10 is output on, 0x20 four-wire sensing and 0x40 a running list; output on with
    // four-wire gives 0x30, answered as "30".
    word |= channel(0).output ? 0x10U : 0;
    word |= channel(0).four_wire ? 0x20U : 0;
    word |= channel(0).run.running() ? 0x40U : 0;
    char text[8];
    // Two upper-case hex digits, zero-padded; the word is at most 0x70, so it fits the buffer.
    std::snprintf(text, sizeof text, "%02X", word);
    answer(text);
}

void lynx_instrument_t::voltage(int, std::string_view parameters)
{
    double volts = 0;
    if (parse_number(parameters, volts)) {
        set_voltage(0, volts);
    }
}

void lynx_instrument_t::current(int, std::string_view parameters)
{
    double amperes = 0;
    if (parse_number(parameters, amperes)) {
        set_current(0, amperes);
    }
}

void lynx_instrument_t::voltage_query(int, std::string_view parameters)
{
    if (no_parameters(parameters)) {
        // Answers the stored set value, not the measured output.
        answer_number(channel(0).voltage);
    }
}

void lynx_instrument_t::current_query(int, std::string_view parameters)
{
    if (no_parameters(parameters)) {
        answer_number(channel(0).current);
    }
}

void lynx_instrument_t::measure_voltage(int, std::string_view parameters)
{
    if (no_parameters(parameters)) {
        answer_measured_voltage(0);
    }
}

void lynx_instrument_t::measure_current(int, std::string_view parameters)
{
    if (no_parameters(parameters)) {
        answer_measured_current(0);
    }
}

void lynx_instrument_t::sense(int, std::string_view parameters)
{
    bool four_wire = false;
    if (parse_sense(parameters, four_wire)) {
        channel(0).four_wire = four_wire;
    }
}

void lynx_instrument_t::timer(int, std::string_view parameters)
{
    fields_t f;
    int ch = 0;
    bool on = false;
    if (split(parameters, 2, f) && parse_channel(f[0], ch) && parse_switch(f[1], on)) {
        timer_switch(ch, on);
    }
}

void lynx_instrument_t::timer_step(int, std::string_view parameters)
{
    timer_set(parameters);
}

} // namespace kvr_sim
