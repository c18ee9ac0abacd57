// Capabilities, channels and ranges of every model, and the factory.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "drv/drv_commander.h"
#include "drv/drv_if.h"
#include "drv/kvr_lynx/drv_kvr_lynx_a.h"
#include "drv/kvr_lynx/drv_kvr_lynx_b.h"
#include "drv/kvr_orca/drv_kvr_orca_a.h"
#include "drv/kvr_orca/drv_kvr_orca_b.h"
#include "drv/kvr_puma/drv_kvr_puma_b.h"
#include "drv/kvr_raven/drv_kvr_raven_d.h"
#include "drv/kvr_raven/drv_kvr_raven_p.h"
#include "drv/kvr_wren/drv_kvr_wren_b.h"
#include "plib/plib_model_table.h"

namespace {

using ranges_t = std::vector<drv_range_t>;  // per channel, in channel order

// Capabilities every model of one series reports. sense holds one flag per channel, indexed by the
// plib_ch_t value with CH1 at index 0, and cycles and time are the list cycle and list time ranges
// shared by the series.
struct capability_row_t {
    const char* series;
    int cmd_interval;
    bool work_mode, list, list_slope, list_cycles, upgrade, aux_2;
    bool sense[4], priority, list_coupling;
    drv_range_t cycles, time;
};

// One row per series: what Orca-B, Raven-A, ... answer.
const std::map<std::string, capability_row_t> series_rows = {
    {"Lynx", {"Lynx", 0, false, true, false, false, true, false, {true, true, true, true}, false, false, {1, 9999}, {0, 3600}}},
    {"Orca", {"Orca", 0, true, true, false, false, true, false, {false, false, false, false}, false, false, {1, 9999}, {0, 3600}}},
    {"Puma", {"Puma", 0, true, true, false, true, false, true, {false, true, true, false}, false, true, {1, 9999}, {0, 3600}}},
    {"Raven", {"Raven", 0, true, true, true, true, false, true, {false, false, false, false}, true, false, {1, 999}, {0, 360000}}},
    {"Wren", {"Wren", 0, true, true, true, true, false, true, {false, false, false, false}, true, false, {1, 9999}, {0, 360000}}},
};

// ranges_t entries follow channel order. The range test walks voltage's length, not channels, so
// Orca rows check ranges for three channels while listing two.
struct model_row_t {
    const char* code;
    std::vector<plib_ch_t> channels;
    ranges_t voltage, current, voltage_slope, current_slope;
};

// Range reported where a model has no slope, and the one the pseudo-models return.
const drv_range_t base{0, 9999};
const std::vector<plib_ch_t> ch1{PLIB_CH_1};
const std::vector<plib_ch_t> ch12{PLIB_CH_1, PLIB_CH_2};
const std::vector<plib_ch_t> ch123{PLIB_CH_1, PLIB_CH_2, PLIB_CH_3};
const std::vector<plib_ch_t> ch1234{PLIB_CH_1, PLIB_CH_2, PLIB_CH_3, PLIB_CH_4};

// For example same(3, base) gives three equal per-channel ranges.
ranges_t same(std::size_t n, drv_range_t range)
{
    return ranges_t(n, range);
}

// Ranges as the models' data sheets give them.
const model_row_t model_rows[] = {
    {"Lynx-A", ch1, {{0, 16}}, {{0, 8}}, {base}, {base}},
    {"Lynx-A-V", ch1, {{0, 16}}, {{0, 8}}, {base}, {base}},
    {"Lynx-B", ch1, {{0, 30}}, {{0, 5}}, {base}, {base}},
    {"Lynx-B-V", ch1, {{0, 30}}, {{0, 5}}, {base}, {base}},
    {"Orca-A", ch12, {{0, 32}, {0, 32}, {0, 5}}, same(3, {0, 3.2}), same(3, base), same(3, base)},
    {"Orca-B", ch12, {{0, 32}, {0, 32}, {0, 5}}, same(3, {0, 3.2}), same(3, base), same(3, base)},
    {"Orca-B-V", ch12, {{0, 32}, {0, 32}, {0, 5}}, same(3, {0, 3.2}), same(3, base), same(3, base)},
    {"Orca-B-W", ch12, {{0, 32}, {0, 32}, {0, 5}}, same(3, {0, 3.2}), same(3, base), same(3, base)},
    {"Puma-A", ch1234, {{0, 15}, {0, 12}, {0, 12}, {0, 15}}, {{0, 1.5}, {0, 10}, {0, 10}, {0, 1.5}}, same(4, base), same(4, base)},
    {"Puma-B", ch1234, {{0, 15}, {0, 30}, {0, 30}, {0, 15}}, {{0, 1.5}, {0, 6}, {0, 6}, {0, 1}}, same(4, base), same(4, base)},
    {"Puma-C", ch1234, {{0, 6}, {0, 32}, {0, 32}, {0, 6}}, same(4, {0, 3.2}), same(4, base), same(4, base)},
    {"Raven-A", ch1, {{0, 40}}, {{0, 30}}, {{0.1, 80}}, {{0.01, 60}}},
    {"Raven-B", ch1, {{0, 40}}, {{0, 60}}, {{0.1, 80}}, {{0.01, 120}}},
    {"Raven-C", ch1, {{0, 40}}, {{0, 90}}, {{0.1, 80}}, {{0.01, 180}}},
    {"Raven-D", ch12, same(2, {0, 40}), same(2, {0, 30}), same(2, {0.1, 80}), same(2, {0.01, 60})},
    {"Raven-E", ch123, same(3, {0, 40}), same(3, {0, 30}), same(3, {0.1, 80}), same(3, {0.01, 60})},
    {"Raven-F", ch1, {{0, 50}}, {{0, 10}}, {{0.1, 100}}, {{0.01, 20}}},
    {"Raven-G", ch1, {{0, 80}}, {{0, 15}}, {{0.1, 160}}, {{0.01, 30}}},
    {"Raven-H", ch1, {{0, 80}}, {{0, 30}}, {{0.1, 160}}, {{0.01, 60}}},
    {"Raven-I", ch1, {{0, 80}}, {{0, 45}}, {{0.1, 160}}, {{0.01, 90}}},
    {"Raven-J", ch12, same(2, {0, 80}), same(2, {0, 15}), same(2, {0.1, 160}), same(2, {0.01, 30})},
    {"Raven-K", ch123, same(3, {0, 80}), same(3, {0, 15}), same(3, {0.1, 160}), same(3, {0.01, 30})},
    {"Raven-L", ch1, {{0, 160}}, {{0, 7.5}}, {{0.1, 320}}, {{0.01, 15}}},
    {"Raven-M", ch1, {{0, 160}}, {{0, 15}}, {{0.1, 320}}, {{0.01, 30}}},
    {"Raven-N", ch1, {{0, 160}}, {{0, 22.5}}, {{0.1, 320}}, {{0.01, 45}}},
    {"Raven-O", ch12, same(2, {0, 160}), same(2, {0, 7.5}), same(2, {0.1, 320}), same(2, {0.01, 15})},
    {"Raven-P", ch123, same(3, {0, 160}), same(3, {0, 7.5}), same(3, {0.1, 320}), same(3, {0.01, 15})},
    {"Wren-A", ch1, {{0, 100}}, {{0, 50}}, {{0.001, 2}}, {{0.001, 1}}},
    {"Wren-B", ch1, {{0, 200}}, {{0, 25}}, {{0.001, 4}}, {{0.001, 0.5}}},
    {"Wren-C", ch1, {{0, 40}}, {{0, 120}}, {{0.001, 0.8}}, {{0.001, 2.4}}},
};

std::string series_of(const std::string& code)
{
    // "Raven-D" gives "Raven". A code without a hyphen is kept whole, and series_rows.at then
    // throws std::out_of_range for a series it lacks.
    return code.substr(0, code.find('-'));
}

// One remote service per test, shared by every driver the test builds.
class drv_models : public ::testing::Test {
protected:
    remote_if_t m_remote;
};

TEST_F(drv_models, the_table_covers_every_model_of_the_family)
{
    // Holds only when models_of_series with PLIB_KVR_SERIES_NONE returns one entry per model, so a
    // model added to the family without a row here fails this test.
    EXPECT_EQ(std::size(model_rows), plib_model_table_t::instance().models_of_series(PLIB_KVR_SERIES_NONE).size());
}

TEST_F(drv_models, capabilities_follow_the_series_with_their_model_exceptions)
{
    for (const auto& model : model_rows) {
        SCOPED_TRACE(model.code);
        drv_if_t drv(&m_remote, model.code);
        const auto& row = series_rows.at(series_of(model.code));
        // Orca-A is the one model that departs from its series row: a 20 ms command interval and
        // no list support.
        const bool orca_a = std::string(model.code) == "Orca-A";
        // Output enable and list enable are expected only on Raven models with more than one
        // channel (Raven-D, -E, -J, -K, -O, -P), and then on all four channels.
        const bool multi_channel_raven = row.series == std::string("Raven") && model.channels.size() > 1;

        EXPECT_EQ(drv.get_model(), model.code);
        EXPECT_EQ(drv.get_cmd_interval(), orca_a ? 20 : row.cmd_interval);
        EXPECT_EQ(drv.support_work_mode(), row.work_mode);
        EXPECT_TRUE(drv.is_power_supply());
        EXPECT_EQ(drv.support_list(), orca_a ? false : row.list);
        EXPECT_EQ(drv.support_list_slope(), row.list_slope);
        EXPECT_EQ(drv.support_list_cycles(), row.list_cycles);
        EXPECT_EQ(drv.support_upgrade(), row.upgrade);
        EXPECT_TRUE(drv.support_cfg_upgrade());
        EXPECT_TRUE(drv.support_aux_1());
        EXPECT_EQ(drv.support_aux_2(), row.aux_2);
        EXPECT_EQ(drv.get_ads_version(), 1);
        EXPECT_EQ(drv.get_cfg_version(), 1);
        EXPECT_EQ(drv.get_channels(), model.channels);
        // All four channels are asked even where the model has fewer, so the support flags must
        // answer for channels the model lacks without asserting.
        for (const plib_ch_t ch : {PLIB_CH_1, PLIB_CH_2, PLIB_CH_3, PLIB_CH_4}) {
            // ch indexes the sense flags directly; the message adds 1 because CH1 is 0.
            EXPECT_EQ(drv.support_sense(ch), row.sense[ch]) << "CH" << ch + 1;
            EXPECT_EQ(drv.support_priority(ch), row.priority);
            EXPECT_EQ(drv.support_output_enable(ch), multi_channel_raven);
            EXPECT_EQ(drv.support_list_enable(ch), multi_channel_raven);
            EXPECT_EQ(drv.support_list_coupling(ch), row.list_coupling);
        }
    }
}

TEST_F(drv_models, ranges_per_model_and_channel)
{
    for (const auto& model : model_rows) {
        SCOPED_TRACE(model.code);
        drv_if_t drv(&m_remote, model.code);
        const auto& row = series_rows.at(series_of(model.code));
        for (std::size_t i = 0; i < model.voltage.size(); ++i) {
            // The index converts to the channel directly, since CH1 has value 0.
            const auto ch = static_cast<plib_ch_t>(i);
            // Reused for every query; each successful get overwrites it.
            drv_range_t range;
            EXPECT_EQ(drv.get_voltage_range(ch, range), 0);
            EXPECT_EQ(range, model.voltage[i]) << "voltage CH" << i + 1;
            EXPECT_EQ(drv.get_current_range(ch, range), 0);
            EXPECT_EQ(range, model.current[i]) << "current CH" << i + 1;
            EXPECT_EQ(drv.get_voltage_slope_range(ch, range), 0);
            EXPECT_EQ(range, model.voltage_slope[i]) << "voltage slope CH" << i + 1;
            EXPECT_EQ(drv.get_current_slope_range(ch, range), 0);
            EXPECT_EQ(range, model.current_slope[i]) << "current slope CH" << i + 1;
            EXPECT_EQ(drv.get_list_step_range(ch, range), 0);
            // Every model reports list steps 1 to 50 and list delay 0 to 1000, whatever its
            // series.
            EXPECT_EQ(range, (drv_range_t{1, 50}));
            EXPECT_EQ(drv.get_list_cycle_range(ch, range), 0);
            EXPECT_EQ(range, row.cycles);
            EXPECT_EQ(drv.get_list_time_range(ch, range), 0);
            EXPECT_EQ(range, row.time);
            EXPECT_EQ(drv.get_list_delay_range(ch, range), 0);
            EXPECT_EQ(range, (drv_range_t{0, 1000}));
        }
    }
}

TEST_F(drv_models, the_factory_builds_the_driver_of_each_code)
{
    const struct {
        const char* code;
        const std::type_info& type;
    } rows[] = {
        {"Orca-A", typeid(drv_kvr_orca_a_t)},     {"Orca-B", typeid(drv_kvr_orca_b_t)},
        {"Orca-B-V", typeid(drv_kvr_orca_b_t)},   {"Orca-B-W", typeid(drv_kvr_orca_b_t)},
        {"Lynx-A", typeid(drv_kvr_lynx_a_t)},     {"Lynx-A-V", typeid(drv_kvr_lynx_a_t)},
        {"Lynx-B", typeid(drv_kvr_lynx_b_t)},     {"Lynx-B-V", typeid(drv_kvr_lynx_b_t)},
        {"Puma-B", typeid(drv_kvr_puma_b_t)},     {"Raven-D", typeid(drv_kvr_raven_d_t)},
        {"Raven-P", typeid(drv_kvr_raven_p_t)},   {"Wren-B", typeid(drv_kvr_wren_b_t)},
        {"commander", typeid(drv_commander_t)},   {"bootloader", typeid(drv_bootloader_t)},
    };
    for (const auto& row : rows) {
        const auto driver = drv_create_driver(&m_remote, row.code);
        ASSERT_NE(driver, nullptr) << row.code;
        // typeid of the dereferenced driver gives its dynamic type, so variants such as Orca-B-V
        // and Orca-B-W must share drv_kvr_orca_b_t. The ASSERT_NE above ends the test before a
        // null is dereferenced.
        EXPECT_EQ(typeid(*driver), row.type) << row.code;
    }
    // An empty code, a bare series, a lowercase code, an unknown letter, a prefixed code and a
    // generic word all get nullptr, so each must be rejected rather than matched loosely.
    for (const char* code : {"", "Orca", "orca-b", "Raven-Q", "KVROrca-B", "generic"}) {
        EXPECT_EQ(drv_create_driver(&m_remote, code), nullptr) << code;
    }
}

TEST(drv_models_death, a_code_outside_the_model_table_ends_the_program)
{
    // The block runs in a child process, where building a driver for an unknown code must end the
    // program with a message matching the pattern.
    EXPECT_DEATH(
        {
            remote_if_t remote;
            drv_if_t drv(&remote, "Raven-Q");
        },
        // The source is named from src/ on: "drv/drv_if.cpp", never with src/ or a machine's path.
        ": drv/drv_if\\.cpp:[0-9]+: .*m_pkvr_base != nullptr");
}

// Each row pairs a model with a channel it lacks. Orca-B at CH4 asserts ch == PLIB_CH_3, matching
// the three voltage ranges it reports. For Puma-A the value 4 is one past CH_4.
TEST(drv_models_death, a_range_asked_for_a_channel_the_model_lacks_ends_the_program)
{
    const struct {
        const char* code;
        plib_ch_t ch;
        const char* expected;
    } rows[] = {
        {"Raven-D", PLIB_CH_3, "drv/kvr_raven/drv_kvr_raven_d.*ch == PLIB_CH_1 \\|\\| ch == PLIB_CH_2"},
        {"Raven-A", PLIB_CH_2, "drv/kvr_raven/drv_kvr_raven_a.*ch == PLIB_CH_1"},
        {"Orca-B", PLIB_CH_4, "drv/kvr_orca/drv_kvr_orca_b.*ch == PLIB_CH_3"},
        {"Lynx-B-V", PLIB_CH_2, "drv/kvr_lynx/drv_kvr_lynx_b.*ch == PLIB_CH_1"},
        {"Wren-C", PLIB_CH_2, "drv/kvr_wren/drv_kvr_wren_c.*ch == PLIB_CH_1"},
        {"Puma-A", static_cast<plib_ch_t>(4), "drv/kvr_puma/drv_kvr_puma_a.*ch == PLIB_CH_4"},
    };
    for (const auto& row : rows) {
        // Each death check runs in its own child process, so remote and driver are built fresh for
        // every row.
        EXPECT_DEATH(
            {
                remote_if_t remote;
                drv_if_t drv(&remote, row.code);
                drv_range_t range;
                drv.get_voltage_range(row.ch, range);
            },
            row.expected)
            << row.code;
    }
}

TEST_F(drv_models, channel_ranges_that_are_not_per_model_never_assert)
{
    // Slope ranges of the models without slopes, and list ranges, answer for any channel.
    drv_if_t orca(&m_remote, "Orca-B");
    drv_range_t range;
    // Orca-B answers a CH4 slope range with base, although a CH4 voltage range makes it assert.
    EXPECT_EQ(orca.get_voltage_slope_range(PLIB_CH_4, range), 0);
    EXPECT_EQ(range, base);
    drv_if_t raven(&m_remote, "Raven-A");
    // Raven-A answers CH4 with its series' cycle range, 1 to 999.
    EXPECT_EQ(raven.get_list_cycle_range(PLIB_CH_4, range), 0);
    EXPECT_EQ(range, (drv_range_t{1, 999}));
}

TEST_F(drv_models, pseudo_models_hide_every_power_supply_page)
{
    for (const char* code : {"commander", "bootloader"}) {
        SCOPED_TRACE(code);
        drv_if_t drv(&m_remote, code);
        // The two pseudo-models differ only in support_upgrade.
        const bool bootloader = std::string(code) == "bootloader";
        EXPECT_FALSE(drv.is_power_supply());
        EXPECT_EQ(drv.support_upgrade(), bootloader);
        EXPECT_EQ(drv.get_cmd_interval(), 0);
        EXPECT_FALSE(drv.support_work_mode());
        EXPECT_FALSE(drv.support_list());
        EXPECT_FALSE(drv.support_cfg_upgrade());
        EXPECT_FALSE(drv.support_sense(PLIB_CH_1));
        EXPECT_FALSE(drv.support_aux_1());
        EXPECT_EQ(drv.get_ads_version(), 1);
        EXPECT_EQ(drv.get_cfg_version(), 1);
        EXPECT_TRUE(drv.get_channels().empty());

        // Every operation succeeds without touching the caller's variables.
        double volts = 7;
        EXPECT_EQ(drv.get_voltage(PLIB_CH_1, volts), 0);
        EXPECT_EQ(volts, 7);
        plib_switch_t sw = PLIB_SWITCH_ON;
        EXPECT_EQ(drv.get_output(PLIB_CH_2, sw), 0);
        EXPECT_EQ(sw, PLIB_SWITCH_ON);
        EXPECT_EQ(drv.set_voltage(PLIB_CH_1, 5), 0);
        // Even an argument no table row uses, 9, returns 0 here.
        EXPECT_EQ(drv.control_list(PLIB_CH_1, 9), 0);
        plib_latest_data_t latest;
        // Unlike the other getters, measure_latest overwrites the preset 3: voltage, current and
        // power become 0 and the time stamp is nonzero.
        latest.voltage = 3;
        EXPECT_EQ(drv.measure_latest(PLIB_CH_1, latest), 0);
        EXPECT_EQ(latest.voltage, 0);
        EXPECT_EQ(latest.current, 0);
        EXPECT_EQ(latest.power, 0);
        EXPECT_NE(latest.time_stamp, 0u);
        drv_range_t range;
        // CH4 answers base without asserting, though neither pseudo-model has channels.
        EXPECT_EQ(drv.get_voltage_range(PLIB_CH_4, range), 0);
        EXPECT_EQ(range, base);
    }
}

TEST_F(drv_models, sleep_ms_uses_the_command_interval_when_not_given_one)
{
    drv_if_t orca_a(&m_remote, "Orca-A");
    const auto start = std::chrono::steady_clock::now();
    // sleep_ms(0) falls back to the command interval, 20 for Orca-A, returns the milliseconds
    // slept and must really wait that long on the steady clock.
    EXPECT_EQ(orca_a.sleep_ms(0), 20);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    drv_if_t orca_b(&m_remote, "Orca-B");
    EXPECT_EQ(orca_b.sleep_ms(0), 0);
    // Orca-B's interval is 0, so both 0 and -5 give 0, while an explicit 3 gives 3.
    EXPECT_EQ(orca_b.sleep_ms(-5), 0);
    EXPECT_EQ(orca_b.sleep_ms(3), 3);
}

}  // namespace
