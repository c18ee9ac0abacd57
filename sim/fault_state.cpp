/*
 * Parses fault specs into one shared faults_t under m_mutex, so get always copies a whole set and
 * never one half changed. apply changes one field per spec, and only clear switches faults back
 * off. On bad text nothing changes and error holds the reason.
 */
#include "fault_state.h"

#include <charconv>

namespace kvr_sim {

namespace {

// Milliseconds from 0 to 600000; anything else leaves out as it was and gives false.
bool parse_ms(std::string_view digits, std::chrono::milliseconds& out)
{
    // from_chars takes an optional '-' but no '+' or spaces, and it must use up the whole text:
    // "250" gives 250 ms, "250ms" stops at 'm' and fails, and "-5" parses but fails ms < 0.
    long ms = -1;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), ms);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || ms < 0 || ms > 600000) {
        return false;
    }
    out = std::chrono::milliseconds(ms);
    return true;
}

}  // namespace

// Returns a copy made under the lock, so later apply calls never change what a reader already
// holds.
faults_t fault_state_t::get() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_faults;
}

bool fault_state_t::apply(std::string_view spec, std::string& error)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Every spec but clear only sets its own field, so a second mute is harmless and hang plus
    // drop both stay set.
    if (spec == "clear") {
        m_faults = faults_t {};
    } else if (spec == "mute") {
        m_faults.mute = true;
    } else if (spec == "hang") {
        m_faults.hang = true;
    } else if (spec == "drop") {
        m_faults.drop = true;
    } else if (spec == "deaf") {
        m_faults.deaf = true;
    } else if (spec == "garbage" || spec == "garbage=body") {
        m_faults.garbage = garbage_t::body;
    } else if (spec == "garbage=random") {
        m_faults.garbage = garbage_t::random;
    } else if (spec == "garbage=frame") {
        m_faults.garbage = garbage_t::frame;
    } else if (spec.substr(0, 6) == "delay=") {
        if (!parse_ms(spec.substr(6), m_faults.delay)) {
            error = "delay takes milliseconds from 0 to 600000";
            return false;
        }
    } else if (spec.substr(0, 6) == "stall=") {
        if (!parse_ms(spec.substr(6), m_faults.stall)) {
            error = "stall takes milliseconds from 0 to 600000";
            return false;
        }
    } else {
        error = "unknown fault '" + std::string(spec) +
                "' (mute, hang, drop, deaf, garbage[=body|random|frame], delay=<ms>, stall=<ms>, clear)";
        return false;
    }
    return true;
}

}  // namespace kvr_sim
