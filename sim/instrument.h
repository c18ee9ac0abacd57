#pragma once
// A series' command set, as the servers see it. A model gets each program
// message whole, as bytes, and splits it the way that series does: SCPI
// models by line, a boot loader by its own packets.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kvr_sim {

// What a model may do while it handles one message.
class message_context_t {
public:
    virtual ~message_context_t() = default;
    // Records one command as the model split it.
    virtual void log_command(std::string_view command) = 0;
    // Queues one whole response message for the client that sent the message.
    virtual void answer(std::string bytes) = 0;
    // Once the message is handled, the instrument restarts into its boot
    // loader (or back into its main firmware); a request during a restart is ignored.
    virtual void restart(bool into_bootloader) = 0;
    // Once the message is handled, every connection that uses the instrument goes down.
    virtual void drop_connections() = 0;
};

// What an instrument's boot loader knows of it.
struct boot_identity_t {
    std::string code;  // model code, e.g. "Orca-B"
    std::string serial;
    std::optional<int> product_id;  // none: SYSTEM:PRODUCT:ID? goes unanswered
    std::string cpu;  // the answer to *CPU?
};

// Shared: no; the device serialises every call to its model.
class instrument_t {
public:
    virtual ~instrument_t() = default;
    virtual void handle_message(std::string_view message, message_context_t& context) = 0;
    // The identity *IDN? gives.
    virtual void set_identity(std::string identity) = 0;
    // Answers query (matched whole, case-insensitively) with answer from now
    // on; false with the reason when this model cannot.
    virtual bool set_reply(const std::string& query, const std::string& answer, std::string& error) = 0;
    // How long after its message an answer becomes readable; fixed per model.
    virtual std::chrono::milliseconds answer_delay() const { return std::chrono::milliseconds(0); }
    // Puts a resistive load of ohms (infinite: open terminals) on channel (1 = CH1).
    virtual bool set_load(int channel, double ohms, std::string& error);
    // Moves the model's clock on, so lists and timers run ahead of real time.
    virtual void advance_clock(std::chrono::milliseconds by) = 0;
    // The firmware has just started: power-on state.
    virtual void power_on() {}
    // Models updated through a boot loader say what it knows; the others return false.
    virtual bool boot_identity(boot_identity_t&) const { return false; }
    // What SYSTEM:PRODUCT:ID? answers; none leaves it unanswered, as older instruments do.
    virtual bool set_product_id(std::optional<int> product_id, std::string& error);
};

inline bool instrument_t::set_product_id(std::optional<int>, std::string& error)
{
    error = "this model has no product identifier to change";
    return false;
}

inline bool instrument_t::set_load(int, double, std::string& error)
{
    error = "this model has no outputs";
    return false;
}

}  // namespace kvr_sim
