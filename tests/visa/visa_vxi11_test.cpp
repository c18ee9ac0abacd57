/*
 * Exercises VISA TCPIP sessions, VXI-11 INSTR and raw SOCKET, against a simulator process,
 * kvr_sim_process_t, started with devices inst0 and inst1. Tests inject faults and read the
 * simulator's state through control(), with commands such as "fault inst0 mute", "fault inst0
 * clear", "log inst0" and "links inst1". The fixture opens a resource manager and a session to
 * inst0 before each test. TearDown closes only the manager and relies on that close to end every
 * session opened through it. "SIM:DATA? N" answers N bytes ending in a line feed; for example, 5
 * gives "0123\n".
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "support/kvr_sim_process.h"
#include "visa/visa.h"
#include "visa_io_helpers.h"

namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

class visa_vxi11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_sim.running());
        ASSERT_EQ(viOpenDefaultRM(&m_rm), VI_SUCCESS);
        ASSERT_EQ(viOpen(m_rm, m_sim.instr_resource().c_str(), VI_NO_LOCK, 0, &m_session), VI_SUCCESS);
    }
    void TearDown() override { viClose(m_rm); }

    std::string query(const std::string& command, ViUInt32 count = 4096)
    {
        EXPECT_EQ(visa_write_text(m_session, command), VI_SUCCESS);
        std::string answer;
        EXPECT_EQ(visa_read_text(m_session, answer, count), VI_SUCCESS);
        return answer;
    }

    kvr_sim_process_t m_sim{{"inst0=generic", "inst1=generic"}};
    ViSession m_rm = VI_NULL;
    ViSession m_session = VI_NULL;
};

TEST_F(visa_vxi11, identification_query_round_trip)
{
    const std::string answer = query("*IDN?\n");
    // *IDN? answers have four comma-separated fields, hence three commas.
    EXPECT_EQ(std::count(answer.begin(), answer.end(), ','), 3) << answer;
    EXPECT_EQ(answer.back(), '\n');

    ViChar name[VI_FIND_BUFLEN];
    EXPECT_EQ(viGetAttribute(m_session, VI_ATTR_RSRC_NAME, name), VI_SUCCESS);
    // name decays to a pointer and is compared with the std::string by content.
    EXPECT_EQ(name, m_sim.instr_resource());
    ViChar device[VI_FIND_BUFLEN];
    EXPECT_EQ(viGetAttribute(m_session, VI_ATTR_TCPIP_DEVICE_NAME, device), VI_SUCCESS);
    EXPECT_STREQ(device, "inst0");
}

// 301 bytes into 300: the buffer fills first, giving VI_SUCCESS_MAX_CNT, and the line feed waits
// for the next read. With exactly 300, the last byte both fills the buffer and ends the answer,
// and that gives plain VI_SUCCESS.
TEST_F(visa_vxi11, answer_longer_than_the_buffer_stays_for_the_next_read)
{
    ASSERT_EQ(visa_write_text(m_session, "SIM:DATA? 301\n"), VI_SUCCESS);
    std::string first;
    EXPECT_EQ(visa_read_text(m_session, first, 300), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(first.size(), 300u);
    std::string rest;
    EXPECT_EQ(visa_read_text(m_session, rest, 300), VI_SUCCESS);
    EXPECT_EQ(rest, "\n");

    ASSERT_EQ(visa_write_text(m_session, "SIM:DATA? 300\n"), VI_SUCCESS);
    std::string exact;
    EXPECT_EQ(visa_read_text(m_session, exact, 300), VI_SUCCESS);
    EXPECT_EQ(exact.size(), 300u);
}

TEST_F(visa_vxi11, large_answer_and_large_message_cross_in_pieces)
{
    // The 200000-byte count lets the whole 100000-byte answer arrive in one read.
    EXPECT_EQ(query("SIM:DATA? 100000\n", 200000).size(), 100000u);

    // Longer than the instrument's 1024-byte receive size: sent in pieces, read as one message.
    const std::string long_command = "SIM:NOSUCH " + std::string(3000, 'x');
    ASSERT_EQ(visa_write_text(m_session, long_command + "\n"), VI_SUCCESS);
    // The error queue holding -113 and the device log holding the full command show that the
    // pieces were joined into one message.
    EXPECT_NE(query("SYST:ERR?\n").find("-113"), std::string::npos);
    EXPECT_NE(m_sim.control("log inst0").find(long_command), std::string::npos);
}

TEST_F(visa_vxi11, termination_character_ends_a_read_when_enabled)
{
    ASSERT_EQ(viSetAttribute(m_session, VI_ATTR_TERMCHAR, ','), VI_SUCCESS);
    ASSERT_EQ(viSetAttribute(m_session, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    ViBoolean enabled = VI_FALSE;
    EXPECT_EQ(viGetAttribute(m_session, VI_ATTR_TERMCHAR_EN, &enabled), VI_SUCCESS);
    EXPECT_EQ(enabled, VI_TRUE);
    ASSERT_EQ(visa_write_text(m_session, "*IDN?\n"), VI_SUCCESS);
    std::string field;
    // The character ended the read, not the end of the answer.
    EXPECT_EQ(visa_read_text(m_session, field), VI_SUCCESS_TERM_CHAR);
    ASSERT_FALSE(field.empty());
    EXPECT_EQ(field.back(), ',');
    EXPECT_EQ(std::count(field.begin(), field.end(), ','), 1);

    // The last byte of an answer is both: END wins.
    ASSERT_EQ(viSetAttribute(m_session, VI_ATTR_TERMCHAR, '\n'), VI_SUCCESS);
    ASSERT_EQ(visa_write_text(m_session, "SIM:DATA? 5\n"), VI_SUCCESS);
    EXPECT_EQ(visa_read_text(m_session, field), VI_SUCCESS);
    EXPECT_EQ(field, "0123\n");
}

// Both sessions reach inst0. The answers are read in the opposite order to the writes, and each
// session still gets its own size, so answers are not mixed through the device.
TEST_F(visa_vxi11, each_session_keeps_its_own_answers)
{
    ViSession other = VI_NULL;
    ASSERT_EQ(viOpen(m_rm, m_sim.instr_resource().c_str(), VI_NO_LOCK, 0, &other), VI_SUCCESS);
    ASSERT_EQ(visa_write_text(m_session, "SIM:DATA? 10\n"), VI_SUCCESS);
    ASSERT_EQ(visa_write_text(other, "SIM:DATA? 20\n"), VI_SUCCESS);
    std::string answer;
    EXPECT_EQ(visa_read_text(other, answer), VI_SUCCESS);
    EXPECT_EQ(answer.size(), 20u);
    EXPECT_EQ(visa_read_text(m_session, answer), VI_SUCCESS);
    EXPECT_EQ(answer.size(), 10u);
    EXPECT_EQ(viClose(other), VI_SUCCESS);
}

TEST_F(visa_vxi11, silent_instrument_times_out_after_the_time_out)
{
    ASSERT_EQ(viSetAttribute(m_session, VI_ATTR_TMO_VALUE, 400), VI_SUCCESS);
    m_sim.control("fault inst0 mute");
    ASSERT_EQ(visa_write_text(m_session, "*IDN?\n"), VI_SUCCESS);
    std::string answer;
    const auto start = steady::now();
    EXPECT_EQ(visa_read_text(m_session, answer), VI_ERROR_TMO);
    const auto waited = steady::now() - start;
    EXPECT_GE(waited, 350ms);
    EXPECT_LT(waited, 5s);
    EXPECT_TRUE(answer.empty());

    // The instrument speaks again: the link still works.
    m_sim.control("fault inst0 clear");
    EXPECT_EQ(query("SIM:DATA? 4\n").size(), 4u);
}

TEST_F(visa_vxi11, delayed_answer_within_the_time_out_arrives)
{
    // The 300 ms delay must fit within the default time-out, which this test leaves unchanged.
    m_sim.control("fault inst0 delay=300");
    EXPECT_EQ(query("SIM:DATA? 8\n").size(), 8u);
}

TEST_F(visa_vxi11, a_time_out_in_the_middle_of_an_answer_leaves_the_session_working)
{
    // Shorter than the stall, so the reply breaks off while the call waits for its rest.
    ASSERT_EQ(viSetAttribute(m_session, VI_ATTR_TMO_VALUE, 300), VI_SUCCESS);
    // control() returns "ok" once the simulator takes the command; it is asserted because the
    // steps after it depend on the fault being in force.
    ASSERT_EQ(m_sim.control("fault inst0 stall=5000"), "ok");
    ASSERT_EQ(visa_write_text(m_session, "SIM:DATA? 64\n"), VI_SUCCESS);
    std::string answer;
    const auto start = steady::now();
    EXPECT_EQ(visa_read_text(m_session, answer), VI_ERROR_TMO);
    EXPECT_LT(steady::now() - start, 4s);

    // The instrument answers again, and so does the session, with the answers
    // of its new questions.
    ASSERT_EQ(m_sim.control("fault inst0 clear"), "ok");
    ASSERT_EQ(viSetAttribute(m_session, VI_ATTR_TMO_VALUE, 2000), VI_SUCCESS);
    // Each query must get exactly its new size, so no byte of the broken 64-byte answer leaks into
    // later reads.
    for (const std::size_t size : {8u, 300u, 3u}) {
        EXPECT_EQ(query("SIM:DATA? " + std::to_string(size) + "\n").size(), size);
    }
}

TEST_F(visa_vxi11, a_session_that_cannot_be_rebuilt_after_a_time_out_reports_the_connection_lost)
{
    ASSERT_EQ(viSetAttribute(m_session, VI_ATTR_TMO_VALUE, 300), VI_SUCCESS);
    ASSERT_EQ(m_sim.control("fault inst0 stall=5000"), "ok");
    ASSERT_EQ(visa_write_text(m_session, "SIM:DATA? 64\n"), VI_SUCCESS);
    std::string answer;
    EXPECT_EQ(visa_read_text(m_session, answer), VI_ERROR_TMO);

    // The instrument takes no new link now: the session is gone, and says so at once from then on.
    ASSERT_EQ(m_sim.control("fault inst0 hang"), "ok");
    const auto start = steady::now();
    // The link cannot be rebuilt, so the write reports VI_ERROR_CONN_LOST, bounded well under the
    // stall.
    EXPECT_EQ(visa_write_text(m_session, "*IDN?\n"), VI_ERROR_CONN_LOST);
    EXPECT_LT(steady::now() - start, 4s);
    ASSERT_EQ(m_sim.control("fault inst0 clear"), "ok");
    const auto again = steady::now();
    // Even with the fault cleared the session does not retry: write and read both fail within 1 s,
    // and viClose still succeeds.
    EXPECT_EQ(visa_write_text(m_session, "*IDN?\n"), VI_ERROR_CONN_LOST);
    EXPECT_EQ(visa_read_text(m_session, answer), VI_ERROR_CONN_LOST);
    EXPECT_LT(steady::now() - again, 1s);
    EXPECT_EQ(viClose(m_session), VI_SUCCESS);
}

TEST_F(visa_vxi11, instrument_that_stops_replying_to_calls_is_bounded_by_the_time_out)
{
    ASSERT_EQ(viSetAttribute(m_session, VI_ATTR_TMO_VALUE, 300), VI_SUCCESS);
    m_sim.control("fault inst0 hang");
    const auto start = steady::now();
    // No time-out happened before this point, yet the write itself waits on an unanswered call and
    // returns VI_ERROR_TMO.
    EXPECT_EQ(visa_write_text(m_session, "*IDN?\n"), VI_ERROR_TMO);
    EXPECT_LT(steady::now() - start, 5s);
}

TEST_F(visa_vxi11, dropped_link_reports_connection_lost_at_once_and_after)
{
    // The 5 s time-out is longer than the 2 s bound, so both calls must notice the drop instead of
    // waiting the time-out out.
    ASSERT_EQ(viSetAttribute(m_session, VI_ATTR_TMO_VALUE, 5000), VI_SUCCESS);
    m_sim.control("fault inst0 drop");
    const auto start = steady::now();
    EXPECT_EQ(visa_write_text(m_session, "*IDN?\n"), VI_ERROR_CONN_LOST);
    std::string answer;
    EXPECT_EQ(visa_read_text(m_session, answer), VI_ERROR_CONN_LOST);
    EXPECT_LT(steady::now() - start, 2s);
    EXPECT_EQ(viClose(m_session), VI_SUCCESS);
}

TEST_F(visa_vxi11, garbage_replies_give_an_error_and_nothing_worse)
{
    ASSERT_EQ(viSetAttribute(m_session, VI_ATTR_TMO_VALUE, 500), VI_SUCCESS);
    m_sim.control("fault inst0 garbage");
    for (int i = 0; i < 4; ++i) {
        // In VISA a negative ViStatus is an error. Four rounds show that the session returns an
        // error each time instead of hanging.
        EXPECT_LT(visa_write_text(m_session, "*IDN?\n"), VI_SUCCESS);
        std::string answer;
        EXPECT_LT(visa_read_text(m_session, answer), VI_SUCCESS);
    }
    EXPECT_EQ(viClose(m_session), VI_SUCCESS);
}

TEST_F(visa_vxi11, closing_from_another_thread_ends_a_blocked_read_at_once)
{
    ASSERT_EQ(viSetAttribute(m_session, VI_ATTR_TMO_VALUE, 20000), VI_SUCCESS);
    m_sim.control("fault inst0 mute");
    ASSERT_EQ(visa_write_text(m_session, "*IDN?\n"), VI_SUCCESS);
    auto reader = std::async(std::launch::async, [&] {
        std::string answer;
        return visa_read_text(m_session, answer);
    });
    std::this_thread::sleep_for(200ms);
    // The 20 s time-out set above cannot be what ends the read within the 10 s wait; only this
    // close can.
    EXPECT_EQ(viClose(m_session), VI_SUCCESS);
    ASSERT_EQ(reader.wait_for(10s), std::future_status::ready);
    EXPECT_LT(reader.get(), VI_SUCCESS);

    std::string answer;
    // After the close the handle is invalid, so a read returns VI_ERROR_INV_OBJECT and not a
    // time-out.
    EXPECT_EQ(visa_read_text(m_session, answer), VI_ERROR_INV_OBJECT);
}

TEST_F(visa_vxi11, unknown_device_and_unreachable_host_are_not_found)
{
    ViSession session = VI_NULL;
    const std::string unknown_device = "TCPIP0::" + m_sim.address() + "::inst9::INSTR";
    // The host answers but serves no inst9.
    EXPECT_EQ(viOpen(m_rm, unknown_device.c_str(), VI_NO_LOCK, 0, &session), VI_ERROR_RSRC_NFOUND);

    // A loopback address nobody serves: refused at once.
    const std::string nobody = "TCPIP0::" + unique_loopback_address() + "::inst0::INSTR";
    const auto start = steady::now();
    EXPECT_EQ(viOpen(m_rm, nobody.c_str(), VI_NO_LOCK, 0, &session), VI_ERROR_RSRC_NFOUND);
    EXPECT_LT(steady::now() - start, 5s);
    // session must still be VI_NULL after both failed opens.
    EXPECT_EQ(session, static_cast<ViSession>(VI_NULL));
}

TEST_F(visa_vxi11, closing_the_resource_manager_closes_its_sessions)
{
    // A second manager, so that closing it leaves the fixture's manager alone. "links inst1"
    // reports the simulator's open link count, which is 1 after the open and 0 once the manager is
    // closed.
    ViSession rm = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ViSession session = VI_NULL;
    ASSERT_EQ(viOpen(rm, m_sim.instr_resource("inst1").c_str(), VI_NO_LOCK, 0, &session), VI_SUCCESS);
    EXPECT_EQ(m_sim.control("links inst1"), "1");
    EXPECT_EQ(viClose(rm), VI_SUCCESS);
    EXPECT_EQ(visa_write_text(session, "*IDN?\n"), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(m_sim.control("links inst1"), "0");
}

// Same simulator and fixture: each test opens its own socket session while m_session on inst0
// stays open.
class visa_socket : public visa_vxi11 {};

TEST_F(visa_socket, raw_socket_answers_end_at_their_line_feed)
{
    ViSession session = VI_NULL;
    ASSERT_EQ(viOpen(m_rm, m_sim.socket_resource(0).c_str(), VI_NO_LOCK, 0, &session), VI_SUCCESS);
    ASSERT_EQ(visa_write_text(session, "*IDN?\n"), VI_SUCCESS);
    std::string answer;
    // A raw socket has no END: the termination character is all that ends an answer.
    EXPECT_EQ(visa_read_text(session, answer), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(std::count(answer.begin(), answer.end(), ','), 3) << answer;

    ASSERT_EQ(visa_write_text(session, "SIM:DATA? 301\n"), VI_SUCCESS);
    // The same 301-byte answer as over VXI-11: first 300 bytes, then the line feed, this time
    // ended by the termination character.
    EXPECT_EQ(visa_read_text(session, answer, 300), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(visa_read_text(session, answer, 300), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(answer, "\n");

    ASSERT_EQ(viSetAttribute(session, VI_ATTR_TMO_VALUE, 300), VI_SUCCESS);
    m_sim.control("fault inst0 mute");
    ASSERT_EQ(visa_write_text(session, "*IDN?\n"), VI_SUCCESS);
    EXPECT_EQ(visa_read_text(session, answer), VI_ERROR_TMO);

    m_sim.control("fault inst0 drop");
    // The pause lets the drop reach the client before the read, so the read sees a closed link and
    // not a time-out.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(visa_read_text(session, answer), VI_ERROR_CONN_LOST);
    EXPECT_EQ(viClose(session), VI_SUCCESS);
}

// An instrument that stops reading while a write of many megabytes is on its
// way: the write still ends at its time-out. The instrument takes whole
// megabytes per call, as some do.
TEST(visa_write_bound, a_large_write_to_an_instrument_that_stops_reading_ends_at_its_time_out)
{
    // 67108864 bytes is 64 MiB, so the 24 MiB message fits one receive call of the instrument.
    kvr_sim_process_t sim({"inst0=generic", "--max-recv-size", "67108864"});
    ASSERT_TRUE(sim.running());
    ViSession rm = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    const std::string large = "SIM:NOSUCH " + std::string(24 * 1024 * 1024, 'x') + "\n";
    const struct {
        std::string resource;
        bool usable_after;  // a raw socket keeps the cut message in its stream; a VXI-11 session starts afresh
    } rows[] = {{sim.instr_resource(), true}, {sim.socket_resource(0), false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.resource);
        ViSession session = VI_NULL;
        ASSERT_EQ(viOpen(rm, row.resource.c_str(), VI_NO_LOCK, 0, &session), VI_SUCCESS);
        ASSERT_EQ(viSetAttribute(session, VI_ATTR_TMO_VALUE, 500), VI_SUCCESS);
        // "deaf" makes inst0 stop reading, so the write can only end by its own 500 ms time-out.
        ASSERT_EQ(sim.control("fault inst0 deaf"), "ok");
        auto writer = std::async(std::launch::async, [&] {
            const auto start = steady::now();
            const ViStatus status = visa_write_text(session, large);
            return std::make_pair(status, steady::now() - start);
        });
        // The future from std::async blocks in its destructor until the writer ends. Clearing the
        // fault before any assertion that can leave the loop therefore keeps the test from
        // hanging.
        const bool ended = writer.wait_for(8s) == std::future_status::ready;
        // A write still blocked finishes once the instrument reads again, so the test ends either way.
        ASSERT_EQ(sim.control("fault inst0 clear"), "ok");
        ASSERT_TRUE(ended) << "the write outlived its time-out by far";
        const auto [status, took] = writer.get();
        EXPECT_EQ(status, VI_ERROR_TMO);
        EXPECT_LT(took, 500ms + 3s);

        if (row.usable_after) {
            ASSERT_EQ(viSetAttribute(session, VI_ATTR_TMO_VALUE, 5000), VI_SUCCESS);
            // The VXI-11 session starts afresh: the next answer is exactly the 6 requested bytes,
            // with nothing from the cut message.
            ASSERT_EQ(visa_write_text(session, "SIM:DATA? 6\n"), VI_SUCCESS);
            std::string answer;
            EXPECT_EQ(visa_read_text(session, answer), VI_SUCCESS);
            EXPECT_EQ(answer, "01234\n");
        }
        EXPECT_EQ(viClose(session), VI_SUCCESS);
    }
    EXPECT_EQ(viClose(rm), VI_SUCCESS);
}

}  // namespace
