#pragma once
// The part every SCPI model shares: commands split at line feeds, the error
// queue, the IEEE 488.2 common commands, configured replies and the model's
// clock. A series adds its own table of commands: either in SCPI notation
// (short or long form, any case) or as the exact headers its drivers send.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "instrument.h"

namespace kvr_sim {

class scpi_instrument_t : public instrument_t {
public:
    using clock_t = std::chrono::steady_clock;

    void handle_message(std::string_view message, message_context_t& context) final;
    void set_identity(std::string identity) final;
    bool set_reply(const std::string& query, const std::string& answer, std::string& error) final;
    void advance_clock(std::chrono::milliseconds by) final;
    void power_on() final;

protected:
    using handler_t = std::function<void(std::string_view parameters)>;

    explicit scpi_instrument_t(std::string identity);

    // pattern is SCPI notation: upper case marks the short form, [:NODE] an
    // optional node and a final ? a query, e.g. "SYSTem:ERRor[:NEXT]?".
    void add_command(const std::string& pattern, bool takes_parameters, handler_t handler);
    // header exactly as sent, case and all, e.g. "SOURCE:VOLTAGE?"; the
    // handler gets whatever follows it and checks that itself.
    void add_exact_command(const std::string& header, handler_t handler);
    // Only while a command runs: queues its answer (a line feed is added).
    void answer(std::string text);
    // Only while a command runs: what the device lets the model do.
    message_context_t& context() { return *m_pcontext; }
    void push_error(int code, std::string_view text);
    // What *RST does beyond the shared part.
    virtual void reset() {}
    // Runs before every command, so time-driven state is up to date.
    virtual void before_command() {}
    // The model's own clock: real time plus what advance_clock added.
    clock_t::time_point now() const { return clock_t::now() + m_clock_offset; }

private:
    struct node_t {
        std::string short_form;
        std::string long_form;
        bool optional = false;
    };
    struct command_t {
        std::vector<node_t> nodes;
        bool query = false;
        bool takes_parameters = false;
        handler_t handler;
    };

    void add_common_commands();
    void run_command(std::string_view command);
    const command_t* find(std::string_view header) const;
    static bool match(const std::vector<node_t>& nodes, std::size_t node, const std::vector<std::string>& parts,
                      std::size_t part);

    std::string m_identity;
    std::vector<command_t> m_commands;
    std::map<std::string, handler_t, std::less<>> m_exact_commands;
    std::map<std::string, std::string> m_replies;  // upper-case query -> answer
    std::deque<std::string> m_errors;
    message_context_t* m_pcontext = nullptr;
    clock_t::duration m_clock_offset {0};
};

}  // namespace kvr_sim
