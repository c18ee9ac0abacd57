// Faults kvr_sim plays on demand, as a client sees them on the wire.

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

// The two instruments' identities differ in one field, so an answer shows which one replied.
const std::string identity = "Corvane Sim,Generic,SIM00000,1.0.0.0\n";
const std::string identity1 = "Corvane Sim,Generic,SIM00001,1.0.0.0\n";

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

class kvr_sim_faults : public ::testing::Test {
protected:
    // Every test starts with a connected client and a link to inst0, both checked fatally.
    void SetUp() override
    {
        ASSERT_TRUE(m_sim.running());
        m_pclient = std::make_unique<vxi11_client_t>(m_sim.address(), 2000);
        ASSERT_TRUE(m_pclient->connected());
        m_lid = m_pclient->link("inst0");
        ASSERT_GE(m_lid, 0);
    }

    // Takes the client as an argument so that the fixture's client or any other can write, always
    // with the END flag.
    enum clnt_stat write(vxi11_client_t& c, int link, const std::string& data)
    {
        Device_WriteResp resp {};
        return c.write(link, data, VXI11_FLAG_END, resp);
    }

    // inst1 stays fault-free and serves as the bystander that shows a fault stays with inst0.
    kvr_sim_process_t m_sim {{"inst0=generic", "inst1=generic"}};
    std::unique_ptr<vxi11_client_t> m_pclient;
    int m_lid = -1;
};

}  // namespace

TEST_F(kvr_sim_faults, mute_keeps_taking_commands_but_answers_nothing)
{
    ASSERT_EQ(m_sim.control("fault inst0 mute"), "ok");
    ASSERT_EQ(write(*m_pclient, m_lid, "*IDN?"), RPC_SUCCESS);
    const auto start = clock_type::now();
    // A 300 ms read times out, and the 0.29 s bound leaves room for timer rounding.
    const read_result_t read = m_pclient->read(m_lid, 1024, 300);
    EXPECT_EQ(read.error, VXI11_ERR_IO_TIMEOUT);
    EXPECT_GE(seconds_since(start), 0.29);
    // The log still records the command, so mute drops only the answer.
    EXPECT_NE(m_sim.control("log inst0").find("*IDN?"), std::string::npos);

    // The line-based socket interface the simulator reports at index 0 is muted as well.
    tcp_client_t raw(m_sim.address(), static_cast<std::uint16_t>(m_sim.socket_port(0)));
    ASSERT_TRUE(raw.send(std::string("*IDN?\n")));
    EXPECT_FALSE(raw.read_line(300).has_value());

    const int other = m_pclient->link("inst1");
    EXPECT_EQ(m_pclient->query(other, "*IDN?"), identity1);

    ASSERT_EQ(m_sim.control("fault inst0 clear"), "ok");
    EXPECT_EQ(m_pclient->query(m_lid, "*IDN?"), identity);
    ASSERT_TRUE(raw.send(std::string("*IDN?\n")));
    // read_line returns the line without its newline, hence the shortened identity.
    EXPECT_EQ(raw.read_line().value_or(""), identity.substr(0, identity.size() - 1));
}

TEST_F(kvr_sim_faults, hang_leaves_the_calls_of_that_instrument_unanswered)
{
    vxi11_client_t bystander(m_sim.address());
    const int bystander_lid = bystander.link("inst1");
    ASSERT_EQ(m_sim.control("fault inst0 hang"), "ok");
    // A 400 ms RPC timeout keeps each unanswered call short.
    m_pclient->set_rpc_timeout(400);
    const auto start = clock_type::now();
    EXPECT_EQ(write(*m_pclient, m_lid, "*IDN?"), RPC_TIMEDOUT);
    EXPECT_GE(seconds_since(start), 0.39);
    EXPECT_EQ(m_pclient->read(m_lid, 1024, 100).status, RPC_TIMEDOUT);
    vxi11_client_t newcomer(m_sim.address(), 400);
    Create_LinkResp resp {};
    // Even a new link to the hung instrument goes unanswered.
    EXPECT_EQ(newcomer.create("inst0", resp), RPC_TIMEDOUT);

    EXPECT_EQ(bystander.query(bystander_lid, "*IDN?"), identity1);

    // A libtirpc connection whose call timed out is out of step for good,
    // so the check after clear takes a fresh one.
    ASSERT_EQ(m_sim.control("fault inst0 clear"), "ok");
    vxi11_client_t after(m_sim.address());
    EXPECT_EQ(after.query(after.link("inst0"), "*IDN?"), identity);
    // Counts the fixture's link and the new one; the create that timed out left no link.
    EXPECT_EQ(m_sim.control("links inst0"), "2");
}

TEST_F(kvr_sim_faults, drop_closes_every_connection_of_the_instrument_until_cleared)
{
    vxi11_client_t bystander(m_sim.address());
    const int bystander_lid = bystander.link("inst1");
    tcp_client_t raw(m_sim.address(), static_cast<std::uint16_t>(m_sim.socket_port(0)));
    ASSERT_TRUE(raw.connected());
    ASSERT_TRUE(raw.send(std::string("*OPC?\n")));
    ASSERT_EQ(raw.read_line().value_or(""), "1");

    ASSERT_EQ(m_sim.control("fault inst0 drop"), "ok");
    // The drop closes the line-based socket from the server side at once.
    EXPECT_TRUE(raw.closed_by_peer());
    const enum clnt_stat lost = write(*m_pclient, m_lid, "*IDN?");
    // Which error comes depends on whether the client notices the close while sending or while
    // waiting for the reply.
    EXPECT_TRUE(lost == RPC_CANTRECV || lost == RPC_CANTSEND) << clnt_sperrno(lost);
    // The server's side of the connection may still be winding down.
    const auto deadline = clock_type::now() + std::chrono::seconds(5);
    while (m_sim.control("links inst0") != "0" && clock_type::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(m_sim.control("links inst0"), "0");

    vxi11_client_t newcomer(m_sim.address());
    // TCP connections are still accepted, but creating a link on one fails.
    ASSERT_TRUE(newcomer.connected());
    Create_LinkResp resp {};
    const enum clnt_stat refused = newcomer.create("inst0", resp);
    EXPECT_TRUE(refused == RPC_CANTRECV || refused == RPC_CANTSEND) << clnt_sperrno(refused);
    tcp_client_t raw_newcomer(m_sim.address(), static_cast<std::uint16_t>(m_sim.socket_port(0)));
    // A new socket connection is closed by the simulator as soon as it opens.
    EXPECT_TRUE(raw_newcomer.closed_by_peer());

    EXPECT_EQ(bystander.query(bystander_lid, "*IDN?"), identity1);

    ASSERT_EQ(m_sim.control("fault inst0 clear"), "ok");
    vxi11_client_t after(m_sim.address());
    EXPECT_EQ(after.query(after.link("inst0"), "*IDN?"), identity);
}

TEST_F(kvr_sim_faults, garbage_body_fails_decoding_in_a_libtirpc_client)
{
    ASSERT_EQ(m_sim.control("fault inst0 garbage"), "ok");
    // Unlike a hang, the same client works again after clear, so a reply that fails to decode
    // leaves the connection usable.
    EXPECT_EQ(write(*m_pclient, m_lid, "*IDN?"), RPC_CANTDECODERES);
    ASSERT_EQ(m_sim.control("fault inst0 clear"), "ok");
    EXPECT_EQ(m_pclient->query(m_lid, "*IDN?"), identity);
}

TEST_F(kvr_sim_faults, garbage_variants_put_broken_replies_on_the_wire)
{
    std::vector<std::uint8_t> args;
    put_u32(args, 1);  // clientId
    put_u32(args, 0);  // lockDevice
    put_u32(args, 0);  // lock_timeout
    // The device name goes in as an XDR string: length 5, then "inst0" padded to 8 bytes.
    put_u32(args, 5);
    for (const char c : std::string("inst0\0\0\0", 8)) {
        args.push_back(static_cast<std::uint8_t>(c));
    }
    const std::vector<std::uint8_t> create_link_call = rpc_call_bytes(77, DEVICE_CORE, 1, 10, args);

    {
        ASSERT_EQ(m_sim.control("fault inst0 garbage=body"), "ok");
        tcp_client_t raw(m_sim.address(), m_pclient->core_port());
        ASSERT_TRUE(raw.send(framed(create_link_call)));
        const auto record = raw.read_record();
        ASSERT_TRUE(record.has_value());
        // A well-formed reply with the right xid and an accepted status, but with only 3 result
        // bytes.
        const rpc_reply_t reply = parse_reply(*record);
        EXPECT_EQ(reply.xid, 77U);
        EXPECT_EQ(reply.accept_stat, 0U);
        EXPECT_EQ(reply.results.size(), 3U) << "a Create_LinkResp takes 16 bytes";
    }
    {
        ASSERT_EQ(m_sim.control("fault inst0 garbage=random"), "ok");
        tcp_client_t raw(m_sim.address(), m_pclient->core_port());
        ASSERT_TRUE(raw.send(framed(create_link_call)));
        const auto record = raw.read_record();
        ASSERT_TRUE(record.has_value());
        // A 64-byte record that parse_reply cannot read as a reply.
        EXPECT_EQ(record->size(), 64U);
        EXPECT_FALSE(parse_reply(*record).received);
    }
    {
        ASSERT_EQ(m_sim.control("fault inst0 garbage=frame"), "ok");
        tcp_client_t raw(m_sim.address(), m_pclient->core_port());
        ASSERT_TRUE(raw.send(framed(create_link_call)));
        const auto header = raw.read_bytes(4);
        ASSERT_TRUE(header.has_value());
        // The record mark claims a last fragment of 4096 bytes, its top bit marking the last
        // fragment, yet the body never comes.
        EXPECT_EQ(get_u32(*header, 0), 0x80000000U | 4096U);
        EXPECT_FALSE(raw.read_bytes(4096).has_value());
    }
    ASSERT_EQ(m_sim.control("fault inst0 clear"), "ok");
    EXPECT_EQ(m_pclient->query(m_lid, "*IDN?"), identity);
}

TEST_F(kvr_sim_faults, delay_holds_each_answer_back)
{
    ASSERT_EQ(m_sim.control("fault inst0 delay=400"), "ok");
    ASSERT_EQ(write(*m_pclient, m_lid, "*IDN?"), RPC_SUCCESS);
    // With 400 ms of delay, a 100 ms read finds nothing yet.
    EXPECT_EQ(m_pclient->read(m_lid, 1024, 100).error, VXI11_ERR_IO_TIMEOUT);

    const auto start = clock_type::now();
    ASSERT_EQ(write(*m_pclient, m_lid, "*IDN?"), RPC_SUCCESS);
    // This read waits long enough for the delayed answer, which must come after at least 0.39 s
    // and well before 2 s.
    const read_result_t read = m_pclient->read(m_lid, 1024, 3000);
    EXPECT_EQ(read.error, 0);
    EXPECT_EQ(read.data, identity);
    EXPECT_GE(seconds_since(start), 0.39);
    EXPECT_LT(seconds_since(start), 2.0);

    tcp_client_t raw(m_sim.address(), static_cast<std::uint16_t>(m_sim.socket_port(0)));
    const auto socket_start = clock_type::now();
    ASSERT_TRUE(raw.send(std::string("*OPC?\n")));
    EXPECT_EQ(raw.read_line(3000).value_or(""), "1");
    // The delay applies to the socket interface too.
    EXPECT_GE(seconds_since(socket_start), 0.39);

    // delay=0 switches the delay off, and an answer comes back in under 0.3 s.
    ASSERT_EQ(m_sim.control("fault inst0 delay=0"), "ok");
    const auto quick = clock_type::now();
    EXPECT_EQ(m_pclient->query(m_lid, "*OPC?"), "1\n");
    EXPECT_LT(seconds_since(quick), 0.3);
}

TEST(kvr_sim_faults_from_the_command_line, start_in_force)
{
    // Faults can be given at start, here two at once on inst0, and one clear removes both.
    kvr_sim_process_t sim({"inst0=generic", "--fault", "inst0=mute", "--fault", "inst0=delay=50"});
    ASSERT_TRUE(sim.running());
    vxi11_client_t client(sim.address());
    const int lid = client.link();
    Device_WriteResp resp {};
    ASSERT_EQ(client.write(lid, "*IDN?", VXI11_FLAG_END, resp), RPC_SUCCESS);
    EXPECT_EQ(client.read(lid, 1024, 200).error, VXI11_ERR_IO_TIMEOUT);
    EXPECT_EQ(sim.control("fault inst0 clear"), "ok");
    EXPECT_EQ(client.query(lid, "*IDN?"), identity);
}

namespace {

// Hand-made core channel calls, for a client that sees each byte as it comes.
std::vector<std::uint8_t> opaque_args(std::vector<std::uint8_t> args, const std::string& bytes)
{
    // Encodes bytes as XDR opaque data after args: a length word, the bytes, then zero padding to
    // a multiple of four. So "inst0" takes 4 + 8 bytes.
    put_u32(args, static_cast<std::uint32_t>(bytes.size()));
    args.insert(args.end(), bytes.begin(), bytes.end());
    args.resize((args.size() + 3) / 4 * 4, 0);
    return args;
}

std::vector<std::uint8_t> create_link_call(std::uint32_t xid)
{
    std::vector<std::uint8_t> args;
    put_u32(args, 1);  // clientId
    put_u32(args, 0);  // lockDevice
    put_u32(args, 0);  // lock_timeout
    // clientId, lockDevice and lock_timeout precede the device name, as in a VXI-11 create_link
    // call.
    return rpc_call_bytes(xid, DEVICE_CORE, 1, create_link, opaque_args(args, "inst0"));
}

std::vector<std::uint8_t> write_call(std::uint32_t xid, std::uint32_t lid, const std::string& message)
{
    std::vector<std::uint8_t> args;
    put_u32(args, lid);
    put_u32(args, 2000);  // io_timeout
    put_u32(args, 0);     // lock_timeout
    put_u32(args, VXI11_FLAG_END);
    // lid, io_timeout, lock_timeout and flags precede the message.
    return rpc_call_bytes(xid, DEVICE_CORE, 1, device_write, opaque_args(args, message));
}

std::vector<std::uint8_t> read_call(std::uint32_t xid, std::uint32_t lid)
{
    std::vector<std::uint8_t> args;
    // The six words of a VXI-11 device_read call are lid, requestSize, io_timeout, lock_timeout,
    // flags and termChar, with the last three zero.
    for (const std::uint32_t word : {lid, 1024U /* requestSize */, 2000U /* io_timeout */, 0U, 0U, 0U}) {
        put_u32(args, word);
    }
    return rpc_call_bytes(xid, DEVICE_CORE, 1, device_read, args);
}

// A link on a raw connection; its id, or a test failure.
std::uint32_t raw_link(tcp_client_t& raw)
{
    const rpc_reply_t reply = raw.call(create_link_call(1));
    EXPECT_TRUE(reply.received);
    EXPECT_GE(reply.results.size(), 8U);
    // The lid is the second word of the create_link result, after the error. A short reply gives
    // 0, after the expectations above have recorded the failure.
    return reply.results.size() >= 8 ? get_u32(reply.results, 4) : 0;
}

}  // namespace

TEST_F(kvr_sim_faults, stall_breaks_each_answer_off_in_its_middle)
{
    tcp_client_t raw(m_sim.address(), m_pclient->core_port());
    const std::uint32_t lid = raw_link(raw);
    // The command is written before the stall starts, so only the read reply is broken.
    ASSERT_TRUE(raw.call(write_call(2, lid, "*IDN?\n")).received);
    ASSERT_EQ(m_sim.control("fault inst0 stall=1000"), "ok");

    const auto start = clock_type::now();
    ASSERT_TRUE(raw.send(framed(read_call(3, lid))));
    const auto header = raw.read_bytes(4);
    ASSERT_TRUE(header.has_value());
    // Masking off the last-fragment bit leaves the record length.
    const std::size_t length = get_u32(*header, 0) & 0x7FFFFFFFU;
    // The first part comes at once, then nothing for the length of the stall.
    EXPECT_FALSE(raw.read_bytes(length, 300).has_value());
    const auto body = raw.read_bytes(length, 5000);
    ASSERT_TRUE(body.has_value());
    // The rest only comes once the 1000 ms stall is over.
    EXPECT_GE(seconds_since(start), 0.99);
    const rpc_reply_t reply = parse_reply(*body);
    EXPECT_EQ(reply.xid, 3U);
    // error, reason, then the answer as opaque data.
    ASSERT_GE(reply.results.size(), 12U);
    // Offset 8 holds the data length, so the identity starts at offset 12.
    EXPECT_EQ(get_u32(reply.results, 4), static_cast<std::uint32_t>(VXI11_REASON_END));
    EXPECT_EQ(std::string(reply.results.begin() + 12, reply.results.begin() + 12 + identity.size()), identity);

    tcp_client_t socket(m_sim.address(), static_cast<std::uint16_t>(m_sim.socket_port(0)));
    const auto socket_start = clock_type::now();
    ASSERT_TRUE(socket.send(std::string("*IDN?\n")));
    // The socket line is broken in the middle too, so no full line comes within 300 ms.
    EXPECT_FALSE(socket.read_line(300).has_value());
    EXPECT_EQ(socket.read_line(5000).value_or(""), identity.substr(0, identity.size() - 1));
    EXPECT_GE(seconds_since(socket_start), 0.99);

    ASSERT_EQ(m_sim.control("fault inst0 clear"), "ok");
    EXPECT_EQ(m_pclient->query(m_lid, "*IDN?"), identity);
}

TEST_F(kvr_sim_faults, deaf_leaves_what_arrives_unread_until_cleared)
{
    tcp_client_t raw(m_sim.address(), m_pclient->core_port());
    const std::uint32_t lid = raw_link(raw);
    tcp_client_t socket(m_sim.address(), static_cast<std::uint16_t>(m_sim.socket_port(0)));
    ASSERT_TRUE(socket.send(std::string("*OPC?\n")));
    ASSERT_EQ(socket.read_line().value_or(""), "1");
    // Empties the log so that the check below sees only what arrived under the fault.
    ASSERT_EQ(m_sim.control("clear-log inst0"), "ok");

    ASSERT_EQ(m_sim.control("fault inst0 deaf"), "ok");
    ASSERT_TRUE(raw.send(framed(write_call(2, lid, "*RST\n"))));
    ASSERT_TRUE(socket.send(std::string("*OPC?\n")));
    EXPECT_FALSE(raw.read_record(300).has_value());
    EXPECT_FALSE(socket.read_line(300).has_value());
    // Unlike a muted or hung instrument, it never even took the commands.
    EXPECT_EQ(m_sim.control("log inst0"), "");

    ASSERT_EQ(m_sim.control("fault inst0 clear"), "ok");
    // After clear, the held requests are read and answered in order: the write reply carries xid
    // 2, and the socket gets its *OPC? answer.
    const auto record = raw.read_record(3000);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(parse_reply(*record).xid, 2U);
    EXPECT_EQ(socket.read_line(3000).value_or(""), "1");
    const std::string log = m_sim.control("log inst0");
    EXPECT_NE(log.find("*RST"), std::string::npos) << log;
    EXPECT_NE(log.find("*OPC?"), std::string::npos) << log;
}

TEST(kvr_sim_core_options, keep_output_leaves_unread_answers_for_the_next_reads)
{
    // --keep-output applies to inst0 only, so inst1 shows the usual behaviour on the same calls.
    kvr_sim_process_t sim({"inst0=generic", "inst1=generic", "--keep-output", "inst0"});
    ASSERT_TRUE(sim.running());
    vxi11_client_t client(sim.address());
    const struct {
        const char* device;
        std::vector<std::string> answers;
    } rows[] = {
        {"inst0", {identity, "1\n"}},
        {"inst1", {"1\n"}},  // the usual way: a new message drops what was not read
    };
    for (const auto& row : rows) {
        const int lid = client.link(row.device);
        Device_WriteResp resp {};
        ASSERT_EQ(client.write(lid, "*IDN?", VXI11_FLAG_END, resp), RPC_SUCCESS);
        ASSERT_EQ(client.write(lid, "*OPC?", VXI11_FLAG_END, resp), RPC_SUCCESS);
        for (const std::string& answer : row.answers) {
            // inst0 hands out both answers in order, while inst1 gives only the one to the last
            // message.
            EXPECT_EQ(client.read(lid).data, answer) << row.device;
        }
        // Nothing is left after the expected answers.
        EXPECT_EQ(client.read(lid, 1024, 100).error, VXI11_ERR_IO_TIMEOUT) << row.device;
    }
}

TEST(kvr_sim_core_options, max_recv_size_is_announced_and_taken_in_one_call)
{
    kvr_sim_process_t sim({"inst0=generic", "--max-recv-size", "4194304"});
    ASSERT_TRUE(sim.running());
    vxi11_client_t client(sim.address());
    Create_LinkResp link {};
    ASSERT_EQ(client.create("inst0", link), RPC_SUCCESS);
    // The link reply announces the size given on the command line, 4 MiB.
    EXPECT_EQ(link.maxRecvSize, 4194304U);
    // Exactly maxRecvSize bytes: the query padded with spaces.
    const std::string message = "*OPC?" + std::string(4194304 - 5, ' ');
    Device_WriteResp resp {};
    ASSERT_EQ(client.write(link.lid, message, VXI11_FLAG_END, resp), RPC_SUCCESS);
    EXPECT_EQ(resp.error, 0);
    // A single write call takes all 4194304 bytes, and the padding does not keep *OPC? from being
    // answered.
    EXPECT_EQ(resp.size, message.size());
    EXPECT_EQ(client.read(link.lid).data, "1\n");
}
