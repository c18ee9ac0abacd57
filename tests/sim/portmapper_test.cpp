// kvr_sim's own portmapper on port 111 of its address, over TCP and UDP.

#include <netinet/in.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_test_client.h"
#include "support/kvr_sim_process.h"

using namespace sim_test;

namespace {

// Tests the simulator's own portmapper on port 111 of its address, over UDP and TCP alike. Each
// test sends a hand-built RPC call through `call`, which numbers it with a fresh xid and sends it
// either as one datagram or as one framed record on a new TCP connection. The test then checks the
// parsed reply against the RPC status codes defined at the top. `core_port` asks the portmapper
// for the VXI-11 core channel through the system RPC library, so the tests can compare their raw
// replies against a known answer. Together the tests cover the NULL, GETPORT and DUMP procedures,
// version and procedure refusals, and datagrams that are not calls.
constexpr std::uint32_t getport = 3;
constexpr std::uint32_t dump = 4;
constexpr std::uint32_t accepted = 0;
constexpr std::uint32_t success = 0;
constexpr std::uint32_t prog_unavail = 1;
constexpr std::uint32_t prog_mismatch = 2;
constexpr std::uint32_t proc_unavail = 3;
constexpr std::uint32_t garbage_args = 4;

// Encodes each value as four big-endian bytes, so `words({1, 2})` gives 00 00 00 01 00 00 00 02,
// the XDR form of an argument list.
std::vector<std::uint8_t> words(std::initializer_list<std::uint32_t> values)
{
    std::vector<std::uint8_t> out;
    for (const std::uint32_t value : values) {
        put_u32(out, value);
    }
    return out;
}

enum class transport_t { udp, tcp };

class kvr_sim_portmapper : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_sim.running()); }

    // Each call takes the next xid, so after the call `xid` equals the xid that was sent and a
    // reply can be matched against it. UDP sends one datagram to port 111. TCP opens a new
    // connection for every call, and `tcp_client_t::call` frames the message as one record on it.
    // `rpc_vers` is the RPC protocol version in the call header and can be changed to provoke a
    // version refusal.
    rpc_reply_t call(transport_t transport, std::uint32_t prog, std::uint32_t vers, std::uint32_t proc,
                     const std::vector<std::uint8_t>& args = {}, std::uint32_t rpc_vers = 2)
    {
        const std::vector<std::uint8_t> message = rpc_call_bytes(++xid, prog, vers, proc, args, rpc_vers);
        if (transport == transport_t::udp) {
            return rpc_udp(m_sim.address(), 111, message);
        }
        tcp_client_t tcp(m_sim.address(), 111);
        return tcp.call(message);
    }

    // Returns 0 both when the portmapper answers "not registered" and when the call itself fails,
    // so a nonzero result means the core channel was found.
    std::uint32_t core_port()
    {
        const auto port = getport_tcp(m_sim.address(), DEVICE_CORE, DEVICE_CORE_VERSION, IPPROTO_TCP);
        return port.value_or(0);
    }

    // Every test gets its own simulator playing one generic instrument as inst0.
    kvr_sim_process_t m_sim {{"inst0=generic"}};
    std::uint32_t xid = 0x1000;
};

const transport_t transports[] = {transport_t::udp, transport_t::tcp};

const char* name(transport_t transport)
{
    return transport == transport_t::udp ? "udp" : "tcp";
}

}  // namespace

// Only DEVICE_CORE version 1 over TCP is registered. A wrong version, UDP, the async and interrupt
// channels, or an unknown program must each get port 0. The check compares against an engaged
// optional holding 0, so a failed call (nullopt) does not pass.
TEST_F(kvr_sim_portmapper, getport_over_tcp_finds_only_the_core_channel)
{
    const std::uint32_t core = core_port();
    ASSERT_NE(core, 0U);
    vxi11_client_t client(m_sim.address());
    EXPECT_EQ(client.core_port(), core);

    const struct {
        std::uint32_t prog;
        std::uint32_t vers;
        std::uint32_t prot;
        bool found;
    } cases[] = {
        {DEVICE_CORE, 2, IPPROTO_TCP, false},
        {DEVICE_CORE, 1, IPPROTO_UDP, false},
        {DEVICE_ASYNC, 1, IPPROTO_TCP, false},
        {DEVICE_INTR, 1, IPPROTO_TCP, false},
        {123456, 1, IPPROTO_TCP, false},
    };
    for (const auto& c : cases) {
        // Streaming `std::hex` and then `std::dec` prints the program number in hex and the
        // protocol number in decimal.
        EXPECT_EQ(getport_tcp(m_sim.address(), c.prog, c.vers, c.prot), std::optional<std::uint32_t>(0U))
            << std::hex << c.prog << " v" << c.vers << " prot " << std::dec << c.prot;
    }
}

TEST_F(kvr_sim_portmapper, getport_and_null_answer_over_both_transports)
{
    const std::uint32_t core = core_port();
    for (const transport_t transport : transports) {
        // Procedure 0 is NULL. It must be accepted with SUCCESS and an empty result body.
        const rpc_reply_t null_reply = call(transport, pmap_prog, 2, 0);
        ASSERT_TRUE(null_reply.received) << name(transport);
        EXPECT_EQ(null_reply.reply_stat, accepted);
        EXPECT_EQ(null_reply.accept_stat, success);
        EXPECT_TRUE(null_reply.results.empty());

        // The GETPORT arguments are program, version, protocol and port. The port word is 0 in the
        // call, and the first result word is the registered port.
        const rpc_reply_t port = call(transport, pmap_prog, 2, getport, words({DEVICE_CORE, 1, IPPROTO_TCP, 0}));
        ASSERT_TRUE(port.received) << name(transport);
        EXPECT_EQ(port.xid, xid);
        EXPECT_EQ(port.accept_stat, success);
        EXPECT_EQ(get_u32(port.results, 0), core) << name(transport);
    }
}

TEST_F(kvr_sim_portmapper, dump_lists_every_mapping)
{
    const std::uint32_t core = core_port();
    for (const transport_t transport : transports) {
        const rpc_reply_t reply = call(transport, pmap_prog, 2, dump);
        ASSERT_TRUE(reply.received) << name(transport);
        ASSERT_EQ(reply.accept_stat, success);
        std::vector<std::vector<std::uint32_t>> mappings;
        std::size_t offset = 0;
        // DUMP returns an XDR list in which each entry is a word 1 followed by program, version,
        // protocol and port, 20 bytes in all. A word 0 ends the list. `get_u32` returns 0xFFFFFFFF
        // past the end, so a truncated list stops the loop instead of reading out of range.
        while (get_u32(reply.results, offset) == 1) {
            mappings.push_back({get_u32(reply.results, offset + 4), get_u32(reply.results, offset + 8),
                                get_u32(reply.results, offset + 12), get_u32(reply.results, offset + 16)});
            offset += 20;
        }
        EXPECT_EQ(get_u32(reply.results, offset), 0U);
        // With three mappings the results hold 3 × 20 + 4 = 64 bytes. The loop stops at offset 60,
        // and 60 + 4 must equal the body size, so nothing may trail the terminating 0.
        EXPECT_EQ(offset + 4, reply.results.size());
        // The order is part of the contract: the portmapper's own TCP and UDP entries come first,
        // then the core channel.
        const std::vector<std::vector<std::uint32_t>> expected = {
            {pmap_prog, 2, IPPROTO_TCP, 111},
            {pmap_prog, 2, IPPROTO_UDP, 111},
            {DEVICE_CORE, 1, IPPROTO_TCP, core},
        };
        EXPECT_EQ(mappings, expected) << name(transport);
    }
}

TEST_F(kvr_sim_portmapper, rpcbind_versions_are_told_to_use_version_two)
{
    for (const transport_t transport : transports) {
        for (const std::uint32_t version : {1U, 3U, 4U, 5U}) {
            // Every version other than 2 gets PROG_MISMATCH with both low and high set to 2. The 6
            // in the arguments is the TCP protocol number.
            const rpc_reply_t reply = call(transport, pmap_prog, version, getport, words({DEVICE_CORE, 1, 6, 0}));
            ASSERT_TRUE(reply.received) << name(transport) << " v" << version;
            EXPECT_EQ(reply.reply_stat, accepted);
            EXPECT_EQ(reply.accept_stat, prog_mismatch);
            EXPECT_EQ(reply.low, 2U);
            EXPECT_EQ(reply.high, 2U);
        }
    }
}

TEST_F(kvr_sim_portmapper, unknown_calls_are_refused_by_rpc_rules)
{
    const struct {
        const char* what;
        std::uint32_t prog;
        std::uint32_t proc;
        std::vector<std::uint8_t> args;
        std::uint32_t rpc_vers;
        std::uint32_t reply_stat;
        std::uint32_t stat;
    } cases[] = {
        {"SET", pmap_prog, 1, words({1, 1, 6, 1}), 2, accepted, proc_unavail},
        {"CALLIT", pmap_prog, 5, words({1, 1, 0, 0}), 2, accepted, proc_unavail},
        {"procedure 99", pmap_prog, 99, {}, 2, accepted, proc_unavail},
        {"another program", DEVICE_CORE, 0, {}, 2, accepted, prog_unavail},
        {"GETPORT without arguments", pmap_prog, getport, {}, 2, accepted, garbage_args},
        {"RPC version 3", pmap_prog, 0, {}, 3, 1, 0},
    };
    for (const transport_t transport : transports) {
        for (const auto& c : cases) {
            const rpc_reply_t reply = call(transport, c.prog, 2, c.proc, c.args, c.rpc_vers);
            ASSERT_TRUE(reply.received) << c.what << " over " << name(transport);
            EXPECT_EQ(reply.reply_stat, c.reply_stat) << c.what;
            EXPECT_EQ(reply.accept_stat, c.stat) << c.what;
            if (c.rpc_vers != 2) {
                EXPECT_EQ(reply.low, 2U);
                EXPECT_EQ(reply.high, 2U);
            }
        }
    }
}

TEST_F(kvr_sim_portmapper, datagrams_that_are_no_calls_get_no_answer_and_harm_nothing)
{
    // The four datagrams are: an empty one, three bytes, a reply rather than a call, and a
    // portmapper call whose credential claims 1000 bytes that the datagram does not hold.
    const std::vector<std::vector<std::uint8_t>> junk = {
        {},
        {1, 2, 3},
        words({7, 1, 0, 0, 0, 0}),
        words({7, 0, 2, 100000, 2, 3, 0, 1000}),
    };
    for (const auto& message : junk) {
        // With a 200 ms wait, `received` stays false when nothing comes back. The GETPORT after
        // the loop shows that the portmapper still answers.
        EXPECT_FALSE(rpc_udp(m_sim.address(), 111, message, 200).received);
    }
    EXPECT_NE(core_port(), 0U);
}
