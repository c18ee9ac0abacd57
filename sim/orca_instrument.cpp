/*
 * Command table for the Orca series. The constructor registers header patterns mapped to member
 * handlers, and adds the timer commands only when the model record has a timer. Handlers for CH<n>
 * headers get the channel through their int argument; the others parse a channel from their
 * parameters. Input that does not parse is ignored without an answer. Valid input changes channel
 * state or queues an answer through the base class.
 */
#include "orca_instrument.h"

#include <cstdio>

namespace kvr_sim {

namespace {

// The number of timer steps per channel, handed to the base class.
constexpr std::size_t timer_steps = 5;

} // namespace

orca_instrument_t::orca_instrument_t(const model_info_t& model, int index)
    : kvr_instrument_t(model, index, timer_steps)
{
    using self_t = orca_instrument_t;
    // These static tables are built once and registered with each new instance by add_rows.
    static const row_t<self_t> rows[] = {
        {"OUTPUT", &self_t::output},
        {"SYSTEM:STATUS?", &self_t::status},
        {"CH<n>:VOLTAGE", &self_t::voltage},
        {"CH<n>:CURRENT", &self_t::current},
        {"CH<n>:VOLTAGE?", &self_t::voltage_query},
        {"CH<n>:CURRENT?", &self_t::current_query},
        {"MEASURE:VOLTAGE?", &self_t::measure_voltage},
        {"MEASURE:CURRENT?", &self_t::measure_current},
        {"OUTPUT:TRACK", &self_t::track},
    };
    static const row_t<self_t> timer_rows[] = {
        {"TIMER", &self_t::timer},
        {"TIMER:SET", &self_t::timer_step},
    };
    add_rows(*this, rows);
    if (model.timer) {
        add_rows(*this, timer_rows);
    }
}

// Expects two fields, a channel and an on/off switch. The change goes through timer_output.
void orca_instrument_t::output(int, std::string_view parameters)
{
    fields_t f;
    int ch = 0;
    bool on = false;
    if (split(parameters, 2, f) && parse_channel(f[0], ch) && parse_switch(f[1], on)) {
        timer_output(ch, on);
    }
}

void orca_instrument_t::status(int, std::string_view parameters)
{
    if (!no_parameters(parameters)) {
        return;
    }
    // Bits 2–3 hold the work mode (3 for series, 2 for parallel, 0 otherwise). Bit 4 plus the
    // channel marks output on, and bit 6 plus the channel marks running. Example: series mode,
    // channel 0 on and channel 1 running gives 0x0C|0x10|0x80 = 0x9C, answered as "9C".
    unsigned word = 0;
    if (m_work_mode == work_series) {
        word |= 3U << 2;
    } else if (m_work_mode == work_parallel) {
        word |= 2U << 2;
    }
    for (int ch = 0; ch < 2; ++ch) {
        const auto shift = static_cast<unsigned>(ch);
        word |= channel(ch).output ? 0x10U << shift : 0;
        word |= channel(ch).run.running() ? 0x40U << shift : 0;
    }
    // The largest possible word is 0xFC, so two hex digits plus the terminator fit in 8 bytes.
    char text[8];
    std::snprintf(text, sizeof text, "%02X", word);
    answer(text);
}

void orca_instrument_t::voltage(int ch, std::string_view parameters)
{
    double volts = 0;
    if (parse_number(parameters, volts)) {
        set_voltage(ch, volts);
    }
}

void orca_instrument_t::current(int ch, std::string_view parameters)
{
    double amperes = 0;
    if (parse_number(parameters, amperes)) {
        set_current(ch, amperes);
    }
}

void orca_instrument_t::voltage_query(int ch, std::string_view parameters)
{
    if (no_parameters(parameters)) {
        answer_number(channel(ch).voltage);
    }
}

void orca_instrument_t::current_query(int ch, std::string_view parameters)
{
    if (no_parameters(parameters)) {
        answer_number(channel(ch).current);
    }
}

void orca_instrument_t::measure_voltage(int, std::string_view parameters)
{
    int ch = 0;
    if (parse_channel(parameters, ch)) {
        answer_measured_voltage(ch);
    }
}

void orca_instrument_t::measure_current(int, std::string_view parameters)
{
    int ch = 0;
    if (parse_channel(parameters, ch)) {
        answer_measured_current(ch);
    }
}

void orca_instrument_t::track(int, std::string_view parameters)
{
    long mode = 0;
    // Accepted values run from work_independent to work_parallel. Other or non-numeric input
    // leaves the mode unchanged.
    if (parse_integer(parameters, work_independent, work_parallel, mode)) {
        m_work_mode = static_cast<int>(mode);
    }
}

void orca_instrument_t::timer(int, std::string_view parameters)
{
    fields_t f;
    int ch = 0;
    bool on = false;
    if (split(parameters, 2, f) && parse_channel(f[0], ch) && parse_switch(f[1], on)) {
        timer_switch(ch, on);
    }
}

// Passes the parameters unparsed to the base class's timer_set.
void orca_instrument_t::timer_step(int, std::string_view parameters)
{
    timer_set(parameters);
}

} // namespace kvr_sim
