#pragma once
// The simulator's command line.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kvr_sim {

struct instrument_option_t {
    std::string name;  // inst<N>
    int index = 0;     // N
    std::string model;
};

struct options_t {
    std::string address = "127.0.0.1";
    std::uint16_t socket_port_base = 5025;
    std::uint16_t control_port = 5555;
    std::uint16_t core_port = 0;
    std::uint32_t max_recv_size = 1024;  // announced by create_link
    bool list_models = false;
    bool help = false;
    std::vector<instrument_option_t> instruments;
    std::vector<std::pair<std::string, std::string>> faults;      // instrument, fault
    std::vector<std::pair<std::string, std::string>> identities;  // instrument, text
    std::vector<std::pair<std::string, std::string>> replies;     // query, answer (every instrument)
    std::vector<std::string> keep_output;                         // instruments that keep unread answers
};

// Parses argv; false with a message for the user when it cannot. Instruments
// default to inst0=generic. Model names are checked later, by the factory.
bool parse_options(int argc, char** argv, options_t& options, std::string& error);

const char* usage_text();

}  // namespace kvr_sim
