// Identification against simulated instruments over VXI-11: what "*IDN?",
// "IDN-HLVN-PRI?" and "SYSTEM:PRODUCT:ID?" answers make of an entry, the
// connect results, the console messages and the safe state on the wire.

#include "cfg/cfg_remote.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cfg_sim_entry.h"

namespace {

using sent_t = std::vector<std::string>;

// The console output that each successful open produces. The tests compare consoles whole, so a
// connect that fails identification must print this line first and then its own message.
const std::string TIMEOUT_LOG = "_printf_vistatus: status = success\n";

// Builds an expected identity in one call. The tests also use it to fill an identity with "old" or
// "x", so that they can see which fields a call overwrites.
cfg_device_identity_t identity_of(const std::string& manufacturer, const std::string& model,
    const std::string& serial_number, const std::string& version)
{
    cfg_device_identity_t identity;
    identity.manufacturer = manufacturer;
    identity.model = model;
    identity.serial_number = serial_number;
    identity.version = version;
    return identity;
}

// "Orca-B-V" -> "Orca_B_V", a test name.
std::string test_name(std::string model)
{
    // Parameterised test names may hold only letters, digits and underscores, so the hyphens in
    // model names become underscores.
    std::replace(model.begin(), model.end(), '-', '_');
    return model;
}

// Compares field by field, so a failure names the field that differs rather than just reporting
// two unequal identities.
void expect_identity(const cfg_device_identity_t& actual, const cfg_device_identity_t& expected)
{
    EXPECT_EQ(actual.manufacturer, expected.manufacturer);
    EXPECT_EQ(actual.model, expected.model);
    EXPECT_EQ(actual.serial_number, expected.serial_number);
    EXPECT_EQ(actual.version, expected.version);
}

// The rows show that strip_family_prefix drops the first three characters whatever their case
// ("kvtX" gives "X"). Inputs of three characters or fewer, the empty string included, give an
// empty result.
TEST(cfg_remote, strip_family_prefix_keeps_the_text_from_the_fourth_character)
{
    const struct {
        const char* model;
        const char* stripped;
    } rows[] = {
        {"KVROrca-B", "Orca-B"},
        {"KVROrca-B-V", "Orca-B-V"},
        {"kvtX", "X"},
        {"KVR", ""},
        {"KV", ""},
        {"", ""},
    };
    for (const auto& row : rows) {
        // The model is streamed into the failure message so a failing row can be told apart from
        // the others in the loop.
        EXPECT_EQ(cfg_remote_t::strip_family_prefix(row.model), row.stripped) << row.model;
    }
}

// The entry has no driver or remote layer, so this test checks only stored values and the closed
// snapshot, without any traffic.
TEST(cfg_remote, a_new_entry_is_closed_and_keeps_what_it_is_given)
{
    cfg_remote_t entry(nullptr, nullptr);
    entry.set_resource("TCPIP0::127.0.0.9::inst0::INSTR");
    entry.set_model("Raven-D");
    EXPECT_EQ(entry.get_resource(), "TCPIP0::127.0.0.9::inst0::INSTR");
    EXPECT_EQ(entry.get_model(), "Raven-D");
    const cfg_resource_snapshot_t snapshot = entry.get_resource_snapshot();
    EXPECT_EQ(snapshot.resource, "TCPIP0::127.0.0.9::inst0::INSTR");
    EXPECT_EQ(snapshot.opened, 0);
    EXPECT_EQ(snapshot.connected, 0);
    EXPECT_EQ(snapshot.session, 0u);
    // Pre-filled with "x" so that the expectation proves get_identity replaces every field with
    // the empty identity of an unconnected entry.
    cfg_device_identity_t identity = identity_of("x", "x", "x", "x");
    entry.get_identity(identity);
    expect_identity(identity, cfg_device_identity_t());
}

TEST(cfg_remote_death, an_empty_expected_model_ends_the_program)
{
    cfg_remote_t entry(nullptr, nullptr);
    // The death regex escapes the parentheses of the asserted expression "!model.empty()".
    EXPECT_DEATH(entry.set_model(""), "!model.empty\\(\\)");
}

TEST(cfg_remote_death, comparing_without_an_expected_model_ends_the_program)
{
    // The whole setup sits inside the death statement, so only the process expected to die starts
    // the simulator. set_model is never called, so connect reaches the assertion on m_model.
    EXPECT_DEATH(
        {
            kvr_sim_process_t sim({"inst0=Lynx-A"});
            remote_if_t remote;
            drv_if_t drv(&remote, "Lynx-A");
            cfg_remote_t entry(&drv, &remote);
            entry.set_resource(sim.instr_resource());
            entry.connect(PLIB_SWITCH_ON);
        },
        "!m_model.empty\\(\\)");
}

// Walks every connect result in turn. Switching off while closed gives NOT_CONNECTED. Switching on
// opens the session and sets its time-out. A second switch-on gives ALREADY_CONNECTED and sends
// nothing. Switching off closes the session but leaves opened at 1. After that, the entry can be
// opened again.
TEST(cfg_remote, connect_results_follow_the_session_state)
{
    cfg_sim_entry_t fixture("Lynx-A", "Lynx-A");
    // A failed simulator start stops the test here instead of giving a cascade of connect
    // failures.
    ASSERT_TRUE(fixture.ready());
    cfg_remote_t& entry = fixture.entry();

    EXPECT_EQ(entry.connect(PLIB_SWITCH_OFF), CFG_CONNECT_NOT_CONNECTED);

    std::string console;
    ASSERT_EQ(fixture.connect_capturing(console), CFG_CONNECT_OK);
    EXPECT_EQ(console, TIMEOUT_LOG);
    const cfg_resource_snapshot_t open = entry.get_resource_snapshot();
    EXPECT_EQ(open.resource, fixture.sim().instr_resource());
    EXPECT_EQ(open.opened, 1);
    EXPECT_EQ(open.connected, 1);
    EXPECT_NE(open.session, 0u);
    EXPECT_EQ(fixture.drv().get_session(), open.session);
    int timeout_ms = 0;
    // get_timeout returns 0 on success and fills the value in milliseconds, which must equal the
    // entry's SESSION_TIMEOUT_MS.
    EXPECT_EQ(fixture.remote().get_timeout(open.session, timeout_ms), 0);
    EXPECT_EQ(timeout_ms, cfg_remote_t::SESSION_TIMEOUT_MS);
    // The simulator's "links inst0" control query answers with the number of open links as text:
    // "1" now, and "0" after the close below.
    EXPECT_EQ(fixture.sim().control("links inst0"), "1");

    // A second connect leaves the session alone.
    fixture.take_sent();
    EXPECT_EQ(entry.connect(PLIB_SWITCH_ON), CFG_CONNECT_ALREADY_CONNECTED);
    EXPECT_EQ(entry.get_resource_snapshot().session, open.session);
    EXPECT_EQ(fixture.sim().control("links inst0"), "1");
    // The take_sent just before this connect cleared the log, so an empty list proves the second
    // connect sent nothing on the wire.
    EXPECT_EQ(fixture.take_sent(), sent_t{});

    EXPECT_EQ(entry.connect(PLIB_SWITCH_OFF), CFG_CONNECT_OK);
    const cfg_resource_snapshot_t closed = entry.get_resource_snapshot();
    EXPECT_EQ(closed.opened, 1);
    EXPECT_EQ(closed.connected, 0);
    EXPECT_EQ(closed.session, 0u);
    EXPECT_EQ(fixture.drv().get_session(), 0u);
    EXPECT_EQ(fixture.sim().control("links inst0"), "0");
    EXPECT_EQ(entry.connect(PLIB_SWITCH_OFF), CFG_CONNECT_NOT_CONNECTED);

    // Open again after a close.
    EXPECT_EQ(entry.connect(PLIB_SWITCH_ON), CFG_CONNECT_OK);
    EXPECT_EQ(entry.get_resource_snapshot().connected, 1);
}

// Nothing listens on a fresh loopback address, so the open fails with REMOTE_FAILED. The snapshot
// stays zeroed, and a later switch-off finds nothing to close.
TEST(cfg_remote, a_resource_nobody_serves_fails_to_open)
{
    remote_if_t remote;
    drv_if_t drv(&remote, "Orca-B");
    cfg_remote_t entry(&drv, &remote);
    entry.set_model("Orca-B");
    entry.set_resource("TCPIP0::" + unique_loopback_address() + "::inst0::INSTR");
    EXPECT_EQ(entry.connect(PLIB_SWITCH_ON), CFG_CONNECT_REMOTE_FAILED);
    const cfg_resource_snapshot_t snapshot = entry.get_resource_snapshot();
    EXPECT_EQ(snapshot.opened, 0);
    EXPECT_EQ(snapshot.connected, 0);
    EXPECT_EQ(snapshot.session, 0u);
    EXPECT_EQ(entry.connect(PLIB_SWITCH_OFF), CFG_CONNECT_NOT_CONNECTED);
}

// One model of each series, identified as the simulator presents it.
class cfg_remote_series : public ::testing::TestWithParam<std::pair<std::string, std::string>> { };

// The fixture takes the simulated model first and the expected model second; here they are the
// same. The recorded identity must carry the simulator's maker, the model with its "KVR" mark, a
// serial number starting with "KVR", and the firmware version paired with the model.
TEST_P(cfg_remote_series, identifies_the_instrument_and_records_its_identity)
{
    const std::string model = GetParam().first;
    const std::string version = GetParam().second;
    cfg_sim_entry_t fixture(model, model);
    ASSERT_TRUE(fixture.ready());
    std::string console;
    ASSERT_EQ(fixture.connect_capturing(console), CFG_CONNECT_OK);
    EXPECT_EQ(console, TIMEOUT_LOG);

    cfg_remote_t& entry = fixture.entry();
    cfg_device_identity_t identity;
    entry.get_identity(identity);
    EXPECT_EQ(identity.manufacturer, "Corvane Sim");
    EXPECT_EQ(identity.model, "KVR" + model);
    // rfind with start position 0 tests only for a "KVR" prefix at the front of the serial number.
    EXPECT_EQ(identity.serial_number.rfind("KVR", 0), 0u) << identity.serial_number;
    EXPECT_GE(identity.serial_number.size(), 13u);
    EXPECT_EQ(identity.version, version);
    EXPECT_EQ(entry.get_manufacturer(), identity.manufacturer);
    EXPECT_EQ(entry.get_identity_model(), identity.model);
    EXPECT_EQ(entry.get_serial_number(), identity.serial_number);
    EXPECT_EQ(entry.get_version(), identity.version);

    // The reply named the model: no private query.
    const sent_t sent = fixture.take_sent();
    // Asserted first, so front() is never called on an empty vector.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), "*IDN?\n");
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "IDN-HLVN-PRI?\n"), 0);
}

// The second element of each pair is the version the simulator reports for that model. test_name
// turns the model into a valid test name.
INSTANTIATE_TEST_SUITE_P(one_model_of_each, cfg_remote_series,
    ::testing::Values(std::make_pair(std::string("Lynx-B"), std::string("1.02.05.3")),
        std::make_pair(std::string("Orca-A"), std::string("1.04.02.7")),
        std::make_pair(std::string("Puma-C"), std::string("2.01.00.4")),
        std::make_pair(std::string("Raven-K"), std::string("3.10.06.1")),
        std::make_pair(std::string("Wren-C"), std::string("1.00.09.2"))),
    [](const auto& param_info) { return test_name(param_info.param.first); });

// The eleven-character codes count as serial numbers in "*IDN?", so their
// model comes from the private query, in the case the instrument wrote it.
class cfg_remote_long_code : public ::testing::TestWithParam<std::string> { };

// The simulated "*IDN?" answer carries an eleven-character model token, which the entry takes as a
// serial number. The entry then asks "IDN-HLVN-PRI?" straight after "*IDN?" and takes the model
// from that answer.
TEST_P(cfg_remote_long_code, connects_through_the_private_model)
{
    const std::string model = GetParam();
    cfg_sim_entry_t fixture(model, model);
    ASSERT_TRUE(fixture.ready());
    std::string console;
    EXPECT_EQ(fixture.connect_capturing(console), CFG_CONNECT_OK);
    EXPECT_EQ(console, TIMEOUT_LOG);
    const sent_t sent = fixture.take_sent();
    // Asserted before indexing, so sent[1] is never read past the end of the vector.
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], "*IDN?\n");
    EXPECT_EQ(sent[1], "IDN-HLVN-PRI?\n");
    EXPECT_EQ(fixture.entry().get_identity_model(), "KVR" + model);
}

INSTANTIATE_TEST_SUITE_P(eleven_characters, cfg_remote_long_code,
    ::testing::Values(
        std::string("Lynx-A-V"), std::string("Lynx-B-V"), std::string("Orca-B-V"), std::string("Orca-B-W")),
    [](const auto& param_info) { return test_name(param_info.param); });

// With one channel, the safe state sent after identification is the output switch-off and then the
// timer switch-off for CH1. The exact comparison shows that nothing else is sent.
TEST(cfg_remote, safe_state_puts_the_one_channel_off_output_first)
{
    cfg_sim_entry_t fixture("Lynx-A", "Lynx-A");
    ASSERT_TRUE(fixture.ready());
    ASSERT_EQ(fixture.entry().connect(PLIB_SWITCH_ON), CFG_CONNECT_OK);
    EXPECT_EQ(fixture.take_sent(), (sent_t{"*IDN?\n", "OUTPUT CH1,OFF\n", "TIMER CH1,OFF\n"}));
}

// The command set depends on the series. Orca-B uses OUTPUT and TIMER on two channels, and Puma-A
// uses SOURCE:OUTPUT and LIST:RUN on four. Each channel's output is switched off before its timer
// or list, channel by channel in ascending order.
TEST(cfg_remote, safe_state_walks_every_channel_in_order)
{
    const struct {
        const char* model;
        sent_t sent;
    } rows[] = {
        {"Orca-B", {"*IDN?\n", "OUTPUT CH1,OFF\n", "TIMER CH1,OFF\n", "OUTPUT CH2,OFF\n", "TIMER CH2,OFF\n"}},
        {"Puma-A",
            {"*IDN?\n", "SOURCE:OUTPUT CH1,OFF\n", "LIST:RUN CH1,OFF\n", "SOURCE:OUTPUT CH2,OFF\n",
                "LIST:RUN CH2,OFF\n", "SOURCE:OUTPUT CH3,OFF\n", "LIST:RUN CH3,OFF\n", "SOURCE:OUTPUT CH4,OFF\n",
                "LIST:RUN CH4,OFF\n"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.model);
        cfg_sim_entry_t fixture(row.model, row.model);
        ASSERT_TRUE(fixture.ready());
        ASSERT_EQ(fixture.entry().connect(PLIB_SWITCH_ON), CFG_CONNECT_OK);
        EXPECT_EQ(fixture.take_sent(), row.sent);
    }
}

TEST(cfg_remote, safe_state_stops_outputs_and_timers_left_running)
{
    cfg_sim_entry_t fixture("Orca-B", "Orca-B");
    ASSERT_TRUE(fixture.ready());
    cfg_remote_t& entry = fixture.entry();
    drv_if_t& drv = fixture.drv();
    ASSERT_EQ(entry.connect(PLIB_SWITCH_ON), CFG_CONNECT_OK);
    // A one-step list on CH2, needed before its list run can be switched on. The values only need
    // to be accepted by the simulator.
    drv_list_step_t step;
    step.step = 1;
    step.voltage = 5;
    step.current = 0.5;
    step.width = 600;
    ASSERT_EQ(drv.set_list(PLIB_CH_2, step), 0);
    ASSERT_EQ(drv.set_output(PLIB_CH_1, PLIB_SWITCH_ON), 0);
    ASSERT_EQ(drv.set_list_run(PLIB_CH_2, PLIB_SWITCH_ON), 0);
    plib_switch_t sw = PLIB_SWITCH_OFF;
    ASSERT_EQ(drv.get_output(PLIB_CH_1, sw), 0);
    ASSERT_EQ(sw, PLIB_SWITCH_ON);
    ASSERT_EQ(drv.get_list_run(PLIB_CH_2, sw), 0);
    ASSERT_EQ(sw, PLIB_SWITCH_ON);

    // Closing and reopening runs the safe state again against outputs and a list run that are now
    // really on.
    ASSERT_EQ(entry.connect(PLIB_SWITCH_OFF), CFG_CONNECT_OK);
    ASSERT_EQ(entry.connect(PLIB_SWITCH_ON), CFG_CONNECT_OK);
    for (const plib_ch_t ch : {PLIB_CH_1, PLIB_CH_2}) {
        // Preset to ON before each query, so the OFF expectation fails if a query leaves sw
        // unwritten.
        sw = PLIB_SWITCH_ON;
        EXPECT_EQ(drv.get_output(ch, sw), 0);
        EXPECT_EQ(sw, PLIB_SWITCH_OFF) << "output CH" << ch + 1;
        sw = PLIB_SWITCH_ON;
        EXPECT_EQ(drv.get_list_run(ch, sw), 0);
        EXPECT_EQ(sw, PLIB_SWITCH_OFF) << "timer CH" << ch + 1;
    }
}

// After one good identification, each row swaps the simulated "*IDN?" answer for another maker or
// model. The rows show that the comparison is exact, case and trailing blanks included. The last
// row shows that a maker whose answer carries no model gets no private query, so it reports an
// empty device model.
TEST(cfg_remote, a_foreign_model_is_refused_and_the_old_identity_kept)
{
    cfg_sim_entry_t fixture("Lynx-A", "Lynx-A");
    ASSERT_TRUE(fixture.ready());
    cfg_remote_t& entry = fixture.entry();
    ASSERT_EQ(entry.connect(PLIB_SWITCH_ON), CFG_CONNECT_OK);
    cfg_device_identity_t before;
    entry.get_identity(before);
    ASSERT_EQ(before.model, "KVRLynx-A");
    ASSERT_EQ(entry.connect(PLIB_SWITCH_OFF), CFG_CONNECT_OK);

    const struct {
        const char* idn;
        const char* device;
    } rows[] = {
        {"Corvane Sim,KVRLynx-B,KVRLB100200000,1.02.05.3", "KVRLynx-B"},
        {"Corvane Sim,KVRlynx-a,KVRLA100000000,1.02.05.3", "KVRlynx-a"}, // the comparison is case-sensitive
        {"Corvane Sim,KVRLynx-A ,KVRLA100000000,1.02.05.3", "KVRLynx-A "}, // and nothing is trimmed
        {"VUR Or Ovo,Lynx-A,1.02.05.3", ""}, // that maker names no model and is not asked
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.idn);
        // set_reply replaces the simulator's answer to this query for every later read in the
        // fixture.
        fixture.set_reply("*IDN?", row.idn);
        // Clears the log of the previous row, so the expectation below sees only this connect's
        // traffic.
        fixture.take_sent();
        std::string console;
        EXPECT_EQ(fixture.connect_capturing(console), CFG_CONNECT_IDENTIFY_FAILED);
        EXPECT_EQ(console,
            TIMEOUT_LOG + "model is not match, expect Lynx-A, but device is " + std::string(row.device) + "!\n");
        // Refused before the safe state; the session stays open for the caller to close.
        EXPECT_EQ(fixture.take_sent(), sent_t{"*IDN?\n"});
        // The refused connect leaves the session open, and the identity recorded before the
        // refusal stays unchanged.
        EXPECT_EQ(entry.get_resource_snapshot().connected, 1);
        cfg_device_identity_t after;
        entry.get_identity(after);
        expect_identity(after, before);
        // Closing here makes the next row's connect open a new session instead of returning
        // ALREADY_CONNECTED.
        EXPECT_EQ(entry.connect(PLIB_SWITCH_OFF), CFG_CONNECT_OK);
    }
}

TEST(cfg_remote, an_instrument_that_does_not_answer_fails_identification)
{
    cfg_sim_entry_t fixture("Lynx-A", "Lynx-A");
    ASSERT_TRUE(fixture.ready());
    // The "mute" fault makes the simulated instrument swallow queries without answering; the
    // control channel replies "ok" once the fault is set.
    ASSERT_EQ(fixture.sim().control("fault inst0 mute"), "ok");
    std::string console;
    // Both reads run into the session's 7 s time-out.
    EXPECT_EQ(fixture.connect_capturing(console), CFG_CONNECT_IDENTIFY_FAILED);
    EXPECT_EQ(console, TIMEOUT_LOG + "get device information fail!\n");
    EXPECT_EQ(fixture.take_sent(), (sent_t{"*IDN?\n", "IDN-HLVN-PRI?\n"}));
    EXPECT_EQ(fixture.entry().get_resource_snapshot().connected, 1);
    // The failed identification records no model, yet the session stays connected for the caller
    // to close.
    EXPECT_EQ(fixture.entry().get_identity_model(), "");
}

// Drives query_device_identity directly on an open session, one reply pair per row, and checks
// both the parsed fields and which queries went out.
TEST(cfg_remote, idn_replies_fill_the_identity_by_their_token_rules)
{
    cfg_sim_entry_t fixture("Lynx-A", "Lynx-A");
    ASSERT_TRUE(fixture.ready());
    cfg_remote_t& entry = fixture.entry();
    ASSERT_EQ(entry.connect(PLIB_SWITCH_ON), CFG_CONNECT_OK);

    // The two possible traffic patterns: "*IDN?" alone when its answer gave a model, or "*IDN?"
    // followed by the private query when it did not.
    const sent_t idn_only{"*IDN?\n"};
    const sent_t with_private{"*IDN?\n", "IDN-HLVN-PRI?\n"};
    // Worked cases from the rows. "KVRRaven-D" has ten characters and becomes the model.
    // "KVROrca-B-V" has eleven and becomes the serial number, so the model comes from the private
    // reply. In the private reply, the text from a "KVR" mark wins over a "KVT" mark, matched in
    // any case, with trailing blanks cut: "a kvt-1 kvr-2  " gives "kvr-2". A version is taken only
    // with three dots, so "1.2.3" gives none. Only the maker "VUR Or Ovo" in exactly that case
    // stops the private query.
    const struct {
        const char* name;
        std::string idn; // the simulator adds the line feed
        std::string private_model;
        cfg_device_identity_t identity;
        sent_t sent;
    } rows[] = {
        {"four fields", "Corvane Sim,KVRLynx-A,KVRLA100000000,1.02.05.3", "KVRLynx-A",
            identity_of("Corvane Sim", "KVRLynx-A", "KVRLA100000000", "1.02.05.3"), idn_only},
        {"ten characters make a model", "Maker,KVRRaven-D,KVRRD500300000,3.10.06.1", "KVRLynx-A",
            identity_of("Maker", "KVRRaven-D", "KVRRD500300000", "3.10.06.1"), idn_only},
        {"eleven make a serial number, the model comes privately", "Maker,KVROrca-B-V,1.04.02.7", "kvrOrca-B-V \t",
            identity_of("Maker", "kvrOrca-B-V", "KVROrca-B-V", "1.04.02.7"), with_private},
        {"a later serial number replaces an earlier one", "Maker,KVROrca-B-V,KVROBV300400000,1.04.02.7", "KVRLynx-A",
            identity_of("Maker", "KVRLynx-A", "KVROBV300400000", "1.04.02.7"), with_private},
        {"serial number before model", "Maker,KVROBV300400000,KVROrca-B,1.0.0.0", "KVRLynx-A",
            identity_of("Maker", "KVROrca-B", "KVROBV300400000", "1.0.0.0"), idn_only},
        {"either mark in any case, kept as received", "maker,kvtWren-A,KvRWA600100000,1.00.09.2", "KVRLynx-A",
            identity_of("maker", "kvtWren-A", "KvRWA600100000", "1.00.09.2"), idn_only},
        {"no maker after the serial number, no version with two dots", "KVRLynx-A,KVRLA100000000,Maker,1.2.3",
            "KVRLynx-A", identity_of("", "KVRLynx-A", "KVRLA100000000", ""), idn_only},
        {"four tokens at most", "Maker,KVRLynx-A,KVRLA100000000,1.0.0.0,9.9.9.9", "KVRLynx-A",
            identity_of("Maker", "KVRLynx-A", "KVRLA100000000", "1.0.0.0"), idn_only},
        {"empty tokens are dropped once there is a maker", "Maker,,KVRLynx-A,,1.0.0.0", "KVRLynx-A",
            identity_of("Maker", "KVRLynx-A", "", ""), idn_only},
        {"an empty first token leaves the maker open", ",Maker,KVRLynx-A,1.0.0.0", "KVRLynx-A",
            identity_of("Maker", "KVRLynx-A", "", "1.0.0.0"), idn_only},
        {"the silent maker is not asked privately", "VUR Or Ovo,VO-1,1.2.3.4", "KVRLynx-A",
            identity_of("VUR Or Ovo", "", "", "1.2.3.4"), idn_only},
        {"the silent maker only in its own case", "VUR OR OVO,VO-1,1.2.3.4", "KVRLynx-A",
            identity_of("VUR OR OVO", "KVRLynx-A", "", "1.2.3.4"), with_private},
        {"a blank reply is a maker of blanks", " \t ", "KVRLynx-A", identity_of(" \t \n", "KVRLynx-A", "", ""),
            with_private},
        {"an empty reply is a line feed", "", "KVRLynx-A", identity_of("\n", "KVRLynx-A", "", ""), with_private},
        {"commas only", ",,,,,,", "KVRLynx-A", identity_of("", "KVRLynx-A", "", ""), with_private},
        {"a private reply without a mark is taken as received, less trailing blanks", "Maker,Model-X,1.0.0.0",
            "model x ", identity_of("Maker", "model x", "", "1.0.0.0"), with_private},
        {"an all-blank private reply is empty", "Maker,Model-X,1.0.0.0", " \t ",
            identity_of("Maker", "", "", "1.0.0.0"), with_private},
        {"the private KVR mark before KVT", "Maker,Model-X,1.0.0.0", "a kvt-1 kvr-2  ",
            identity_of("Maker", "kvr-2", "", "1.0.0.0"), with_private},
        {"the private KVT mark when there is no KVR", "Maker,Model-X,1.0.0.0", "xkvt-abc \t",
            identity_of("Maker", "kvt-abc", "", "1.0.0.0"), with_private},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fixture.set_reply("*IDN?", row.idn);
        fixture.set_reply("IDN-HLVN-PRI?", row.private_model);
        fixture.take_sent();
        // The "old" sentinels show that every field is overwritten, including those the reply
        // leaves empty.
        cfg_device_identity_t identity = identity_of("old", "old", "old", "old");
        // Returns true for every row, even when the reply yields blank fields, as long as the
        // queries were answered.
        EXPECT_TRUE(entry.query_device_identity(identity));
        expect_identity(identity, row.identity);
        EXPECT_EQ(fixture.take_sent(), row.sent);
    }
}

// The read takes at most 300 bytes and strips one trailing character as if it were the terminator.
// For a 300-character reply this cuts a real character. The head has 37 characters and is followed
// by 263 sevens. The version becomes "1.0.0." plus 262 sevens, 268 characters in all, which equals
// 300 - 37 + 5.
TEST(cfg_remote, a_reply_without_terminator_loses_its_last_character)
{
    cfg_sim_entry_t fixture("Lynx-A", "Lynx-A");
    ASSERT_TRUE(fixture.ready());
    cfg_remote_t& entry = fixture.entry();
    ASSERT_EQ(entry.connect(PLIB_SWITCH_ON), CFG_CONNECT_OK);
    // 300 characters and the simulator's line feed: one read takes the 300
    // and leaves the line feed behind.
    const std::string head = "Maker,KVRLynx-A,KVRLA100000000,1.0.0.";
    const std::string idn = head + std::string(300 - head.size(), '7');
    fixture.set_reply("*IDN?", idn);
    cfg_device_identity_t identity;
    EXPECT_TRUE(entry.query_device_identity(identity));
    expect_identity(identity,
        identity_of("Maker", "KVRLynx-A", "KVRLA100000000", idn.substr(head.size() - 6, 300 - head.size() + 5)));
    // Checked separately so a failure also reports the length, not just two long unequal strings.
    EXPECT_EQ(identity.version.size(), 300 - head.size() + 5);
}

// An "*IDN?" answer longer than the 300-byte read, from an instrument that
// keeps unread output: the rest is read and dropped, up to a bound, so the
// private query and the first measurement get their own answers.
TEST(cfg_remote, the_rest_of_a_long_identification_answer_is_not_taken_for_the_next_answer)
{
    // The trailing comma makes the filler a fifth token, which the parser ignores once it has
    // four.
    const std::string idn = "Corvane Sim,KVROrca-B,KVROB300300000,1.04.02.7,";
    // The filler reaches past the first 300-byte read plus the discard bound by a further 3000
    // bytes. Part of the answer is therefore sure to stay unread with the instrument.
    const std::size_t past_the_bound = 300 + cfg_remote_t::DISCARD_MAX_BYTES + 3000;
    const struct {
        const char* name;
        std::string idn;
        sent_t sent;
        bool rest_left; // the bound left some of it with the instrument
    } rows[] = {
        {"the model in the part read", idn + std::string(700, 'x'), {"*IDN?\n"}, false},
        {"the model in the rest, asked privately", "Corvane Sim " + std::string(400, 'x') + "," + idn,
            {"*IDN?\n", "IDN-HLVN-PRI?\n"}, false},
        {"a rest of many reads", idn + std::string(9000, 'x'), {"*IDN?\n"}, false},
        {"a rest past the bound", idn + std::string(past_the_bound - idn.size(), 'x'), {"*IDN?\n"}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // "--keep-output" makes the simulated instrument keep answers it has not yet sent, and
        // "--idn" sets its "*IDN?" answer for this row. In the second row, the maker token alone
        // runs past 300 bytes, so the model lies in the discarded rest.
        cfg_sim_entry_t fixture("Orca-B", "Orca-B", {"--keep-output", "inst0", "--idn", "inst0=" + row.idn});
        ASSERT_TRUE(fixture.ready());
        std::string console;
        ASSERT_EQ(fixture.connect_capturing(console), CFG_CONNECT_OK) << console;
        EXPECT_EQ(fixture.entry().get_identity_model(), "KVROrca-B");
        sent_t sent = fixture.take_sent();
        // Truncated so that only the identification queries are compared; the safe-state commands
        // that follow are not part of the expectation.
        sent.resize(std::min(sent.size(), row.sent.size()));
        EXPECT_EQ(sent, row.sent);

        const remote_session_t session = fixture.entry().get_resource_snapshot().session;
        if (row.rest_left) {
            std::string rest;
            // Reading once more still reports more data pending, and all of it is filler. This
            // shows where the discarding stopped.
            EXPECT_TRUE(remote_if_t::more_follows(fixture.remote().read(session, rest)));
            EXPECT_EQ(rest, std::string(rest.size(), 'x'));
            continue;
        }
        // A set and get of the voltage must round-trip exactly. That happens only if the reply
        // read is the voltage answer and not leftover identification text.
        ASSERT_EQ(fixture.drv().set_voltage(PLIB_CH_1, 3.5), 0);
        double volts = 0;
        EXPECT_EQ(fixture.drv().get_voltage(PLIB_CH_1, volts), 0);
        EXPECT_DOUBLE_EQ(volts, 3.5);
    }
}

TEST(cfg_remote, a_failed_idn_query_still_asks_for_the_private_model)
{
    cfg_sim_entry_t fixture("Lynx-A", "Lynx-A");
    ASSERT_TRUE(fixture.ready());
    cfg_remote_t& entry = fixture.entry();
    ASSERT_EQ(entry.connect(PLIB_SWITCH_ON), CFG_CONNECT_OK);
    ::testing::internal::CaptureStdout();
    // The console print from set_timeout is captured and thrown away. A 300 ms time-out keeps the
    // two muted reads short.
    ASSERT_EQ(fixture.remote().set_timeout(entry.get_resource_snapshot().session, 300), 0);
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(fixture.sim().control("fault inst0 mute"), "ok");
    fixture.take_sent();

    cfg_device_identity_t identity = identity_of("old", "old", "old", "old");
    // A failed query returns false and resets the "old" sentinels to the empty identity. The
    // private query is still sent after the failed "*IDN?".
    EXPECT_FALSE(entry.query_device_identity(identity));
    expect_identity(identity, cfg_device_identity_t());
    EXPECT_EQ(fixture.take_sent(), (sent_t{"*IDN?\n", "IDN-HLVN-PRI?\n"}));
    EXPECT_EQ(entry.query_private_model(), "");
    // A muted instrument also makes the two single queries fail: the private model is empty and
    // the product identifier is -1.
    EXPECT_EQ(entry.query_product_id(), -1);
}

// query_product_id parses the reply like std::stoi. It accepts only 60–559, 600–659, 800–899 and
// 1300–1399, and gives -1 otherwise. Leading blanks and "+" are allowed, and trailing text is
// ignored, so "128 volts" gives 128. "0x100" parses as 0 and is refused.
TEST(cfg_remote, product_identifiers_are_accepted_within_the_four_ranges)
{
    cfg_sim_entry_t fixture("commander", "commander");
    ASSERT_TRUE(fixture.ready());
    cfg_remote_t& entry = fixture.entry();
    ASSERT_EQ(entry.connect(PLIB_SWITCH_ON), CFG_CONNECT_OK);
    // The simulated commander's own identifier.
    EXPECT_EQ(entry.query_product_id(), 800);

    // The two messages printed when std::stoi throws invalid_argument or out_of_range. Both end in
    // -1.
    const std::string invalid = "Invalid argument exception caught: stoi\n";
    const std::string out_of_range = "Out of range exception caught: stoi\n";
    const struct {
        const char* reply;
        std::int32_t id;
        std::string console;
    } rows[] = {
        {"59", -1, ""},
        {"60", 60, ""},
        {"559", 559, ""},
        {"560", -1, ""},
        {"599", -1, ""},
        {"600", 600, ""},
        {"659", 659, ""},
        {"660", -1, ""},
        {"799", -1, ""},
        {"800", 800, ""},
        {"899", 899, ""},
        {"900", -1, ""},
        {"1299", -1, ""},
        {"1300", 1300, ""},
        {"1399", 1399, ""},
        {"1400", -1, ""},
        {"0", -1, ""},
        {"-100", -1, ""},
        {" +120", 120, ""},
        {"0x100", -1, ""},
        {"128 volts", 128, ""},
        {"2147483647", -1, ""},
        {"abc", -1, invalid},
        {"", -1, invalid},
        {" ", -1, invalid},
        {"2147483648", -1, out_of_range},
        {"-2147483649", -1, out_of_range},
        {"4294967296", -1, out_of_range},
        {"99999999999999999999999", -1, out_of_range},
    };
    // Stdout is captured for each call, so each row checks that only failed conversions print and
    // that exactly one query goes out.
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("reply '") + row.reply + "'");
        fixture.set_reply("SYSTEM:PRODUCT:ID?", row.reply);
        fixture.take_sent();
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(entry.query_product_id(), row.id);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), row.console);
        EXPECT_EQ(fixture.take_sent(), sent_t{"SYSTEM:PRODUCT:ID?\n"});
    }
}

// The check takes a 64-bit value: 4294967296 + 60 is refused, so it does not wrap to a 32-bit 60.
TEST(cfg_remote, the_boolean_range_test_matches_the_query)
{
    const struct {
        std::int64_t id;
        bool accepted;
    } rows[] = {
        {59, false},
        {60, true},
        {559, true},
        {560, false},
        {599, false},
        {600, true},
        {659, true},
        {660, false},
        {799, false},
        {800, true},
        {899, true},
        {900, false},
        {1299, false},
        {1300, true},
        {1399, true},
        {1400, false},
        {-60, false},
        {0, false},
        {4294967296 + 60, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(cfg_remote_t::is_product_id_accepted(row.id), row.accepted) << row.id;
    }
}

// An entry expecting "commander" connects without sending any query or safe-state command, and its
// identity stays empty.
TEST(cfg_remote, a_commander_is_taken_without_a_question)
{
    cfg_sim_entry_t fixture("commander", "commander");
    ASSERT_TRUE(fixture.ready());
    std::string console;
    EXPECT_EQ(fixture.connect_capturing(console), CFG_CONNECT_OK);
    EXPECT_EQ(console, TIMEOUT_LOG);
    EXPECT_EQ(fixture.take_sent(), sent_t{});
    cfg_device_identity_t identity;
    fixture.entry().get_identity(identity);
    expect_identity(identity, cfg_device_identity_t());
}

// An entry expecting "bootloader" asks only "SYSTEM:PRODUCT:ID?" and accepts identifiers in the
// same four ranges. Otherwise it prints the stoi message, if any, then "the device is not power
// supply!", and fails identification.
TEST(cfg_remote, a_bootloader_is_taken_by_its_product_identifier)
{
    // No simulated bootloader: a commander answering with chosen identifiers.
    cfg_sim_entry_t fixture("commander", "bootloader");
    ASSERT_TRUE(fixture.ready());
    cfg_remote_t& entry = fixture.entry();
    const struct {
        const char* reply;
        int result;
        std::string console;
    } rows[] = {
        {"60", CFG_CONNECT_OK, ""},
        {"1399", CFG_CONNECT_OK, ""},
        {"560", CFG_CONNECT_IDENTIFY_FAILED, "the device is not power supply!\n"},
        {"boot", CFG_CONNECT_IDENTIFY_FAILED,
            "Invalid argument exception caught: stoi\nthe device is not power supply!\n"},
        {"4294967296", CFG_CONNECT_IDENTIFY_FAILED,
            "Out of range exception caught: stoi\nthe device is not power supply!\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reply);
        fixture.set_reply("SYSTEM:PRODUCT:ID?", row.reply);
        fixture.take_sent();
        std::string console;
        EXPECT_EQ(fixture.connect_capturing(console), row.result);
        EXPECT_EQ(console, TIMEOUT_LOG + row.console);
        // Neither identity nor safe state: the boot mode takes no power-supply commands.
        EXPECT_EQ(fixture.take_sent(), sent_t{"SYSTEM:PRODUCT:ID?\n"});
        EXPECT_EQ(entry.get_identity_model(), "");
        // Each row closes the session, so the next row's connect opens a new one.
        EXPECT_EQ(entry.connect(PLIB_SWITCH_OFF), CFG_CONNECT_OK);
    }
}

} // namespace
