#pragma once
// What the model tests share: the model codes the simulator must play, a
// line client for an instrument's raw socket, and reading numbers back.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim_test_client.h"
#include "support/kvr_sim_process.h"

namespace sim_test {

// The model table, in its order, and the pseudo model that is no power supply.
const std::vector<std::string>& kvr_model_codes();
const std::string commander_code = "commander";

// SCPI over an instrument's raw socket: commands end with a line feed, each
// answer is one line.
class scpi_line_client_t {
public:
    scpi_line_client_t(kvr_sim_process_t& sim, int index = 0);

    bool connected() const { return m_pclient->connected(); }
    // Sends the command and its line feed.
    void send(const std::string& command);
    // The next answer line without its line feed; "<no answer>" after 3 s.
    std::string read_line();
    // send, then read_line.
    std::string query(const std::string& command);
    double query_number(const std::string& command);
    // True when the command gets no answer: the *IDN? sent after it is the
    // first to answer.
    bool answers_nothing(const std::string& command);
    // The first entry of the error queue.
    std::string next_error() { return query("SYSTEM:ERROR?"); }

private:
    std::unique_ptr<tcp_client_t> m_pclient;
};

// The number an answer starts with; NaN when it starts with none.
double number_of(const std::string& answer);

} // namespace sim_test
