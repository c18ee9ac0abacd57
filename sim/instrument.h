#pragma once
// A series' command set, as the servers see it. A model gets each program
// message whole, as bytes, and splits it the way that series does: SCPI
// models by line, a boot loader by its own packets.

#include <memory>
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
};

}  // namespace kvr_sim
