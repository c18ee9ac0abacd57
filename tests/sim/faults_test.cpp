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

const std::string identity = "Corvane Sim,Generic,SIM00000,1.0.0.0\n";
const std::string identity1 = "Corvane Sim,Generic,SIM00001,1.0.0.0\n";

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

class kvr_sim_faults : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_sim.running());
        m_pclient = std::make_unique<vxi11_client_t>(m_sim.address(), 2000);
        ASSERT_TRUE(m_pclient->connected());
        m_lid = m_pclient->link("inst0");
        ASSERT_GE(m_lid, 0);
    }

    enum clnt_stat write(vxi11_client_t& c, int link, const std::string& data)
    {
        Device_WriteResp resp {};
        return c.write(link, data, VXI11_FLAG_END, resp);
    }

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
    const read_result_t read = m_pclient->read(m_lid, 1024, 300);
    EXPECT_EQ(read.error, VXI11_ERR_IO_TIMEOUT);
    EXPECT_GE(seconds_since(start), 0.29);
    EXPECT_NE(m_sim.control("log inst0").find("*IDN?"), std::string::npos);

    tcp_client_t raw(m_sim.address(), static_cast<std::uint16_t>(m_sim.socket_port(0)));
    ASSERT_TRUE(raw.send(std::string("*IDN?\n")));
    EXPECT_FALSE(raw.read_line(300).has_value());

    const int other = m_pclient->link("inst1");
    EXPECT_EQ(m_pclient->query(other, "*IDN?"), identity1);

    ASSERT_EQ(m_sim.control("fault inst0 clear"), "ok");
    EXPECT_EQ(m_pclient->query(m_lid, "*IDN?"), identity);
    ASSERT_TRUE(raw.send(std::string("*IDN?\n")));
    EXPECT_EQ(raw.read_line().value_or(""), identity.substr(0, identity.size() - 1));
}

TEST_F(kvr_sim_faults, hang_leaves_the_calls_of_that_instrument_unanswered)
{
    vxi11_client_t bystander(m_sim.address());
    const int bystander_lid = bystander.link("inst1");
    ASSERT_EQ(m_sim.control("fault inst0 hang"), "ok");
    m_pclient->set_rpc_timeout(400);
    const auto start = clock_type::now();
    EXPECT_EQ(write(*m_pclient, m_lid, "*IDN?"), RPC_TIMEDOUT);
    EXPECT_GE(seconds_since(start), 0.39);
    EXPECT_EQ(m_pclient->read(m_lid, 1024, 100).status, RPC_TIMEDOUT);
    vxi11_client_t newcomer(m_sim.address(), 400);
    Create_LinkResp resp {};
    EXPECT_EQ(newcomer.create("inst0", resp), RPC_TIMEDOUT);

    EXPECT_EQ(bystander.query(bystander_lid, "*IDN?"), identity1);

    // A libtirpc connection whose call timed out is out of step for good,
    // so the check after clear takes a fresh one.
    ASSERT_EQ(m_sim.control("fault inst0 clear"), "ok");
    vxi11_client_t after(m_sim.address());
    EXPECT_EQ(after.query(after.link("inst0"), "*IDN?"), identity);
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
    EXPECT_TRUE(raw.closed_by_peer());
    const enum clnt_stat lost = write(*m_pclient, m_lid, "*IDN?");
    EXPECT_TRUE(lost == RPC_CANTRECV || lost == RPC_CANTSEND) << clnt_sperrno(lost);
    // The server's side of the connection may still be winding down.
    const auto deadline = clock_type::now() + std::chrono::seconds(5);
    while (m_sim.control("links inst0") != "0" && clock_type::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(m_sim.control("links inst0"), "0");

    vxi11_client_t newcomer(m_sim.address());
    ASSERT_TRUE(newcomer.connected());
    Create_LinkResp resp {};
    const enum clnt_stat refused = newcomer.create("inst0", resp);
    EXPECT_TRUE(refused == RPC_CANTRECV || refused == RPC_CANTSEND) << clnt_sperrno(refused);
    tcp_client_t raw_newcomer(m_sim.address(), static_cast<std::uint16_t>(m_sim.socket_port(0)));
    EXPECT_TRUE(raw_newcomer.closed_by_peer());

    EXPECT_EQ(bystander.query(bystander_lid, "*IDN?"), identity1);

    ASSERT_EQ(m_sim.control("fault inst0 clear"), "ok");
    vxi11_client_t after(m_sim.address());
    EXPECT_EQ(after.query(after.link("inst0"), "*IDN?"), identity);
}

TEST_F(kvr_sim_faults, garbage_body_fails_decoding_in_a_libtirpc_client)
{
    ASSERT_EQ(m_sim.control("fault inst0 garbage"), "ok");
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
        EXPECT_EQ(record->size(), 64U);
        EXPECT_FALSE(parse_reply(*record).received);
    }
    {
        ASSERT_EQ(m_sim.control("fault inst0 garbage=frame"), "ok");
        tcp_client_t raw(m_sim.address(), m_pclient->core_port());
        ASSERT_TRUE(raw.send(framed(create_link_call)));
        const auto header = raw.read_bytes(4);
        ASSERT_TRUE(header.has_value());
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
    EXPECT_EQ(m_pclient->read(m_lid, 1024, 100).error, VXI11_ERR_IO_TIMEOUT);

    const auto start = clock_type::now();
    ASSERT_EQ(write(*m_pclient, m_lid, "*IDN?"), RPC_SUCCESS);
    const read_result_t read = m_pclient->read(m_lid, 1024, 3000);
    EXPECT_EQ(read.error, 0);
    EXPECT_EQ(read.data, identity);
    EXPECT_GE(seconds_since(start), 0.39);
    EXPECT_LT(seconds_since(start), 2.0);

    tcp_client_t raw(m_sim.address(), static_cast<std::uint16_t>(m_sim.socket_port(0)));
    const auto socket_start = clock_type::now();
    ASSERT_TRUE(raw.send(std::string("*OPC?\n")));
    EXPECT_EQ(raw.read_line(3000).value_or(""), "1");
    EXPECT_GE(seconds_since(socket_start), 0.39);

    ASSERT_EQ(m_sim.control("fault inst0 delay=0"), "ok");
    const auto quick = clock_type::now();
    EXPECT_EQ(m_pclient->query(m_lid, "*OPC?"), "1\n");
    EXPECT_LT(seconds_since(quick), 0.3);
}

TEST(kvr_sim_faults_from_the_command_line, start_in_force)
{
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
