#pragma once
// One channel's list (or timer) running on the instrument's clock. Nothing
// runs in the background: the owner brings the run up to date with advance()
// before it reads or changes anything.
// Shared: no; the instrument's owner serialises every call.

#include <chrono>
#include <cstddef>
#include <vector>

namespace kvr_sim {

struct list_step_t {
    double voltage = 0; // V
    double current = 0; // A
    double width = 0; // s the step lasts, its delay added
    double delay = 0; // s
    bool slope = false; // SLOPE mode: the rates below limit the change into the step
    double voltage_rise = 0; // V/s; 0 leaves the voltage unlimited
    double voltage_fall = 0;
    double current_rise = 0; // A/s
    double current_fall = 0;
};

struct levels_t {
    double voltage = 0;
    double current = 0;
};

class list_run_t {
public:
    using clock_t = std::chrono::steady_clock;

    // Runs steps once per cycle, cycles times (0: without end), from now on;
    // slopes start at from. Timers leave steps of no width out; lists keep
    // them for a millisecond. False when there is nothing to run.
    bool start(
        std::vector<list_step_t> steps, unsigned cycles, bool skip_empty, levels_t from, clock_t::time_point now);
    void stop();
    // A paused run holds its levels and its place in time.
    void pause(clock_t::time_point now);
    void resume(clock_t::time_point now);

    bool running() const { return m_running; }
    bool paused() const { return m_running && m_paused; }
    // Moves the run on to now; true when it came to its end on the way.
    bool advance(clock_t::time_point now);
    // The set values the run holds now; only while running, after advance(now).
    levels_t levels(clock_t::time_point now) const;
    // The step running, from 0.
    std::size_t step() const { return m_step; }
    // Cycles still to run, this one included; 0 for a run without end.
    unsigned cycles_left() const { return m_endless ? 0 : m_cycles_left; }

private:
    bool usable(std::size_t step) const;
    clock_t::duration length(std::size_t step) const;
    levels_t at(std::size_t step, clock_t::duration into) const;
    std::size_t next_usable(std::size_t from) const;

    std::vector<list_step_t> m_steps;
    bool m_skip_empty = false;
    bool m_endless = false;
    unsigned m_cycles_left = 0;
    bool m_running = false;
    bool m_paused = false;
    std::size_t m_step = 0;
    clock_t::time_point m_step_start;
    clock_t::time_point m_paused_at;
    clock_t::duration m_cycle_length{0};
    levels_t m_from;
};

} // namespace kvr_sim
