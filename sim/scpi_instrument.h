#pragma once
// The part every SCPI model shares: commands split at line feeds, headers
// matched in short or long form, the error queue, the IEEE 488.2 common
// commands and configured replies. A series adds its own table of commands.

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
    void handle_message(std::string_view message, message_context_t& context) final;
    void set_identity(std::string identity) final;
    bool set_reply(const std::string& query, const std::string& answer, std::string& error) final;

protected:
    using handler_t = std::function<void(std::string_view parameters)>;

    explicit scpi_instrument_t(std::string identity);

    // pattern is SCPI notation: upper case marks the short form, [:NODE] an
    // optional node and a final ? a query, e.g. "SYSTem:ERRor[:NEXT]?".
    void add_command(const std::string& pattern, bool takes_parameters, handler_t handler);
    // Only while a command runs: queues its answer (a line feed is added).
    void answer(std::string text);
    void push_error(int code, std::string_view text);
    // What *RST does beyond the shared part.
    virtual void reset() {}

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
    std::map<std::string, std::string> m_replies;  // upper-case query -> answer
    std::deque<std::string> m_errors;
    message_context_t* m_pcontext = nullptr;
};

}  // namespace kvr_sim
