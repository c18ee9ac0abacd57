// log-raw shows each program message byte for byte as it arrived, so driver
// tests can check exact texts, line feeds included.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "model_test_support.h"
#include "visa/vxi11_codes.h"

using namespace sim_test;

namespace {

// Checks that the simulator's `log-raw` control command records each program message exactly as it
// arrived, one entry per message, with non-printable bytes escaped as \xHH. `raw_log` fetches the
// log through the control connection and splits each line into a millisecond stamp, a source label
// and the escaped bytes. The first test sends VXI-11 writes, where a message ends at the END flag,
// and SCPI socket lines, then compares the entries, their order and their stamps. It also compares
// them with the per-command `log`, and shows that `clear-log` empties only the named instrument.
// The second test shows that a muted instrument still logs, and how odd bytes are escaped.
struct raw_entry_t {
    long ms = -1;
    std::string source;
    std::string bytes;
};

// Each line has the form "<ms> <source> <bytes>". After the two `>>` reads, `getline` keeps the
// separating space, and `erase(0, 1)` drops it. The emptiness check shows that a space and a bytes
// field were there to drop.
std::vector<raw_entry_t> raw_log(kvr_sim_process_t& sim, const std::string& instrument = "inst0")
{
    std::vector<raw_entry_t> entries;
    std::istringstream in(sim.control("log-raw " + instrument));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        raw_entry_t entry;
        fields >> entry.ms >> entry.source;
        std::getline(fields, entry.bytes);
        EXPECT_FALSE(entry.bytes.empty()) << line;
        entry.bytes.erase(0, 1);
        entries.push_back(entry);
    }
    return entries;
}

} // namespace

TEST(kvr_sim_raw_log, shows_each_message_exactly_as_received)
{
    kvr_sim_process_t sim({"inst0=Orca-B", "inst1=Wren-A"});
    ASSERT_TRUE(sim.running());
    vxi11_client_t vxi(sim.address());
    const int lid = vxi.link("inst0");
    Device_WriteResp written{};
    // With the END flag set, this write is one whole message.
    ASSERT_EQ(vxi.write(lid, "OUTPUT CH1,ON\n", VXI11_FLAG_END, written), RPC_SUCCESS);
    // One message in two writes, two commands in it: one raw entry.
    ASSERT_EQ(vxi.write(lid, "CH1:VOLTAGE 12.5\nCH1:", 0, written), RPC_SUCCESS);
    ASSERT_EQ(vxi.write(lid, "VOLTAGE?\n", VXI11_FLAG_END, written), RPC_SUCCESS);
    EXPECT_EQ(vxi.read(lid).data, "12.5\n");
    // A message need not end in a line feed. It is logged as sent, with no \x0A.
    ASSERT_EQ(vxi.write(lid, "SYSTEM:STATUS?", VXI11_FLAG_END, written), RPC_SUCCESS);

    scpi_line_client_t socket(sim, 0);
    socket.send("TIMER:SET CH2,3,5,1,10\r");
    EXPECT_EQ(socket.query("SYSTEM:STATUS?"), "10");
    scpi_line_client_t other(sim, 1);
    EXPECT_EQ(other.query("SOURCE:OUTPUT?"), "0");

    // VXI-11 entries are labelled by link id, so the label is built from the `lid` returned above.
    const std::string link = "link:" + std::to_string(lid);
    const struct {
        std::string source;
        std::string bytes;
    } expected[] = {
        {link, "OUTPUT CH1,ON\\x0A"},
        {link, "CH1:VOLTAGE 12.5\\x0ACH1:VOLTAGE?\\x0A"},
        {link, "SYSTEM:STATUS?"},
        {"socket:1", "TIMER:SET CH2,3,5,1,10\\x0D\\x0A"},
        {"socket:1", "SYSTEM:STATUS?\\x0A"},
    };
    const std::vector<raw_entry_t> entries = raw_log(sim);
    ASSERT_EQ(entries.size(), std::size(expected));
    long previous_ms = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].source, expected[i].source) << i;
        EXPECT_EQ(entries[i].bytes, expected[i].bytes) << i;
        // Stamps must never go backwards between entries.
        EXPECT_GE(entries[i].ms, previous_ms) << i;
        previous_ms = entries[i].ms;
    }
    // The split log still has one entry per command.
    std::istringstream split(sim.control("log inst0"));
    int commands = 0;
    for (std::string line; std::getline(split, line);) {
        ++commands;
    }
    // The split log counts commands, not messages: three in the first two link messages, one
    // status query on the link and two on the socket, 6 in all.
    EXPECT_EQ(commands, 6);

    const std::vector<raw_entry_t> wren = raw_log(sim, "inst1");
    ASSERT_EQ(wren.size(), 1U);
    EXPECT_EQ(wren[0].bytes, "SOURCE:OUTPUT?\\x0A");

    // Clearing inst0 empties both its raw and its split log, while inst1's single entry stays.
    EXPECT_EQ(sim.control("clear-log inst0"), "ok");
    EXPECT_EQ(sim.control("log-raw inst0"), "");
    EXPECT_EQ(sim.control("log inst0"), "");
    EXPECT_EQ(raw_log(sim, "inst1").size(), 1U);
    EXPECT_EQ(sim.control("log-raw inst7"), "error unknown instrument 'inst7'");
}

TEST(kvr_sim_raw_log, keeps_messages_of_muted_instruments_and_odd_bytes)
{
    kvr_sim_process_t sim({"inst0=Raven-A", "--fault", "inst0=mute"});
    ASSERT_TRUE(sim.running());
    tcp_client_t client(sim.address(), static_cast<std::uint16_t>(sim.socket_port(0)));
    // The explicit length 16 covers all of "LIST:STATE?\n" (12 bytes) and the four bytes after it.
    ASSERT_TRUE(client.send(std::string("LIST:STATE?\n\x01\\\xff\n", 16)));
    // The muted instrument sends nothing back, so the read times out after 200 ms.
    EXPECT_FALSE(client.read_line(200).has_value());
    const std::vector<raw_entry_t> entries = raw_log(sim);
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0].bytes, "LIST:STATE?\\x0A");
    // The second line-feed-ended message is escaped byte by byte, the backslash included, so every
    // escape in the log can be read back without doubt.
    EXPECT_EQ(entries[1].bytes, "\\x01\\x5C\\xFF\\x0A");
}
