// Malformed RPC traffic never brings kvr_sim down: the offending connection
// is answered by RPC rules or closed, and every other client carries on.

#include <netinet/in.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_test_client.h"
#include "support/kvr_sim_process.h"

using namespace sim_test;

namespace {

// Checks that malformed RPC traffic on the VXI-11 core port and on the portmapper leaves the
// simulator serving. Each bad input is sent on its own raw `tcp_client_t`. `SetUp` holds one
// VXI-11 link open on a good client, and `expect_still_serving` checks afterwards that this link
// still answers and that a fresh client can link and query. The cases cover broken record marking,
// which must close only the offending connection, calls that cannot be served, which must get RPC
// error replies on a connection that stays open, and fragmented records, which must be joined.
const std::string identity = "Corvane Sim,Generic,SIM00000,1.0.0.0\n";

// Encodes each value as four big-endian bytes, the XDR form of an argument list.
std::vector<std::uint8_t> words(std::initializer_list<std::uint32_t> values)
{
    std::vector<std::uint8_t> out;
    for (const std::uint32_t value : values) {
        put_u32(out, value);
    }
    return out;
}

// Joins two byte vectors so a test can append payload after a header.
std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class kvr_sim_robustness : public ::testing::Test {
protected:
    // The client is created only after the running check, so a simulator that failed to start
    // stops the test here.
    void SetUp() override
    {
        ASSERT_TRUE(m_sim.running());
        m_pclient = std::make_unique<vxi11_client_t>(m_sim.address());
        ASSERT_TRUE(m_pclient->connected());
        m_lid = m_pclient->link();
    }

    void expect_still_serving()
    {
        EXPECT_EQ(m_pclient->query(m_lid, "*IDN?"), identity);
        vxi11_client_t fresh(m_sim.address());
        EXPECT_EQ(fresh.query(fresh.link(), "*OPC?"), "1\n");
    }

    kvr_sim_process_t m_sim {{"inst0=generic"}};
    std::unique_ptr<vxi11_client_t> m_pclient;
    int m_lid = -1;
};

}  // namespace

// Each case opens a new connection to the core port. The peer must then close that connection,
// while `expect_still_serving` confirms that the held link and new clients are unaffected.
TEST_F(kvr_sim_robustness, broken_records_close_their_connection_only)
{
    const std::vector<std::uint8_t> valid_null = framed(rpc_call_bytes(1, DEVICE_CORE, 1, 0, {}));
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"random bytes", {0x17, 0xA3, 0x5C, 0x01, 0xFF, 0x00, 0x42, 0x99, 0x13, 0x37, 0xC0, 0xDE}},
        {"a fragment of 2 GiB", words({0xFFFFFFF0U, 1, 2, 3})},
        {"fragments adding up past the cap", words({0x00080000U}) + std::vector<std::uint8_t>(0x80000, 0) +
                                                 words({0x00080001U}) + std::vector<std::uint8_t>(0x80001, 0)},
        {"a reply instead of a call", framed(words({9, 1, 0, 0, 0, 0}))},
        {"a call cut short", framed(words({9, 0, 2}))},
        {"a credential longer than the record", framed(words({9, 0, 2, DEVICE_CORE, 1, 0, 1, 1000}))},
        {"a credential over 400 bytes", framed(words({9, 0, 2, DEVICE_CORE, 1, 0, 1, 404}) +
                                               std::vector<std::uint8_t>(412, 0))},
        {"a truncated record, then the end", std::vector<std::uint8_t>(valid_null.begin(), valid_null.end() - 10)},
    };
    for (const auto& c : cases) {
        tcp_client_t raw(m_sim.address(), m_pclient->core_port());
        ASSERT_TRUE(raw.connected()) << c.what;
        raw.send(c.bytes);
        if (std::string(c.what).find("truncated") != std::string::npos) {
            // The sender gives up half-way; its connection simply ends.
            continue;
        }
        EXPECT_TRUE(raw.closed_by_peer()) << c.what;
    }
    expect_still_serving();
}

// Ten bytes are the 4-byte record header and the first 6 bytes of a call. The server must keep
// waiting on that connection while serving everyone else.
TEST_F(kvr_sim_robustness, a_stalled_half_record_holds_only_its_own_connection)
{
    tcp_client_t stalled(m_sim.address(), m_pclient->core_port());
    const std::vector<std::uint8_t> call = framed(rpc_call_bytes(1, DEVICE_CORE, 1, 0, {}));
    ASSERT_TRUE(stalled.send(std::vector<std::uint8_t>(call.begin(), call.begin() + 10)));
    expect_still_serving();
}

TEST_F(kvr_sim_robustness, records_in_many_fragments_are_put_together)
{
    tcp_client_t raw(m_sim.address(), m_pclient->core_port());
    const std::vector<std::uint8_t> call = rpc_call_bytes(5, DEVICE_CORE, 1, 0, {});
    std::vector<std::uint8_t> bytes;
    // The 40-byte call goes out as ten 4-byte fragments. At i = 36, i + 4 reaches 40, so only the
    // tenth header carries the last-fragment bit. Slicing in steps of 4 relies on the call length
    // being a multiple of 4.
    for (std::size_t i = 0; i < call.size(); i += 4) {
        const bool last = i + 4 >= call.size();
        put_u32(bytes, (last ? 0x80000000U : 0U) | 4U);
        bytes.insert(bytes.end(), call.begin() + static_cast<std::ptrdiff_t>(i),
                     call.begin() + static_cast<std::ptrdiff_t>(i + 4));
    }
    put_u32(bytes, 0);  // an empty fragment ahead of the next record is harmless too
    ASSERT_TRUE(raw.send(bytes));
    const auto record = raw.read_record();
    ASSERT_TRUE(record.has_value());
    const rpc_reply_t reply = parse_reply(*record);
    EXPECT_EQ(reply.xid, 5U);
    EXPECT_EQ(reply.accept_stat, 0U);
}

TEST_F(kvr_sim_robustness, calls_it_cannot_serve_get_rpc_errors)
{
    // These argument lists encode valid headers whose lengths lie. The create_link device name
    // claims 0xFFFFFFF0 bytes, the write data claims 0x7FFFFFFF, the docmd input claims
    // 0xFFFFFFFF, and the SRQ handle is 41 bytes (padded to 44) where at most 40 are allowed.
    const std::vector<std::uint8_t> huge_name = words({1, 0, 0, 0xFFFFFFF0U}) + words({0x696E7374});
    const std::vector<std::uint8_t> huge_write = words({1, 1000, 0, 8, 0x7FFFFFFFU});
    const std::vector<std::uint8_t> huge_docmd = words({1, 0, 0, 0, 0, 0, 0, 0xFFFFFFFFU});
    const std::vector<std::uint8_t> big_srq_handle = words({1, 1, 41}) + std::vector<std::uint8_t>(44, 0);
    const struct {
        const char* what;
        std::uint32_t prog;
        std::uint32_t vers;
        std::uint32_t proc;
        std::vector<std::uint8_t> args;
        std::uint32_t rpc_vers;
        std::uint32_t reply_stat;
        std::uint32_t stat;
    } cases[] = {
        {"unknown procedure 21", DEVICE_CORE, 1, 21, {}, 2, 0, 3},
        {"unknown procedure 1000", DEVICE_CORE, 1, 1000, {}, 2, 0, 3},
        {"abort program on the core port", DEVICE_ASYNC, 1, 1, words({1}), 2, 0, 1},
        {"core version 2", DEVICE_CORE, 2, 10, {}, 2, 0, 2},
        {"RPC version 1", DEVICE_CORE, 1, 0, {}, 1, 1, 0},
        {"create_link without arguments", DEVICE_CORE, 1, 10, {}, 2, 0, 4},
        {"create_link naming 4 GiB", DEVICE_CORE, 1, 10, huge_name, 2, 0, 4},
        {"device_write of 2 GiB", DEVICE_CORE, 1, 11, huge_write, 2, 0, 4},
        {"device_docmd of 4 GiB", DEVICE_CORE, 1, 22, huge_docmd, 2, 0, 4},
        {"device_read cut short", DEVICE_CORE, 1, 12, words({1, 2}), 2, 0, 4},
        {"enable_srq handle over 40 bytes", DEVICE_CORE, 1, 20, big_srq_handle, 2, 0, 4},
        {"destroy_link without a link", DEVICE_CORE, 1, 23, {}, 2, 0, 4},
    };
    // One connection carries every case, so an error reply must leave the connection open for the
    // next call.
    tcp_client_t raw(m_sim.address(), m_pclient->core_port());
    std::uint32_t xid = 100;
    for (const auto& c : cases) {
        const rpc_reply_t reply = raw.call(rpc_call_bytes(++xid, c.prog, c.vers, c.proc, c.args, c.rpc_vers));
        ASSERT_TRUE(reply.received) << c.what;
        EXPECT_EQ(reply.xid, xid) << c.what;
        EXPECT_EQ(reply.reply_stat, c.reply_stat) << c.what;
        EXPECT_EQ(reply.accept_stat, c.stat) << c.what;
        // PROG_MISMATCH reports the core version range 1 to 1, while an RPC version denial reports
        // 2 to 2.
        if (c.stat == 2 || c.reply_stat == 1) {
            EXPECT_EQ(reply.low, c.reply_stat == 1 ? 2U : 1U) << c.what;
            EXPECT_EQ(reply.high, c.reply_stat == 1 ? 2U : 1U) << c.what;
        }
    }
    expect_still_serving();
}

TEST_F(kvr_sim_robustness, the_portmapper_survives_broken_records_too)
{
    // These are a 2 GiB fragment header, a last fragment of 3 bytes too short to hold a call, and
    // a framed two-word record. The portmapper must close each connection and still answer GETPORT
    // afterwards.
    for (const auto& bytes : {words({0xFFFFFFF0U}), words({0x80000003U, 0x01020300U}), framed(words({1, 1}))}) {
        tcp_client_t raw(m_sim.address(), 111);
        raw.send(bytes);
        EXPECT_TRUE(raw.closed_by_peer());
    }
    EXPECT_EQ(getport_tcp(m_sim.address(), DEVICE_CORE, 1, IPPROTO_TCP), m_pclient->core_port());
}
