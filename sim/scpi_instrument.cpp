/*
 * Parses SCPI command lines and dispatches them for an instrument model. Patterns registered with
 * add_command become lists of nodes, each holding a short and a long form and possibly optional.
 * find splits an incoming header and match walks those nodes with backtracking. run_command tries
 * configured replies first, then calls before_command, then tries exact headers, then the pattern
 * table. Answers are sent through the context that handle_message sets for the length of a call,
 * and errors go into a queue capped at 20 entries that SYSTem:ERRor? drains.
 */
#include "scpi_instrument.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace kvr_sim {

namespace {

constexpr std::size_t error_queue_size = 20;

std::string upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        // The cast to unsigned char keeps toupper defined for bytes above 127.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

scpi_instrument_t::scpi_instrument_t(std::string identity) : m_identity(std::move(identity))
{
    add_common_commands();
}

void scpi_instrument_t::add_common_commands()
{
    // The common commands are registered first, so a model that registers a pattern matching the
    // same header never reaches its own handler through find.
    add_command("*IDN?", false, [this](std::string_view) { answer(m_identity); });
    add_command("*RST", false, [this](std::string_view) { reset(); });
    add_command("*CLS", false, [this](std::string_view) { m_errors.clear(); });
    add_command("*OPC", false, [](std::string_view) {});
    add_command("*OPC?", false, [this](std::string_view) { answer("1"); });
    add_command("*WAI", false, [](std::string_view) {});
    // Pops the oldest error. With the queue empty it answers the no-error entry.
    add_command("SYSTem:ERRor[:NEXT]?", false, [this](std::string_view) {
        if (m_errors.empty()) {
            answer("0,\"No error\"");
        } else {
            answer(m_errors.front());
            m_errors.pop_front();
        }
    });
    add_command("SYSTem:VERSion?", false, [this](std::string_view) { answer("1999.0"); });
}

void scpi_instrument_t::add_command(const std::string& pattern, bool takes_parameters, handler_t handler)
{
    command_t command;
    command.takes_parameters = takes_parameters;
    command.handler = std::move(handler);
    std::string_view rest(pattern);
    // In "SYSTem:ERRor[:NEXT]?" the trailing ? marks a query. The loop then yields three nodes:
    // SYST/SYSTEM, ERR/ERROR, and an optional NEXT/NEXT.
    if (!rest.empty() && rest.back() == '?') {
        command.query = true;
        rest.remove_suffix(1);
    }
    while (!rest.empty()) {
        node_t node;
        // A '[' makes only the node that follows it optional. The matching ']' is skipped after
        // the node's text.
        if (rest.front() == '[') {
            node.optional = true;
            rest.remove_prefix(1);
        }
        if (!rest.empty() && rest.front() == ':') {
            rest.remove_prefix(1);
        }
        std::size_t length = 0;
        while (length < rest.size() && rest[length] != ':' && rest[length] != '[' && rest[length] != ']') {
            ++length;
        }
        const std::string_view text = rest.substr(0, length);
        rest.remove_prefix(length);
        if (!rest.empty() && rest.front() == ']') {
            rest.remove_prefix(1);
        }
        for (const char c : text) {
            // The short form ends at the first lower-case letter. Digits and other non-letters are
            // kept, so "CHAN1" stays whole.
            if (std::isupper(static_cast<unsigned char>(c)) == 0 && std::isalpha(static_cast<unsigned char>(c)) != 0) {
                break;
            }
            node.short_form += c;
        }
        node.long_form = upper(text);
        command.nodes.push_back(std::move(node));
    }
    m_commands.push_back(std::move(command));
}

void scpi_instrument_t::add_exact_command(const std::string& header, handler_t handler)
{
    // Registering the same header again replaces its handler. Lookup is case-sensitive.
    m_exact_commands[header] = std::move(handler);
}

void scpi_instrument_t::advance_clock(std::chrono::milliseconds by)
{
    // Far enough for any list, near enough that time arithmetic never overflows.
    constexpr std::chrono::hours furthest {24 * 365 * 30};
    m_clock_offset = std::min<clock_t::duration>(m_clock_offset + std::min<clock_t::duration>(by, furthest), furthest);
}

void scpi_instrument_t::power_on()
{
    // Unlike *RST, power-on also empties the error queue.
    m_errors.clear();
    reset();
}

void scpi_instrument_t::set_identity(std::string identity)
{
    m_identity = std::move(identity);
}

bool scpi_instrument_t::set_reply(const std::string& query, const std::string& answer_text, std::string& error)
{
    const std::string_view text = trim(query);
    const std::string_view header = text.substr(0, text.find_first_of(" \t"));
    // Only the header is checked for a trailing ?. The stored key is the whole trimmed text in
    // upper case, parameters included, and it replaces any earlier reply for that key.
    if (header.empty() || header.back() != '?') {
        error = "only queries (a header ending in ?) get answers";
        return false;
    }
    m_replies[upper(text)] = answer_text;
    return true;
}

void scpi_instrument_t::answer(std::string text)
{
    text += '\n';
    // m_pcontext is set only inside handle_message, so answer must not be called outside a
    // command.
    m_pcontext->answer(std::move(text));
}

void scpi_instrument_t::push_error(int code, std::string_view text)
{
    std::string entry = std::to_string(code) + ",\"" + std::string(text) + "\"";
    // A full queue keeps its 20 entries: the newest slot becomes the overflow error and the new
    // error is dropped.
    if (m_errors.size() >= error_queue_size) {
        m_errors.back() = "-350,\"Queue overflow\"";
        return;
    }
    m_errors.push_back(std::move(entry));
}

void scpi_instrument_t::handle_message(std::string_view message, message_context_t& context)
{
    // Handlers reach the context through m_pcontext only while this loop runs. It is cleared again
    // afterwards.
    m_pcontext = &context;
    while (!message.empty()) {
        const std::size_t end = message.find('\n');
        std::string_view command = message.substr(0, end);
        // A message without a final line feed still runs its last command.
        message.remove_prefix(end == std::string_view::npos ? message.size() : end + 1);
        if (!command.empty() && command.back() == '\r') {
            command.remove_suffix(1);
        }
        if (trim(command).empty()) {
            continue;
        }
        // The logged text keeps its surrounding blanks, and only a trailing CR is removed. The
        // text that runs is trimmed.
        context.log_command(command);
        run_command(trim(command));
    }
    m_pcontext = nullptr;
}

void scpi_instrument_t::run_command(std::string_view command)
{
    if (!m_replies.empty()) {
        // A configured reply matches the whole command case-insensitively. It answers without
        // before_command and overrides every handler.
        const auto reply = m_replies.find(upper(command));
        if (reply != m_replies.end()) {
            answer(reply->second);
            return;
        }
    }
    before_command();
    const std::size_t space = command.find_first_of(" \t");
    const std::string_view header = command.substr(0, space);
    // Parameters are everything after the first blank or tab, trimmed. Without one they are empty.
    const std::string_view parameters =
        space == std::string_view::npos ? std::string_view() : trim(command.substr(space));
    const auto exact = m_exact_commands.find(header);
    if (exact != m_exact_commands.end()) {
        exact->second(parameters);
        return;
    }
    const command_t* found = find(header);
    if (found == nullptr) {
        push_error(-113, "Undefined header");
        return;
    }
    // A command that takes no parameters but gets some is not run. It queues -108 instead.
    if (!found->takes_parameters && !parameters.empty()) {
        push_error(-108, "Parameter not allowed");
        return;
    }
    found->handler(parameters);
}

const scpi_instrument_t::command_t* scpi_instrument_t::find(std::string_view header) const
{
    bool query = false;
    // "syst:err?" becomes a query with parts SYST and ERR, which matches "SYSTem:ERRor[:NEXT]?".
    if (!header.empty() && header.back() == '?') {
        query = true;
        header.remove_suffix(1);
    }
    if (!header.empty() && header.front() == ':') {
        header.remove_prefix(1);
    }
    std::vector<std::string> parts;
    while (true) {
        const std::size_t colon = header.find(':');
        // Each part is compared in upper case. A doubled colon gives an empty part, which matches
        // no node that has text.
        parts.push_back(upper(header.substr(0, colon)));
        if (colon == std::string_view::npos) {
            break;
        }
        header.remove_prefix(colon + 1);
    }
    for (const command_t& command : m_commands) {
        // The first registered command whose query flag and nodes both fit wins.
        if (command.query == query && match(command.nodes, 0, parts, 0)) {
            return &command;
        }
    }
    return nullptr;
}

bool scpi_instrument_t::match(const std::vector<node_t>& nodes, std::size_t node, const std::vector<std::string>& parts,
                              std::size_t part)
{
    // A match needs every node and every part used up at the same time.
    if (node == nodes.size()) {
        return part == parts.size();
    }
    const node_t& n = nodes[node];
    if (part < parts.size() && (parts[part] == n.short_form || parts[part] == n.long_form) &&
        match(nodes, node + 1, parts, part + 1)) {
        return true;
    }
    // An optional node may also be skipped. For parts SYST and ERR, NEXT has no part left, so it
    // is skipped and the match ends true.
    return n.optional && match(nodes, node + 1, parts, part);
}

}  // namespace kvr_sim
