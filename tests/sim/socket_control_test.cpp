// kvr_sim's raw SCPI sockets and its control channel.

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim_test_client.h"
#include "support/kvr_sim_process.h"
#include "visa/vxi11_codes.h"

using namespace sim_test;

namespace {

// Tests kvr_sim's raw SCPI sockets and its text control channel, each test against a fresh
// simulator that serves two instruments with socket ports starting at 6100. The socket tests send
// raw bytes through tcp_client_t and check answers line by line. The control tests drive the
// simulator through m_sim.control(): they change its answers, identities and faults, then check
// what socket and VXI-11 clients see. They also check the per-instrument command log.
const std::string identity = "Corvane Sim,Generic,SIM00000,1.0.0.0";

// Splits a block on "\n" with getline, so a final newline does not add an empty last element; an
// empty block gives no lines.
std::vector<std::string> lines_of(const std::string& block)
{
    std::vector<std::string> lines;
    std::istringstream in(block);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class kvr_sim_socket : public ::testing::Test {
protected:
    // Every test needs the process the fixture member starts, so a failed start stops the test
    // here.
    void SetUp() override { ASSERT_TRUE(m_sim.running()); }
    // The fixture's sockets sit at 6100 + index, so port(1) is 6101; the cast is safe within that
    // range.
    std::uint16_t port(int index = 0) const { return static_cast<std::uint16_t>(m_sim.socket_port(index)); }

    kvr_sim_process_t m_sim {{"inst0=generic", "inst1=generic", "--socket-port-base", "6100"}};
};

}  // namespace

TEST_F(kvr_sim_socket, every_instrument_has_a_socket_at_the_port_base_plus_its_index)
{
    EXPECT_EQ(m_sim.socket_port(0), 6100);
    EXPECT_EQ(m_sim.socket_port(1), 6101);
    EXPECT_EQ(m_sim.socket_resource(1), "TCPIP0::" + m_sim.address() + "::6101::SOCKET");
    tcp_client_t second(m_sim.address(), port(1));
    ASSERT_TRUE(second.send(std::string("*IDN?\n")));
    // The identity of the second instrument differs only in its serial, which follows the
    // instrument index.
    EXPECT_EQ(second.read_line().value_or(""), "Corvane Sim,Generic,SIM00001,1.0.0.0");
}

TEST_F(kvr_sim_socket, queries_are_answered_line_by_line)
{
    tcp_client_t client(m_sim.address(), port());
    ASSERT_TRUE(client.connected());
    // Pieces that split a command, several commands at once, CR LF endings.
    ASSERT_TRUE(client.send(std::string("*ID")));
    ASSERT_TRUE(client.send(std::string("N?\n*OPC?\r\nBAD\nSYST:ERR?\n")));
    // Only queries answer: the three answers belong to *IDN?, *OPC? and SYST:ERR?, and BAD gives
    // no line of its own but queues the error that SYST:ERR? reports.
    EXPECT_EQ(client.read_line().value_or(""), identity);
    EXPECT_EQ(client.read_line().value_or(""), "1");
    EXPECT_EQ(client.read_line().value_or(""), "-113,\"Undefined header\"");
    ASSERT_TRUE(client.send(std::string("SIM:DATA? 5000\n")));
    const auto data = client.read_bytes(5000);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->back(), '\n');
    // The 5000 bytes were the whole answer; nothing more arrives within 100 ms.
    EXPECT_FALSE(client.read_line(100).has_value());
}

TEST_F(kvr_sim_socket, many_clients_at_once_each_get_their_own_answers)
{
    // Eight threads alternate between the two instrument ports, four per instrument, each sending
    // 25 queries on its own connection.
    constexpr int clients = 8;
    constexpr int rounds = 25;
    std::atomic<int> right {0};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            tcp_client_t client(m_sim.address(), port(c % 2));
            for (int i = 0; i < rounds; ++i) {
                // Every request has a distinct size, e.g. client 7 in round 24 asks for 2 + 70 +
                // 24 = 96 bytes. An answer crossed with another client's would have the wrong
                // length or lack the final newline.
                const int size = 2 + c * 10 + i;
                if (!client.send("SIM:DATA? " + std::to_string(size) + "\n")) {
                    return;
                }
                const auto data = client.read_bytes(static_cast<std::size_t>(size));
                if (data && data->back() == '\n') {
                    ++right;
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // All 8 × 25 = 200 answers must arrive whole; an early send failure makes a thread return, and
    // the total comes up short.
    EXPECT_EQ(right.load(), clients * rounds);
}

TEST_F(kvr_sim_socket, an_endless_line_closes_only_that_connection)
{
    tcp_client_t flood(m_sim.address(), port());
    const std::string chunk(64 * 1024, 'x');
    // Up to 20 chunks of 64 KiB are sent with no newline at all; the loop stops early once a send
    // fails because the server has already closed.
    for (int i = 0; i < 20 && flood.send(chunk); ++i) {
    }
    EXPECT_TRUE(flood.closed_by_peer(5000));
    // A new connection to the same port must still be served, so the close affects only the
    // flooding connection.
    tcp_client_t client(m_sim.address(), port());
    ASSERT_TRUE(client.send(std::string("*OPC?\n")));
    EXPECT_EQ(client.read_line().value_or(""), "1");
}

// Shares the socket fixture, so these tests also get two instruments and their socket ports.
class kvr_sim_control : public kvr_sim_socket {};

TEST_F(kvr_sim_control, commands_get_their_replies)
{
    const struct {
        const char* command;
        const char* reply;
    } cases[] = {
        {"ping", "pong"},
        {"links inst0", "0"},
        {"fault inst0 mute", "ok"},
        {"fault inst0 delay=10", "ok"},
        {"fault inst0 clear", "ok"},
        {"fault inst0 deaf", "ok"},
        {"fault inst0 stall=20", "ok"},
        {"fault inst0 clear", "ok"},
        {"fault inst0 sideways", "error unknown fault 'sideways' (mute, hang, drop, deaf, garbage[=body|random|frame], "
                                 "delay=<ms>, stall=<ms>, clear)"},
        {"fault inst0 delay=-1", "error delay takes milliseconds from 0 to 600000"},
        {"fault inst0 delay=600001", "error delay takes milliseconds from 0 to 600000"},
        {"fault inst0 stall=", "error stall takes milliseconds from 0 to 600000"},
        {"fault inst0 stall=600001", "error stall takes milliseconds from 0 to 600000"},
        {"fault inst0", "error unknown fault '' (mute, hang, drop, deaf, garbage[=body|random|frame], delay=<ms>, "
                        "stall=<ms>, clear)"},
        {"fault inst7 mute", "error unknown instrument 'inst7'"},
        {"fault", "error fault needs an instrument"},
        {"reply inst0 MEAS:VOLT?=1.25", "ok"},
        {"reply inst0 MEAS:VOLT", "error reply takes <query>=<answer>"},
        {"reply inst0 OUTP ON=1", "error only queries (a header ending in ?) get answers"},
        {"idn inst1 Corvane Sim,Other,42,2.0", "ok"},
        {"idn inst1", "error idn takes the identity text"},
        {"clear-log inst0", "ok"},
        {"log inst0", ""},
        {"", "error empty command"},
        {"frobnicate", "error unknown command 'frobnicate'"},
        {"\x01\x02\xff", "error unknown command '\x01\x02\xff'"},
    };
    // The cases run in order against one simulator, so each fault and clear is applied in
    // sequence; the unknown-command case checks that raw bytes are echoed back unchanged.
    for (const auto& c : cases) {
        EXPECT_EQ(m_sim.control(c.command), c.reply) << c.command;
    }
    tcp_client_t client(m_sim.address(), port());
    ASSERT_TRUE(client.send(std::string("meas:volt?\n")));
    // The lowercase query matches the answer set through "reply" above, so the header match
    // ignores case.
    EXPECT_EQ(client.read_line().value_or(""), "1.25");
    tcp_client_t other(m_sim.address(), port(1));
    ASSERT_TRUE(other.send(std::string("*IDN?\n")));
    // The "idn" command above changed only inst1's identity, and its socket now reports that text.
    EXPECT_EQ(other.read_line().value_or(""), "Corvane Sim,Other,42,2.0");
}

TEST_F(kvr_sim_control, the_log_records_each_command_with_time_and_source)
{
    vxi11_client_t vxi(m_sim.address());
    const int lid = vxi.link();
    // query reads until END, so it returns only the first answer; the SYST:ERR? answer stays
    // unread, but both commands still reach the log.
    EXPECT_EQ(vxi.query(lid, "*IDN?\nSYST:ERR?\n"), identity + "\n");
    tcp_client_t raw(m_sim.address(), port());
    // The line holds a control byte, a backslash and a tab, and ends in CR LF; the empty line
    // after it is not logged.
    ASSERT_TRUE(raw.send(std::string("BAD\x01\\ \t\r\n\n*OPC?\n")));
    EXPECT_EQ(raw.read_line().value_or(""), "1");

    // Four lines are expected: two from the VXI-11 link and two from the socket.
    const std::vector<std::string> lines = lines_of(m_sim.control("log inst0"));
    ASSERT_EQ(lines.size(), 4U) << m_sim.control("log inst0");
    const std::string link_source = "link:" + std::to_string(lid);
    const struct {
        std::string source;
        std::string command;
    } expected[] = {
        {link_source, "*IDN?"},
        {link_source, "SYST:ERR?"},
        {"socket:1", "BAD\\x01\\x5C \\x09"},
        {"socket:1", "*OPC?"},
    };
    long previous_ms = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        long ms = -1;
        std::string source;
        in >> ms >> source;
        std::string command;
        std::getline(in, command);
        // Times never decrease down the log.
        EXPECT_GE(ms, previous_ms) << lines[i];
        previous_ms = ms;
        EXPECT_EQ(source, expected[i].source) << lines[i];
        EXPECT_EQ(command, " " + expected[i].command) << lines[i];
    }
    // Commands sent to inst0 never appear in inst1's log.
    EXPECT_EQ(m_sim.control("log inst1"), "");
    EXPECT_EQ(m_sim.control("clear-log inst0"), "ok");
    EXPECT_EQ(m_sim.control("log inst0"), "");
}

TEST_F(kvr_sim_control, one_connection_takes_many_commands_and_survives_junk)
{
    tcp_client_t control(m_sim.address(), static_cast<std::uint16_t>(m_sim.control_port()));
    // The explicit length of 28 keeps the embedded NUL byte; the junk line gets an error reply and
    // the ping after it still answers.
    ASSERT_TRUE(control.send(std::string("ping\r\nlinks inst0\n\x00\x01zz\nping\n", 28)));
    EXPECT_EQ(control.read_line().value_or(""), "pong");
    EXPECT_EQ(control.read_line().value_or(""), "0");
    // rfind(..., 0) == 0 checks only that the reply starts with "error".
    EXPECT_EQ(control.read_line().value_or("").rfind("error", 0), 0U);
    EXPECT_EQ(control.read_line().value_or(""), "pong");

    tcp_client_t flood(m_sim.address(), static_cast<std::uint16_t>(m_sim.control_port()));
    // 70 KiB with no newline must get an error line and a close. Afterwards a new control
    // connection must still work.
    ASSERT_TRUE(flood.send(std::string(70 * 1024, 'y')));
    EXPECT_EQ(flood.read_line().value_or(""), "error line too long");
    EXPECT_TRUE(flood.closed_by_peer());
    EXPECT_EQ(m_sim.control("ping"), "pong");
}
