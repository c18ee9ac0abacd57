/*
 * Keeps one channel's list run as plain state measured against a steady clock. start() stores the
 * steps and works out one cycle's length, advance() walks step boundaries up to a given time and
 * counts cycles, and levels() gives the set values at a time within the current step. pause() and
 * resume() shift the step's start by the paused interval, so the run picks up where it stopped.
 * Slope steps ramp from where the step before ended (m_from) toward their own set values.
 */
#include "list_run.h"

#include <algorithm>
#include <utility>

namespace kvr_sim {

namespace {

using clock_type = list_run_t::clock_t;

// A floor on every step's length, so zero-width steps still take time and the loop in advance()
// always moves forward.
constexpr clock_type::duration shortest_step = std::chrono::milliseconds(1);

double seconds(clock_type::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Moves from toward to at rise when going up and fall when going down, per second, never past to;
// a rate of 0 jumps straight there. From 0 to 5 V at 2 V/s gives 3 V after 1.5 s and 5 V after 4
// s.
double ramp(double from, double to, double rise, double fall, double elapsed)
{
    if (to >= from) {
        return rise > 0 ? std::min(to, from + rise * elapsed) : to;
    }
    return fall > 0 ? std::max(to, from - fall * elapsed) : to;
}

} // namespace

bool list_run_t::start(
    std::vector<list_step_t> steps, unsigned cycles, bool skip_empty, levels_t from, clock_t::time_point now)
{
    m_steps = std::move(steps);
    m_skip_empty = skip_empty;
    m_endless = cycles == 0;
    m_cycles_left = cycles;
    m_paused = false;
    m_from = from;
    m_step_start = now;
    // When no step is usable, m_step equals the size and the run does not start.
    m_step = next_usable(0);
    m_running = m_step < m_steps.size();
    m_cycle_length = clock_t::duration{0};
    // Only usable steps count, each at least 1 ms long, so the length is nonzero whenever the run
    // started; advance() divides by it.
    for (std::size_t i = 0; i < m_steps.size(); ++i) {
        if (usable(i)) {
            m_cycle_length += length(i);
        }
    }
    return m_running;
}

void list_run_t::stop()
{
    m_running = false;
    m_paused = false;
}

void list_run_t::pause(clock_t::time_point now)
{
    if (m_running && !m_paused) {
        m_paused = true;
        m_paused_at = now;
    }
}

void list_run_t::resume(clock_t::time_point now)
{
    if (m_running && m_paused) {
        // Moving the step start forward by the paused time keeps the time already spent in the
        // step.
        m_step_start += now - m_paused_at;
        m_paused = false;
    }
}

bool list_run_t::usable(std::size_t step) const
{
    return !m_skip_empty || m_steps[step].width > 0;
}

list_run_t::clock_t::duration list_run_t::length(std::size_t step) const
{
    const list_step_t& s = m_steps[step];
    const auto total = std::chrono::duration_cast<clock_t::duration>(std::chrono::duration<double>(s.width + s.delay));
    return std::max(total, shortest_step);
}

std::size_t list_run_t::next_usable(std::size_t from) const
{
    while (from < m_steps.size() && !usable(from)) {
        ++from;
    }
    return from;
}

bool list_run_t::advance(clock_t::time_point now)
{
    if (!m_running || m_paused) {
        return false;
    }
    for (;;) {
        const clock_t::duration step_length = length(m_step);
        if (now < m_step_start + step_length) {
            return false;
        }
        // The next step slopes from where this one ended at its full length.
        m_from = at(m_step, step_length);
        m_step_start += step_length;
        m_step = next_usable(m_step + 1);
        if (m_step < m_steps.size()) {
            continue;
        }
        // A finite run counts down once per completed pass; reaching 0 stops the run and reports
        // its end.
        if (!m_endless && --m_cycles_left == 0) {
            m_running = false;
            return true;
        }
        m_step = next_usable(0);
        // A long jump of the clock passes whole cycles at once; each of them
        // ends where the one before did.
        const clock_t::duration behind = now - m_step_start;
        // With a 1 s cycle and 5.5 s behind, whole is 5 - 1 = 4, leaving 1.5 s for the loop to
        // walk step by step. A finite run keeps at least its last cycle to walk.
        if (behind >= 2 * m_cycle_length) {
            auto whole = static_cast<unsigned long long>(behind / m_cycle_length - 1);
            if (!m_endless) {
                whole = std::min<unsigned long long>(whole, m_cycles_left - 1);
                m_cycles_left -= static_cast<unsigned>(whole);
            }
            m_step_start += m_cycle_length * static_cast<clock_t::rep>(whole);
        }
    }
}

levels_t list_run_t::levels(clock_t::time_point now) const
{
    if (!m_running) {
        return {};
    }
    const clock_t::time_point at_time = m_paused ? m_paused_at : now;
    // Clamped to the step's span, so a time past it gives the step's end values and a time before
    // it gives its start.
    const clock_t::duration into = std::clamp(at_time - m_step_start, clock_t::duration{0}, length(m_step));
    return at(m_step, into);
}

levels_t list_run_t::at(std::size_t step, clock_t::duration into) const
{
    const list_step_t& s = m_steps[step];
    // Without slope, the step's set values hold from its first instant.
    if (!s.slope) {
        return {s.voltage, s.current};
    }
    const double elapsed = seconds(into);
    return {ramp(m_from.voltage, s.voltage, s.voltage_rise, s.voltage_fall, elapsed),
        ramp(m_from.current, s.current, s.current_rise, s.current_fall, elapsed)};
}

} // namespace kvr_sim
