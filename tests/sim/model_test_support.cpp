/*
 * Provides the shared model-test helpers: a fixed table of model codes, a line client for one
 * instrument socket of a running simulator process, and a parser for the number an answer starts
 * with. The client's `query` is `send` followed by `read_line`. Its other calls rest on one rule:
 * answers come back one line each, in the order the commands were sent. A failed send or a missing
 * answer is recorded through gtest expectations or a placeholder string instead of stopping the
 * test.
 */
#include "model_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace sim_test {

const std::vector<std::string>& kvr_model_codes()
{
    // A function-local static is built once, on the first call, and lives to the end of the
    // program, so every caller gets the same vector in the same order.
    static const std::vector<std::string> codes = {
        "Lynx-A",
        "Lynx-A-V",
        "Lynx-B",
        "Lynx-B-V",
        "Orca-A",
        "Orca-B",
        "Orca-B-V",
        "Orca-B-W",
        "Puma-A",
        "Puma-B",
        "Puma-C",
        "Raven-A",
        "Raven-B",
        "Raven-C",
        "Raven-D",
        "Raven-E",
        "Raven-F",
        "Raven-G",
        "Raven-H",
        "Raven-I",
        "Raven-J",
        "Raven-K",
        "Raven-L",
        "Raven-M",
        "Raven-N",
        "Raven-O",
        "Raven-P",
        "Wren-B",
        "Wren-A",
        "Wren-C",
    };
    return codes;
}

scpi_line_client_t::scpi_line_client_t(kvr_sim_process_t& sim, int index)
    : m_pclient(std::make_unique<tcp_client_t>(sim.address(), static_cast<std::uint16_t>(sim.socket_port(index))))
{
}

void scpi_line_client_t::send(const std::string& command)
{
    // `EXPECT_TRUE` rather than `ASSERT_TRUE`: a failed send is reported together with the
    // command, and the test goes on. Callers pass bare commands because the line feed is added
    // here.
    EXPECT_TRUE(m_pclient->send(command + "\n")) << command;
}

std::string scpi_line_client_t::read_line()
{
    // The read is capped at 3000 ms. On a timeout the placeholder text stands in for the answer,
    // so a string comparison fails visibly and `number_of` turns it into NaN.
    return m_pclient->read_line(3000).value_or("<no answer>");
}

std::string scpi_line_client_t::query(const std::string& command)
{
    send(command);
    return read_line();
}

double scpi_line_client_t::query_number(const std::string& command)
{
    return number_of(query(command));
}

bool scpi_line_client_t::answers_nothing(const std::string& command)
{
    // If the command did produce a line, that line is read instead of the identity. The identity
    // line is then left queued for the next `read_line`.
    send(command);
    // The identity cannot be mistaken for the answer of any command the tests check.
    return query("*IDN?").rfind("Corvane Sim,", 0) == 0;
}

double number_of(const std::string& answer)
{
    const char* start = answer.c_str();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    // `strtod` skips leading whitespace and stops at the first character it cannot use. For
    // example, `0,"No error"` gives 0 and `<no answer>` gives NaN, which fails any `EXPECT_NEAR`
    // it meets.
    return end == start ? std::numeric_limits<double>::quiet_NaN() : value;
}

} // namespace sim_test
