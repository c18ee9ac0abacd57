/*
 * Implements the Puma command set on top of kvr_instrument_t. The constructor registers a static
 * table that maps each command header to a handler. Each handler parses its parameters with the
 * base helpers, returns early on bad input, and otherwise changes per-channel state. List steps
 * are built one at a time. Runs, pauses and stops fan out through group_of to every coupled
 * channel. Every output command goes through switch_output, so switching an output off by command
 * also stops its list.
 */
#include "puma_instrument.h"

#include <algorithm>

namespace kvr_sim {

namespace {

// Bounds both the per-channel step storage handed to the base class and the step numbers LIST:SET
// accepts (1 to 50).
constexpr std::size_t max_steps = 50;

} // namespace

puma_instrument_t::puma_instrument_t(const model_info_t& model, int index)
    : kvr_instrument_t(model, index, max_steps)
{
    using self_t = puma_instrument_t;
    // Static, so one table serves every Puma instance; each query has its own row with the
    // trailing question mark and its own handler.
    static const row_t<self_t> rows[] = {
        {"SOURCE:OUTPUT:ALL", &self_t::output_all},
        {"SOURCE:OUTPUT", &self_t::output},
        {"SOURCE:OUTPUT?", &self_t::output_query},
        {"SOURCE:VOLTAGE", &self_t::channel_voltage},
        {"SOURCE:CURRENT", &self_t::channel_current},
        {"SOURCE:VOLTAGE?", &self_t::channel_voltage_query},
        {"SOURCE:CURRENT?", &self_t::channel_current_query},
        {"MEASURE:VOLTAGE?", &self_t::channel_measure_voltage},
        {"MEASURE:CURRENT?", &self_t::channel_measure_current},
        {"OUTPUT:TRACK", &self_t::track},
        {"OUTPUT:TRACK?", &self_t::track_query},
        {"SOURCE:MODE", &self_t::sense},
        {"SOURCE:MODE?", &self_t::sense_query},
        {"LIST:COUP", &self_t::coupling},
        {"LIST:COUP?", &self_t::coupling_query},
        {"LIST:SET", &self_t::list_set},
        {"LIST:CLEAR", &self_t::list_clear},
        {"LIST:CYCLES", &self_t::list_cycles},
        {"LIST:CONTINUOUS", &self_t::list_continuous},
        {"LIST:RUN", &self_t::list_run},
        {"LIST:RUN?", &self_t::list_run_query},
        {"LIST:WAIT", &self_t::list_wait},
    };
    add_rows(*this, rows);
    // Runs after the rows are in place, so a new instrument starts with every step count at zero.
    reset();
}

void puma_instrument_t::reset()
{
    kvr_instrument_t::reset();
    // The list holds the steps given since the last clear.
    for (int ch = 0; ch < channels(); ++ch) {
        channel(ch).step_count = 0;
    }
}

std::vector<int> puma_instrument_t::group_of(int ch) const
{
    // The requested channel always comes first, then the other coupled channels in index order; an
    // uncoupled channel is a group of one even when others are coupled. With indices 0, 2 and 3
    // coupled, group_of(2) gives {2, 0, 3} and group_of(1) gives {1}.
    std::vector<int> group{ch};
    if (channel(ch).list_coupled) {
        for (int other = 0; other < channels(); ++other) {
            if (other != ch && channel(other).list_coupled) {
                group.push_back(other);
            }
        }
    }
    return group;
}

void puma_instrument_t::switch_output(int ch, bool on)
{
    channel(ch).output = on;
    // Only switching off touches the list: a running list is stopped with its output, while
    // switching on never starts one.
    if (!on) {
        channel(ch).run.stop();
    }
}

void puma_instrument_t::output_all(int, std::string_view parameters)
{
    bool on = false;
    if (parse_switch(parameters, on)) {
        for (int ch = 0; ch < channels(); ++ch) {
            switch_output(ch, on);
        }
    }
}

void puma_instrument_t::output(int, std::string_view parameters)
{
    int ch = 0;
    bool on = false;
    if (channel_switch(parameters, ch, on)) {
        switch_output(ch, on);
    }
}

void puma_instrument_t::output_query(int, std::string_view parameters)
{
    answer_channel_flag(parameters, &channel_t::output);
}

void puma_instrument_t::track(int, std::string_view parameters)
{
    int mode = 0;
    if (!parse_work_mode(parameters, mode)) {
        return;
    }
    // Tracking pairs channels of one instrument; group roles are not Puma's.
    if (mode != work_independent && mode != work_series && mode != work_parallel) {
        push_error(-224, "Illegal parameter value");
        return;
    }
    m_work_mode = mode;
}

void puma_instrument_t::track_query(int, std::string_view parameters)
{
    if (no_parameters(parameters)) {
        answer_integer(m_work_mode);
    }
}

void puma_instrument_t::sense(int, std::string_view parameters)
{
    fields_t f;
    int ch = 0;
    bool four_wire = false;
    if (!split(parameters, 2, f) || !parse_channel(f[0], ch) || !parse_sense(f[1], four_wire)) {
        return;
    }
    // Only the CH2/CH3 pair has sense terminals.
    if (four_wire && ch != 1 && ch != 2) {
        push_error(-224, "Illegal parameter value");
        return;
    }
    channel(ch).four_wire = four_wire;
}

void puma_instrument_t::sense_query(int, std::string_view parameters)
{
    answer_channel_flag(parameters, &channel_t::four_wire);
}

void puma_instrument_t::coupling(int, std::string_view parameters)
{
    set_channel_flag(parameters, &channel_t::list_coupled);
}

void puma_instrument_t::coupling_query(int, std::string_view parameters)
{
    answer_channel_flag(parameters, &channel_t::list_coupled);
}

void puma_instrument_t::list_set(int, std::string_view parameters)
{
    fields_t f;
    int ch = 0;
    long number = 0;
    double volts = 0;
    double amperes = 0;
    double seconds = 0;
    if (!split(parameters, 5, f) || !parse_channel(f[0], ch)
        || !parse_integer(f[1], 1, static_cast<long>(max_steps), number) || !parse_number(f[2], volts)
        || !parse_number(f[3], amperes) || !parse_number(f[4], seconds)) {
        return;
    }
    // Step numbers count from 1 on the wire; parse_integer has already bounded number to 1..50, so
    // index is 0..49.
    const auto index = static_cast<std::size_t>(number - 1);
    list_step_t& s = step(ch, index);
    // The step is reset first, so any field this command does not set holds its default rather
    // than what an earlier LIST:SET left there.
    s = list_step_t{};
    s.voltage = clamp(volts, limits(ch).voltage);
    s.current = clamp(amperes, limits(ch).current);
    s.width = clamp_width(seconds);
    // The count only grows: setting step 5 and then step 2 leaves it at 5, and setting step 5
    // first counts steps 1 to 4 as part of the list, whatever they hold.
    channel(ch).step_count = std::max(channel(ch).step_count, index + 1);
}

void puma_instrument_t::list_clear(int, std::string_view parameters)
{
    int ch = 0;
    if (channel_only(parameters, ch)) {
        // Besides zeroing the count, every stored step goes back to its default.
        std::fill(channel(ch).steps.begin(), channel(ch).steps.end(), list_step_t{});
        channel(ch).step_count = 0;
    }
}

void puma_instrument_t::list_cycles(int, std::string_view parameters)
{
    fields_t f;
    int ch = 0;
    long cycles = 0;
    if (split(parameters, 2, f) && parse_channel(f[0], ch)
        && parse_integer(f[1], 1, static_cast<long>(model().max_cycles), cycles)) {
        channel(ch).cycles = static_cast<unsigned>(cycles);
    }
}

void puma_instrument_t::list_continuous(int, std::string_view parameters)
{
    set_channel_flag(parameters, &channel_t::continuous);
}

void puma_instrument_t::list_run(int, std::string_view parameters)
{
    int ch = 0;
    bool on = false;
    if (!channel_switch(parameters, ch, on)) {
        return;
    }
    for (const int member : group_of(ch)) {
        channel_t& c = channel(member);
        if (!on) {
            c.run.stop();
        } else if (!c.run.running()) {
            // Continuous channels are started with 0 cycles instead of their stored count. A
            // channel that is already running is left alone, so a second ON does not start it
            // again.
            start_list(member, c.step_count, c.continuous ? 0 : c.cycles, false);
        }
    }
}

void puma_instrument_t::list_run_query(int, std::string_view parameters)
{
    int ch = 0;
    if (channel_only(parameters, ch)) {
        answer_integer(channel(ch).run.running() ? 1 : 0);
    }
}

void puma_instrument_t::list_wait(int, std::string_view parameters)
{
    int ch = 0;
    bool on = false;
    if (!channel_switch(parameters, ch, on)) {
        return;
    }
    for (const int member : group_of(ch)) {
        if (on) {
            // ON pauses and OFF resumes every channel in the group, each at the current time.
            channel(member).run.pause(now());
        } else {
            channel(member).run.resume(now());
        }
    }
}

} // namespace kvr_sim
