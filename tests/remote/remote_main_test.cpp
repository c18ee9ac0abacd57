/*
 * Integration tests for remote_if_t, run against simulator processes whose faults are switched on
 * through their control channel. Each test opens a session through remote_session_fixture_t, which
 * closes it again at scope exit. It then drives query, read or write and checks the VISA status,
 * the reply bytes and at times the elapsed time. notify_probe_t is handed to set_notify to count
 * communication-failure notifications, which the tests expect on every sixth consecutive failed
 * read or write of one remote_if_t. Further tests cover resource search driven by environment
 * variables and the status lines printed to stdout.
 */
#include "remote/remote_main.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "support/kvr_sim_process.h"
#include "visa/visa.h"

namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

// Counts notifications and remembers their values.
struct notify_probe_t {
    // The mutex lets the callback fill values while count reads them from the test thread.
    std::mutex mutex;
    std::vector<plib_remote_notify_t> values;

    remote_if_t::notify_t callback()
    {
        // Captures this, so the probe must outlive every call the stored callback can receive.
        return [this](plib_remote_notify_t value) {
            std::lock_guard<std::mutex> lock(mutex);
            values.push_back(value);
        };
    }
    std::size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return values.size();
    }
};

// One remote service with one open session to a simulated instrument.
class remote_session_fixture_t {
public:
    explicit remote_session_fixture_t(kvr_sim_process_t& sim, const std::string& device = "inst0")
    {
        // A failed open is recorded but is not fatal, so the test goes on with session 0.
        EXPECT_EQ(remote.open(sim.instr_resource(device), session), VI_SUCCESS);
    }
    ~remote_session_fixture_t() { remote.close(session); }

    remote_if_t remote;
    remote_session_t session = 0;
};

class remote_main : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_sim.running()); }

    kvr_sim_process_t m_sim{{"inst0=generic"}};
};

TEST_F(remote_main, query_returns_the_instruments_answer_with_its_terminator)
{
    remote_session_fixture_t fixture(m_sim);
    std::string reply;
    // The last argument is the delay in milliseconds before the read, and 0 reads at once. The
    // identity answer has four comma-separated fields and keeps its newline.
    EXPECT_EQ(fixture.remote.query(fixture.session, "*IDN?\n", reply, 0), VI_SUCCESS);
    EXPECT_EQ(std::count(reply.begin(), reply.end(), ','), 3) << reply;
    EXPECT_EQ(reply.back(), '\n');

    // SIM:DATA? N makes the simulator answer N bytes in all, newline included, as the 301-byte
    // case below shows.
    EXPECT_EQ(fixture.remote.write(fixture.session, "SIM:DATA? 12\n"), VI_SUCCESS);
    EXPECT_EQ(fixture.remote.read(fixture.session, reply), VI_SUCCESS);
    EXPECT_EQ(reply.size(), 12u);
}

TEST_F(remote_main, answers_of_more_than_300_bytes_come_back_cut_to_300)
{
    remote_session_fixture_t fixture(m_sim);
    std::string reply;
    EXPECT_EQ(fixture.remote.query(fixture.session, "SIM:DATA? 300\n", reply, 0), VI_SUCCESS);
    EXPECT_EQ(reply.size(), 300u);

    // One byte over the 300-byte limit turns the status into VI_SUCCESS_MAX_CNT, while the reply
    // still holds exactly 300 bytes.
    EXPECT_EQ(fixture.remote.query(fixture.session, "SIM:DATA? 301\n", reply, 0), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(reply.size(), 300u);
    // The rest stays with the instrument for the next read.
    EXPECT_EQ(fixture.remote.read(fixture.session, reply), VI_SUCCESS);
    EXPECT_EQ(reply, "\n");
}

TEST_F(remote_main, query_whose_write_fails_returns_that_status_and_leaves_the_reply)
{
    remote_session_fixture_t fixture(m_sim);
    m_sim.control("fault inst0 drop");
    std::string reply = "untouched";
    // With the link dropped, the write half fails. query returns that status without reading, so
    // reply keeps its old text.
    EXPECT_EQ(fixture.remote.query(fixture.session, "*IDN?\n", reply, 0), VI_ERROR_CONN_LOST);
    EXPECT_EQ(reply, "untouched");

    remote_if_t remote;
    // A handle that no open call produced is rejected the same way, again leaving reply alone.
    EXPECT_EQ(remote.query(0xDEAD, "*IDN?\n", reply, 0), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(reply, "untouched");
}

TEST_F(remote_main, delay_of_a_query_is_waited_before_reading)
{
    remote_session_fixture_t fixture(m_sim);
    std::string reply;
    const auto start = steady::now();
    EXPECT_EQ(fixture.remote.query(fixture.session, "*IDN?\n", reply, 200), VI_SUCCESS);
    EXPECT_GE(steady::now() - start, 200ms);
}

TEST_F(remote_main, sixth_consecutive_failed_read_notifies_once_and_the_seventh_starts_again)
{
    remote_session_fixture_t fixture(m_sim);
    notify_probe_t probe;
    fixture.remote.set_notify(probe.callback());
    // A 100 ms timeout keeps the twelve timed-out reads to roughly 1.2 s.
    ASSERT_EQ(fixture.remote.set_timeout(fixture.session, 100), VI_SUCCESS);
    m_sim.control("fault inst0 mute");

    std::string reply;
    for (int read = 1; read <= 12; ++read) {
        EXPECT_EQ(fixture.remote.read(fixture.session, reply), VI_ERROR_TMO);
        // Integer division gives the expected count: reads 1 to 5 give 0, read 6 gives 1, reads 7
        // to 11 stay at 1 and read 12 gives 2. So the counter restarts after each notification.
        EXPECT_EQ(probe.count(), static_cast<std::size_t>(read / 6)) << "after read " << read;
    }
    EXPECT_EQ(probe.values, std::vector<plib_remote_notify_t>(2, PLIB_REMOTE_NOTIFY_COMM_FAILED));
}

TEST_F(remote_main, a_success_between_failures_restarts_the_count)
{
    remote_session_fixture_t fixture(m_sim);
    notify_probe_t probe;
    fixture.remote.set_notify(probe.callback());
    ASSERT_EQ(fixture.remote.set_timeout(fixture.session, 100), VI_SUCCESS);

    std::string reply;
    // Three rounds of five timeouts make 15 failures. The successful query after each round resets
    // the run, so six in a row is never reached.
    for (int round = 0; round < 3; ++round) {
        m_sim.control("fault inst0 mute");
        for (int read = 0; read < 5; ++read) {
            EXPECT_EQ(fixture.remote.read(fixture.session, reply), VI_ERROR_TMO);
        }
        m_sim.control("fault inst0 clear");
        EXPECT_EQ(fixture.remote.query(fixture.session, "*IDN?\n", reply, 0), VI_SUCCESS);
    }
    EXPECT_EQ(probe.count(), 0u);
}

TEST_F(remote_main, six_failed_writes_notify_as_well)
{
    remote_session_fixture_t fixture(m_sim);
    notify_probe_t probe;
    fixture.remote.set_notify(probe.callback());
    m_sim.control("fault inst0 drop");
    // Writes count as failures too, and six lost writes give exactly one notification.
    for (int write = 0; write < 6; ++write) {
        EXPECT_EQ(fixture.remote.write(fixture.session, "*IDN?\n"), VI_ERROR_CONN_LOST);
    }
    EXPECT_EQ(probe.count(), 1u);
}

TEST(remote_main_two_instruments, the_dropped_instrument_is_reported_while_the_other_keeps_working)
{
    kvr_sim_process_t healthy_sim({"inst0=generic"});
    kvr_sim_process_t pulled_sim({"inst0=generic"});
    ASSERT_TRUE(healthy_sim.running());
    ASSERT_TRUE(pulled_sim.running());
    // Each fixture owns its own remote_if_t, so failure counts and notifications are kept per
    // service.
    remote_session_fixture_t healthy(healthy_sim);
    remote_session_fixture_t pulled(pulled_sim);
    notify_probe_t healthy_probe;
    notify_probe_t pulled_probe;
    healthy.remote.set_notify(healthy_probe.callback());
    pulled.remote.set_notify(pulled_probe.callback());

    pulled_sim.control("fault inst0 drop");
    std::string reply;
    // Polls alternate, as the acquisition of two instruments does.
    for (int poll = 0; poll < 6; ++poll) {
        // The healthy successes interleaved with the failures do not reset the pulled service's
        // count, which still reaches six.
        EXPECT_EQ(healthy.remote.query(healthy.session, "*IDN?\n", reply, 0), VI_SUCCESS);
        EXPECT_EQ(pulled.remote.query(pulled.session, "*IDN?\n", reply, 0), VI_ERROR_CONN_LOST);
    }
    EXPECT_EQ(pulled_probe.count(), 1u);
    EXPECT_EQ(healthy_probe.count(), 0u);
}

TEST(remote_main_two_instruments, a_slow_instrument_does_not_hold_up_another_service)
{
    kvr_sim_process_t slow_sim({"inst0=generic"});
    kvr_sim_process_t quick_sim({"inst0=generic"});
    ASSERT_TRUE(slow_sim.running());
    ASSERT_TRUE(quick_sim.running());
    remote_session_fixture_t slow(slow_sim);
    remote_session_fixture_t quick(quick_sim);
    slow_sim.control("fault inst0 delay=1500");

    // The slow query runs on another thread, with 1500 ms of delay in its instrument.
    auto slow_query = std::async(std::launch::async, [&] {
        std::string reply;
        return slow.remote.query(slow.session, "*IDN?\n", reply, 0);
    });
    // Gives the slow query time to be in flight before the quick one starts.
    std::this_thread::sleep_for(100ms);
    const auto start = steady::now();
    std::string reply;
    EXPECT_EQ(quick.remote.query(quick.session, "*IDN?\n", reply, 0), VI_SUCCESS);
    // This is well under the slow answer's 1500 ms, so the quick service did not wait behind the
    // slow one.
    EXPECT_LT(steady::now() - start, 1000ms);
    // Shows that the slow query was still pending when the quick one returned; get then waits for
    // it.
    EXPECT_EQ(slow_query.wait_for(0ms), std::future_status::timeout);
    EXPECT_EQ(slow_query.get(), VI_SUCCESS);
}

TEST_F(remote_main, search_keeps_the_openable_resources_and_appends_them)
{
    const std::string openable = m_sim.instr_resource("inst0");
    // Three candidates are listed: an unknown device on the live simulator, an openable one, and
    // an address expected to have no server.
    const std::string no_such_device = "TCPIP0::" + m_sim.address() + "::inst7::INSTR";
    const std::string nobody_there = "TCPIP0::" + unique_loopback_address() + "::inst0::INSTR";
    const std::string listed = no_such_device + ";" + openable + ";" + nobody_there;
    setenv("CORVANE_VISA_RESOURCES", listed.c_str(), 1);
    // The file and sysfs sources point at paths that do not exist, so only the list above can
    // supply resources.
    setenv("CORVANE_VISA_RESOURCE_FILE", "/nonexistent/corvane-visa-resources", 1);
    setenv("CORVANE_VISA_SYSFS_ROOT", "/nonexistent", 1);

    remote_if_t remote;
    std::vector<std::string> names{"kept"};
    EXPECT_EQ(remote.find_resource(names), VI_SUCCESS);
    // Only the openable resource is appended, after the entry already in the vector.
    EXPECT_EQ(names, (std::vector<std::string>{"kept", openable}));
    EXPECT_EQ(remote.resource_available(openable), 1);
    EXPECT_EQ(remote.resource_available(no_such_device), 0);
    EXPECT_EQ(remote.resource_available("TCPIP0::::INSTR"), 0);

    setenv("CORVANE_VISA_RESOURCES", "", 1);
    std::vector<std::string> untouched{"kept"};
    // With an empty list nothing is found, and the vector is left as it was.
    EXPECT_EQ(remote.find_resource(untouched), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(untouched, std::vector<std::string>{"kept"});
}

TEST_F(remote_main, time_out_is_set_logged_and_read_back)
{
    remote_session_fixture_t fixture(m_sim);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(fixture.remote.set_timeout(fixture.session, 7000), VI_SUCCESS);
    EXPECT_EQ(fixture.remote.set_timeout(0xDEAD, 7000), VI_ERROR_INV_OBJECT);
    // Both the success and the failure of set_timeout print a status line to stdout, compared here
    // byte for byte.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "_printf_vistatus: status = success\n"
              "_printf_vistatus: status = The given session reference is invalid.\n");
    int timeout_ms = 0;
    EXPECT_EQ(fixture.remote.get_timeout(fixture.session, timeout_ms), VI_SUCCESS);
    EXPECT_EQ(timeout_ms, 7000);
}

TEST(remote_status_log, each_status_of_the_table_has_its_text_and_others_say_unknown)
{
    const struct {
        int status;
        const char* text;
    } rows[] = {
        {VI_SUCCESS, "success"},
        {VI_ERROR_INV_OBJECT, "The given session reference is invalid."},
        {VI_ERROR_NSUP_OPER,
         "The given sesn does not support this operation. For VISA, this operation is supported only by the "
         "Default Resource Manager session."},
        {VI_ERROR_INV_RSRC_NAME, "Invalid resource reference specified. Parsing error."},
        {VI_ERROR_RSRC_NFOUND, "Insufficient location information or resource not present in the system."},
        {VI_ERROR_ALLOC, "Insufficient system resources to parse the string."},
        {VI_ERROR_LIBRARY_NFOUND, "A code library required by VISA could not be located or loaded."},
        {VI_ERROR_INTF_NUM_NCONFIG,
         "The interface type is valid, but the specified interface number is not configured."},
        {VI_ERROR_TMO, "unkown error"},
        {12345, "unkown error"},
    };
    // The function returns the line without the newline that the printed form in the timeout test
    // carries. VI_ERROR_TMO has no entry, so it gets the same text as an arbitrary code.
    for (const auto& row : rows) {
        EXPECT_EQ(remote_status_log_line(row.status), std::string("_printf_vistatus: status = ") + row.text);
    }
}

}  // namespace
