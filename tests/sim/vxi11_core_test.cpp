// The VXI-11 core channel of kvr_sim, over real RPC on loopback.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "sim_test_client.h"
#include "support/kvr_sim_process.h"
#include "visa/vxi11_codes.h"

using namespace sim_test;
using clock_type = std::chrono::steady_clock;

namespace {

// Tests kvr_sim's VXI-11 core channel through libtirpc stubs on loopback, against a simulator
// serving inst0 and inst1. Each test gets a fresh simulator, a vxi11_client_t connected through
// the simulator's portmapper, and one link to inst0 made in SetUp. The tests write messages with
// or without END and read answers in parts. They cover termination characters, io timeouts, the
// error queue, locks and the remaining procedures. Simulator state is checked and set through
// m_sim.control(), e.g. "links inst0" counts open links.
const std::string identity = "Corvane Sim,Generic,SIM00000,1.0.0.0\n";

// Elapsed wall time in seconds on a steady clock, so timing checks are not disturbed by system
// clock changes.
double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

class kvr_sim_vxi11_core : public ::testing::Test {
protected:
    // The order matters: the process must be running before the client looks up the core port, and
    // the link needs a connected client.
    void SetUp() override
    {
        ASSERT_TRUE(m_sim.running());
        m_pclient = std::make_unique<vxi11_client_t>(m_sim.address());
        ASSERT_TRUE(m_pclient->connected());
        m_lid = m_pclient->link("inst0");
        ASSERT_GE(m_lid, 0);
    }

    // Asserts that the RPC succeeded and that the server took every byte; flags default to END, so
    // one call sends a whole message.
    void write(const std::string& data, int flags = VXI11_FLAG_END)
    {
        Device_WriteResp resp {};
        ASSERT_EQ(m_pclient->write(m_lid, data, flags, resp), RPC_SUCCESS);
        EXPECT_EQ(resp.error, 0);
        EXPECT_EQ(resp.size, data.size());
    }

    kvr_sim_process_t m_sim {{"inst0=generic", "inst1=generic"}};
    std::unique_ptr<vxi11_client_t> m_pclient;
    int m_lid = -1;
};

}  // namespace

TEST_F(kvr_sim_vxi11_core, create_link_reports_its_limits_and_destroy_link_ends_it)
{
    // SetUp's link already counts, so one link exists before this test creates another.
    EXPECT_EQ(m_sim.control("links inst0"), "1");
    Create_LinkResp resp {};
    ASSERT_EQ(m_pclient->create("inst0", resp), RPC_SUCCESS);
    EXPECT_EQ(resp.error, 0);
    EXPECT_NE(resp.lid, m_lid);
    EXPECT_EQ(resp.maxRecvSize, 1024U);
    EXPECT_EQ(m_sim.control("links inst0"), "2");

    Device_Error error {};
    ASSERT_EQ(m_pclient->destroy(resp.lid, error), RPC_SUCCESS);
    EXPECT_EQ(error.error, 0);
    EXPECT_EQ(m_sim.control("links inst0"), "1");
    // Destroying the same link a second time still completes as an RPC but reports an invalid
    // link.
    ASSERT_EQ(m_pclient->destroy(resp.lid, error), RPC_SUCCESS);
    EXPECT_EQ(error.error, VXI11_ERR_INVALID_LINK);
}

TEST_F(kvr_sim_vxi11_core, create_link_accepts_served_device_names_only)
{
    const struct {
        const char* device;
        int error;
    } cases[] = {
        {"inst0", 0}, {"INST1", 0}, {"inst2", VXI11_ERR_NOT_ACCESSIBLE}, {"", VXI11_ERR_NOT_ACCESSIBLE},
        {"gpib0,5", VXI11_ERR_NOT_ACCESSIBLE},
    };
    for (const auto& c : cases) {
        Create_LinkResp resp {};
        ASSERT_EQ(m_pclient->create(c.device, resp), RPC_SUCCESS) << c.device;
        EXPECT_EQ(resp.error, c.error) << c.device;
    }
}

TEST_F(kvr_sim_vxi11_core, links_close_with_their_connection)
{
    {
        vxi11_client_t other(m_sim.address());
        ASSERT_GE(other.link("inst1"), 0);
        ASSERT_GE(other.link("inst1"), 0);
        EXPECT_EQ(m_sim.control("links inst1"), "2");
    }
    // The server sees the close asynchronously, so the count is polled every 20 ms for up to 5 s
    // before the final check.
    const auto deadline = clock_type::now() + std::chrono::seconds(5);
    while (m_sim.control("links inst1") != "0" && clock_type::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(m_sim.control("links inst1"), "0");
}

TEST_F(kvr_sim_vxi11_core, queries_written_with_end_are_answered)
{
    const struct {
        const char* message;
        std::string answer;
    } cases[] = {
        {"*IDN?", identity},
        {"*IDN?\n", identity},
        {"*idn?\r\n", identity},
        {"*OPC?", "1\n"},
        {"SYST:ERR?", "0,\"No error\"\n"},
        {"system:error:next?", "0,\"No error\"\n"},
        {"*CLS\n*OPC?\n", "1\n"},
        {"SIM:DATA? 1", "\n"},
        {"SIMULATION:DATA? 12", "01234567890\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_pclient->query(m_lid, c.message), c.answer) << c.message;
    }
}

TEST_F(kvr_sim_vxi11_core, sim_data_answers_exactly_the_bytes_asked_for)
{
    // 1000000 is the largest accepted size (1000001 is out of range below), and the longer io
    // timeout leaves room for it.
    for (const int size : {2, 301, 1024, 5000, 1000000}) {
        const std::string answer = m_pclient->query(m_lid, "SIM:DATA? " + std::to_string(size), 10000);
        ASSERT_EQ(answer.size(), static_cast<std::size_t>(size));
        EXPECT_EQ(answer.back(), '\n');
        // The only newline is the final byte, so the answer was not split or padded.
        EXPECT_EQ(answer.find('\n'), answer.size() - 1);
    }
}

TEST_F(kvr_sim_vxi11_core, writes_without_end_accumulate_into_one_message)
{
    write("*ID", 0);
    // Without END the message is incomplete, so nothing is answered yet and a 200 ms read times
    // out.
    const read_result_t early = m_pclient->read(m_lid, 1024, 200);
    EXPECT_EQ(early.error, VXI11_ERR_IO_TIMEOUT);
    write("N", 0);
    // The three writes join into "*IDN?", which is answered only once END arrives.
    write("?", VXI11_FLAG_END);
    const read_result_t answer = m_pclient->read(m_lid);
    EXPECT_EQ(answer.error, 0);
    EXPECT_EQ(answer.data, identity);
    EXPECT_NE(answer.reason & VXI11_REASON_END, 0);
}

TEST_F(kvr_sim_vxi11_core, request_size_splits_an_answer_and_keeps_the_rest)
{
    write("SIM:DATA? 301");
    const struct {
        unsigned request;
        std::size_t expected_size;
        int reason;
    } reads[] = {
        {100, 100, VXI11_REASON_REQCNT},
        {1, 1, VXI11_REASON_REQCNT},
        {0, 0, VXI11_REASON_REQCNT},
        {150, 150, VXI11_REASON_REQCNT},
        {1000, 50, VXI11_REASON_END},
    };
    std::string whole;
    for (const auto& r : reads) {
        const read_result_t part = m_pclient->read(m_lid, r.request);
        ASSERT_EQ(part.status, RPC_SUCCESS);
        EXPECT_EQ(part.error, 0);
        EXPECT_EQ(part.data.size(), r.expected_size) << "request " << r.request;
        EXPECT_EQ(part.reason, r.reason) << "request " << r.request;
        whole += part.data;
    }
    EXPECT_EQ(whole.size(), 301U);
    EXPECT_EQ(whole.back(), '\n');
    // Once the answer is drained, nothing is left, so a further read times out.
    EXPECT_EQ(m_pclient->read(m_lid, 1024, 100).error, VXI11_ERR_IO_TIMEOUT);
}

TEST_F(kvr_sim_vxi11_core, an_answer_ending_exactly_at_request_size_reports_both)
{
    write("SIM:DATA? 10");
    const read_result_t part = m_pclient->read(m_lid, 10);
    EXPECT_EQ(part.data.size(), 10U);
    // The answer is exactly 10 bytes, so the read ends on the request count and at the end of the
    // answer at once, and both reason bits are set.
    EXPECT_EQ(part.reason, VXI11_REASON_REQCNT | VXI11_REASON_END);
}

TEST_F(kvr_sim_vxi11_core, a_set_termination_character_ends_a_read)
{
    // The control channel sets LIST?'s answer on inst0 before it is queried.
    EXPECT_EQ(m_sim.control("reply inst0 LIST?=ab,cd,ef"), "ok");
    write("LIST?");
    const struct {
        char term_char;
        int flags;
        std::string data;
        int reason;
    } reads[] = {
        {',', VXI11_FLAG_TERMCHRSET, "ab,", VXI11_REASON_CHR},
        {',', 0, "cd,ef\n", VXI11_REASON_END},
    };
    for (const auto& r : reads) {
        const read_result_t part = m_pclient->read(m_lid, 1024, 2000, r.flags, r.term_char);
        EXPECT_EQ(part.data, r.data);
        EXPECT_EQ(part.reason, r.reason);
    }
    // The query is written again for a fresh answer, which the newline term char ends on its final
    // byte.
    write("LIST?");
    const read_result_t line = m_pclient->read(m_lid, 1024, 2000, VXI11_FLAG_TERMCHRSET, '\n');
    EXPECT_EQ(line.data, "ab,cd,ef\n");
    EXPECT_EQ(line.reason, VXI11_REASON_CHR | VXI11_REASON_END);
}

TEST_F(kvr_sim_vxi11_core, a_read_with_nothing_pending_times_out_after_io_timeout)
{
    // A zero io timeout still returns a timeout rather than an error.
    for (const unsigned io_timeout : {0U, 150U, 600U}) {
        const auto start = clock_type::now();
        const read_result_t result = m_pclient->read(m_lid, 1024, io_timeout);
        const double elapsed = seconds_since(start);
        EXPECT_EQ(result.status, RPC_SUCCESS);
        EXPECT_EQ(result.error, VXI11_ERR_IO_TIMEOUT);
        EXPECT_TRUE(result.data.empty());
        // Elapsed time must be at least the io timeout, less 10 ms slack, and under a second
        // beyond it: for 600 ms, between 0.59 s and 1.6 s.
        EXPECT_GE(elapsed, io_timeout / 1000.0 - 0.01);
        EXPECT_LT(elapsed, io_timeout / 1000.0 + 1.0);
    }
}

TEST_F(kvr_sim_vxi11_core, a_new_message_discards_an_unread_answer)
{
    write("*IDN?");
    write("*OPC?");
    // Writing *OPC? discarded the unread *IDN? answer, so only "1\n" remains.
    EXPECT_EQ(m_pclient->read(m_lid).data, "1\n");
    EXPECT_EQ(m_pclient->read(m_lid, 1024, 100).error, VXI11_ERR_IO_TIMEOUT);

    write("SIM:DATA? 100");
    // Ten of the 100 bytes are read, and the next write discards the remaining 90.
    EXPECT_EQ(m_pclient->read(m_lid, 10).data.size(), 10U);
    write("*OPC?");
    EXPECT_EQ(m_pclient->read(m_lid).data, "1\n");
}

TEST_F(kvr_sim_vxi11_core, a_message_of_several_queries_answers_each_in_turn)
{
    // One message with two queries queues two answers, and each read returns one.
    write("*OPC?\n*IDN?\n");
    EXPECT_EQ(m_pclient->read(m_lid).data, "1\n");
    EXPECT_EQ(m_pclient->read(m_lid).data, identity);
}

TEST_F(kvr_sim_vxi11_core, each_link_keeps_its_own_answers)
{
    vxi11_client_t other_connection(m_sim.address());
    const int same_connection_lid = m_pclient->link("inst0");
    const int other_connection_lid = other_connection.link("inst0");
    Device_WriteResp resp {};
    // Three links: two share one connection and one uses another. Each answer must come back on
    // the link that asked, whatever order the reads run in.
    ASSERT_EQ(m_pclient->write(m_lid, "*IDN?", VXI11_FLAG_END, resp), RPC_SUCCESS);
    ASSERT_EQ(m_pclient->write(same_connection_lid, "*OPC?", VXI11_FLAG_END, resp), RPC_SUCCESS);
    ASSERT_EQ(other_connection.write(other_connection_lid, "SIM:DATA? 5", VXI11_FLAG_END, resp), RPC_SUCCESS);

    // SIM:DATA? 5 gives four digits and a newline.
    EXPECT_EQ(other_connection.read(other_connection_lid).data, "0123\n");
    EXPECT_EQ(m_pclient->read(same_connection_lid).data, "1\n");
    EXPECT_EQ(m_pclient->read(m_lid).data, identity);
}

TEST_F(kvr_sim_vxi11_core, links_are_valid_only_on_the_connection_that_made_them)
{
    vxi11_client_t other(m_sim.address());
    Device_WriteResp resp {};
    // m_lid belongs to the fixture's connection, so using it from another connection reports an
    // invalid link.
    ASSERT_EQ(other.write(m_lid, "*IDN?", VXI11_FLAG_END, resp), RPC_SUCCESS);
    EXPECT_EQ(resp.error, VXI11_ERR_INVALID_LINK);
}

TEST_F(kvr_sim_vxi11_core, errors_go_to_the_error_queue_without_an_answer)
{
    const struct {
        const char* command;
        const char* error;
    } cases[] = {
        {"FOO:BAR", "-113,\"Undefined header\""},
        {"FOO?", "-113,\"Undefined header\""},
        {"*IDN", "-113,\"Undefined header\""},
        {"*IDN? 5", "-108,\"Parameter not allowed\""},
        {"SIM:DATA?", "-109,\"Missing parameter\""},
        {"SIM:DATA? many", "-104,\"Data type error\""},
        {"SIM:DATA? 0", "-222,\"Data out of range\""},
        {"SIM:DATA? 1000001", "-222,\"Data out of range\""},
        {"SIM:DATA? 99999999999999999999999", "-222,\"Data out of range\""},
        {"SIM:DATA? -5", "-222,\"Data out of range\""},
    };
    for (const auto& c : cases) {
        // Each bad command produces no answer, since a 50 ms read times out, and exactly one queue
        // entry, which is followed by the empty-queue answer.
        write(c.command);
        EXPECT_EQ(m_pclient->read(m_lid, 1024, 50).error, VXI11_ERR_IO_TIMEOUT) << c.command;
        EXPECT_EQ(m_pclient->query(m_lid, "SYST:ERR?"), std::string(c.error) + "\n") << c.command;
        EXPECT_EQ(m_pclient->query(m_lid, "SYST:ERR?"), "0,\"No error\"\n") << c.command;
    }
}

TEST_F(kvr_sim_vxi11_core, the_error_queue_holds_twenty_and_marks_the_overflow)
{
    // Twenty-five errors go in one message, more than the queue holds.
    std::string many;
    for (int i = 0; i < 25; ++i) {
        many += "BAD\n";
    }
    write(many);
    // The queue holds 20 entries: 19 real errors, then the overflow marker in the last place; the
    // other six are dropped.
    for (int i = 0; i < 19; ++i) {
        EXPECT_EQ(m_pclient->query(m_lid, "SYST:ERR?"), "-113,\"Undefined header\"\n");
    }
    EXPECT_EQ(m_pclient->query(m_lid, "SYST:ERR?"), "-350,\"Queue overflow\"\n");
    EXPECT_EQ(m_pclient->query(m_lid, "SYST:ERR?"), "0,\"No error\"\n");
    write("BAD");
    // *CLS empties the queue, including the error BAD just added.
    write("*CLS");
    EXPECT_EQ(m_pclient->query(m_lid, "SYST:ERR?"), "0,\"No error\"\n");
}

TEST_F(kvr_sim_vxi11_core, a_write_beyond_max_recv_size_is_still_taken)
{
    // The message is 5005 bytes, beyond the 1024 maxRecvSize that create_link reports; it is still
    // accepted, and its trailing spaces do not disturb the query.
    write("*OPC?" + std::string(5000, ' '));
    EXPECT_EQ(m_pclient->read(m_lid).data, "1\n");
}

TEST_F(kvr_sim_vxi11_core, the_other_procedures_answer_as_documented)
{
    Device_GenericParms generic {m_lid, 0, 0, 1000};
    Device_ReadStbResp stb {};
    ASSERT_EQ(device_readstb_1(&generic, &stb, m_pclient->handle()), RPC_SUCCESS);
    EXPECT_EQ(stb.error, 0);
    EXPECT_EQ(stb.stb, 0);

    using generic_call_t = enum clnt_stat (*)(Device_GenericParms*, Device_Error*, CLIENT*);
    for (const generic_call_t call : {device_trigger_1, device_remote_1, device_local_1, device_clear_1}) {
        // error starts at -1, so a reply that left it unset would fail the check.
        Device_Error error {-1};
        ASSERT_EQ(call(&generic, &error, m_pclient->handle()), RPC_SUCCESS);
        EXPECT_EQ(error.error, 0);
    }

    char handle[4] = {1, 2, 3, 4};
    // enable_srq takes an opaque 4-byte handle.
    Device_EnableSrqParms srq {m_lid, 1, {4, handle}};
    Device_Error error {-1};
    ASSERT_EQ(device_enable_srq_1(&srq, &error, m_pclient->handle()), RPC_SUCCESS);
    EXPECT_EQ(error.error, 0);

    Device_DocmdParms docmd {};
    docmd.lid = m_lid;
    Device_DocmdResp docmd_resp {};
    ASSERT_EQ(device_docmd_1(&docmd, &docmd_resp, m_pclient->handle()), RPC_SUCCESS);
    EXPECT_EQ(docmd_resp.error, VXI11_ERR_NOT_SUPPORTED);

    Device_RemoteFunc remote {};
    ASSERT_EQ(create_intr_chan_1(&remote, &error, m_pclient->handle()), RPC_SUCCESS);
    EXPECT_EQ(error.error, VXI11_ERR_NOT_SUPPORTED);
    // destroy_intr_chan takes no arguments, hence nullptr.
    ASSERT_EQ(destroy_intr_chan_1(nullptr, &error, m_pclient->handle()), RPC_SUCCESS);
    EXPECT_EQ(error.error, VXI11_ERR_NOT_SUPPORTED);
}

TEST_F(kvr_sim_vxi11_core, device_clear_discards_pending_output_and_input)
{
    write("*IDN?");
    // One complete unanswered query and one partial message are both pending when the clear runs.
    write("*OP", 0);
    Device_GenericParms generic {m_lid, 0, 0, 1000};
    Device_Error error {-1};
    ASSERT_EQ(device_clear_1(&generic, &error, m_pclient->handle()), RPC_SUCCESS);
    EXPECT_EQ(error.error, 0);
    EXPECT_EQ(m_pclient->read(m_lid, 1024, 100).error, VXI11_ERR_IO_TIMEOUT);
    // The discarded "*OP" must not prefix the new message, or *OPC? would become an undefined
    // header.
    EXPECT_EQ(m_pclient->query(m_lid, "*OPC?"), "1\n");
}

TEST_F(kvr_sim_vxi11_core, one_link_at_a_time_holds_the_device_lock)
{
    const int other = m_pclient->link("inst0");
    // A zero lock timeout makes lock attempts on a held lock fail at once instead of waiting.
    Device_LockParms lock {m_lid, 0, 0};
    Device_LockParms other_lock {other, 0, 0};
    Device_Link unlock_other = other;
    Device_Link unlock_mine = m_lid;
    Device_Error error {-1};
    const struct {
        const char* step;
        enum clnt_stat (*lock_call)(Device_LockParms*, Device_Error*, CLIENT*);
        Device_LockParms* lock_parms;
        Device_Link* unlock_link;
        int error;
    } steps[] = {
        {"lock", device_lock_1, &lock, nullptr, 0},
        {"lock again", device_lock_1, &lock, nullptr, 0},
        {"other locks", device_lock_1, &other_lock, nullptr, VXI11_ERR_LOCKED},
        {"other unlocks", nullptr, nullptr, &unlock_other, VXI11_ERR_NO_LOCK},
        {"unlock", nullptr, nullptr, &unlock_mine, 0},
        {"unlock again", nullptr, nullptr, &unlock_mine, VXI11_ERR_NO_LOCK},
        {"other locks now", device_lock_1, &other_lock, nullptr, 0},
    };
    for (const auto& s : steps) {
        // Reset before each step so a stale code from the previous step cannot pass.
        error.error = -1;
        CLIENT* handle = m_pclient->handle();
        const enum clnt_stat status = s.lock_call != nullptr ? s.lock_call(s.lock_parms, &error, handle)
                                                             : device_unlock_1(s.unlock_link, &error, handle);
        ASSERT_EQ(status, RPC_SUCCESS) << s.step;
        EXPECT_EQ(error.error, s.error) << s.step;
    }
    Create_LinkResp locked {};
    // A create_link that asks for the lock fails while the other link still holds it from the last
    // step.
    ASSERT_EQ(m_pclient->create("inst0", locked, true), RPC_SUCCESS);
    EXPECT_EQ(locked.error, VXI11_ERR_LOCKED);
}

TEST_F(kvr_sim_vxi11_core, every_link_procedure_refuses_an_unknown_link)
{
    // No link with this id was created in this process.
    const int bad = m_lid + 1000;
    Device_Error error {};
    Device_WriteResp write_resp {};
    ASSERT_EQ(m_pclient->write(bad, "*IDN?", VXI11_FLAG_END, write_resp), RPC_SUCCESS);
    EXPECT_EQ(write_resp.error, VXI11_ERR_INVALID_LINK);
    EXPECT_EQ(m_pclient->read(bad, 1024, 100).error, VXI11_ERR_INVALID_LINK);
    Device_GenericParms generic {bad, 0, 0, 100};
    Device_ReadStbResp stb {};
    ASSERT_EQ(device_readstb_1(&generic, &stb, m_pclient->handle()), RPC_SUCCESS);
    EXPECT_EQ(stb.error, VXI11_ERR_INVALID_LINK);
    using generic_call_t = enum clnt_stat (*)(Device_GenericParms*, Device_Error*, CLIENT*);
    for (const generic_call_t call : {device_trigger_1, device_clear_1, device_remote_1, device_local_1}) {
        ASSERT_EQ(call(&generic, &error, m_pclient->handle()), RPC_SUCCESS);
        EXPECT_EQ(error.error, VXI11_ERR_INVALID_LINK);
    }
    Device_LockParms lock {bad, 0, 0};
    ASSERT_EQ(device_lock_1(&lock, &error, m_pclient->handle()), RPC_SUCCESS);
    EXPECT_EQ(error.error, VXI11_ERR_INVALID_LINK);
    Device_Link link = bad;
    ASSERT_EQ(device_unlock_1(&link, &error, m_pclient->handle()), RPC_SUCCESS);
    EXPECT_EQ(error.error, VXI11_ERR_INVALID_LINK);
    Device_EnableSrqParms srq {bad, 0, {0, nullptr}};
    ASSERT_EQ(device_enable_srq_1(&srq, &error, m_pclient->handle()), RPC_SUCCESS);
    EXPECT_EQ(error.error, VXI11_ERR_INVALID_LINK);
    Device_DocmdParms docmd {};
    docmd.lid = bad;
    Device_DocmdResp docmd_resp {};
    ASSERT_EQ(device_docmd_1(&docmd, &docmd_resp, m_pclient->handle()), RPC_SUCCESS);
    EXPECT_EQ(docmd_resp.error, VXI11_ERR_INVALID_LINK);
}

TEST_F(kvr_sim_vxi11_core, a_slow_read_on_one_connection_never_stalls_another)
{
    read_result_t slow;
    // The read has a 3 s io timeout and nothing to answer, so it stays inside the server while the
    // other connection works.
    std::thread waiting([&] { slow = m_pclient->read(m_lid, 1024, 3000); });
    // The 100 ms pause lets the read get under way before the other connection starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    vxi11_client_t other(m_sim.address());
    const auto start = clock_type::now();
    const int other_lid = other.link("inst0");
    EXPECT_EQ(other.query(other_lid, "*IDN?"), identity);
    // Linking and querying on another connection must take under a second, well below the 3 s read
    // still in progress.
    EXPECT_LT(seconds_since(start), 1.0);
    waiting.join();
    // slow is written by the thread and read only after join.
    EXPECT_EQ(slow.error, VXI11_ERR_IO_TIMEOUT);
}

TEST_F(kvr_sim_vxi11_core, the_standard_libtirpc_lookup_finds_the_core_channel)
{
    // clnt_create asks the portmapper the way liblxi does, rpcbind versions first.
    CLIENT* standard = clnt_create(m_sim.address().c_str(), DEVICE_CORE, DEVICE_CORE_VERSION, "tcp");
    ASSERT_NE(standard, nullptr) << clnt_spcreateerror("clnt_create");
    timeval timeout {5, 0};
    // Set a 5 s call timeout before create_link.
    clnt_control(standard, CLSET_TIMEOUT, reinterpret_cast<char*>(&timeout));
    Create_LinkParms parms {};
    char device[] = "inst1";
    parms.device = device;
    Create_LinkResp resp {};
    EXPECT_EQ(create_link_1(&parms, &resp, standard), RPC_SUCCESS);
    EXPECT_EQ(resp.error, 0);
    clnt_destroy(standard);
}
