// How drivers read what instruments answer: status words, decimal, truncated
// and text answers, and answers that hold no number.

#include <gtest/gtest.h>

#include <functional>

#include "drv_sim_fixture.h"

namespace {

struct reply_row_t {
    const char* model;
    const char* query;  // answered by the instrument with the answer below
    const char* answer;
    std::function<int(drv_if_t&, int&)> read;  // reads one value, as an int
    int result;
    int value;  // what read must report; -1 for "left as it was"
};

int read_output(drv_if_t& d, plib_ch_t ch, int& value)
{
    plib_switch_t sw = static_cast<plib_switch_t>(value);
    const int result = d.get_output(ch, sw);
    value = sw;
    return result;
}

int read_list_run(drv_if_t& d, plib_ch_t ch, int& value)
{
    plib_switch_t sw = static_cast<plib_switch_t>(value);
    const int result = d.get_list_run(ch, sw);
    value = sw;
    return result;
}

int read_work_mode(drv_if_t& d, int& value)
{
    plib_work_mode_t mode = static_cast<plib_work_mode_t>(value);
    const int result = d.get_work_mode(mode);
    value = mode;
    return result;
}

int read_sense(drv_if_t& d, plib_ch_t ch, int& value)
{
    plib_sense_mode_t sense = static_cast<plib_sense_mode_t>(value);
    const int result = d.get_sense(ch, sense);
    value = sense;
    return result;
}

int read_priority(drv_if_t& d, plib_ch_t ch, int& value)
{
    plib_priority_t priority = static_cast<plib_priority_t>(value);
    const int result = d.get_priority_mode(ch, priority);
    value = priority;
    return result;
}

int read_voltage_tenths(drv_if_t& d, plib_ch_t ch, int& value)
{
    double volts = value / 10.0;
    const int result = d.get_voltage(ch, volts);
    value = static_cast<int>(volts * 10);
    return result;
}

using namespace std::placeholders;

const reply_row_t reply_rows[] = {
    // Orca status word: bit 4 CH1 output, bit 5 CH2 output, bits 2-3 work mode, bits 6-7 timers.
    {"Orca-B", "SYSTEM:STATUS?", "34", std::bind(read_output, _1, PLIB_CH_1, _2), 0, PLIB_SWITCH_ON},
    {"Orca-B", "SYSTEM:STATUS?", "34", std::bind(read_output, _1, PLIB_CH_2, _2), 0, PLIB_SWITCH_ON},
    {"Orca-B", "SYSTEM:STATUS?", "34", read_work_mode, 0, PLIB_WORK_MODE_INDEPENDENT},
    {"Orca-B", "SYSTEM:STATUS?", "8", read_work_mode, 0, PLIB_WORK_MODE_PARALLEL},
    {"Orca-B", "SYSTEM:STATUS?", "C", read_work_mode, 0, PLIB_WORK_MODE_SERIES},
    {"Orca-B", "SYSTEM:STATUS?", "10", std::bind(read_output, _1, PLIB_CH_2, _2), 0, PLIB_SWITCH_OFF},
    {"Orca-B", "SYSTEM:STATUS?", "80", std::bind(read_list_run, _1, PLIB_CH_2, _2), 0, PLIB_SWITCH_ON},
    {"Orca-B", "SYSTEM:STATUS?", "80", std::bind(read_list_run, _1, PLIB_CH_1, _2), 0, PLIB_SWITCH_OFF},
    {"Orca-B", "SYSTEM:STATUS?", "none", read_work_mode, 1, -1},
    {"Orca-B", "CH1:VOLTAGE?", "abc", std::bind(read_voltage_tenths, _1, PLIB_CH_1, _2), 1, -1},
    {"Orca-B", "CH1:VOLTAGE?", "12.5", std::bind(read_voltage_tenths, _1, PLIB_CH_1, _2), 0, 125},
    // Lynx status word: bit 4 output, bit 5 four-wire sense, bit 6 timer.
    {"Lynx-A", "SYSTEM:STATUS?", "20", std::bind(read_sense, _1, PLIB_CH_1, _2), 0, PLIB_SENSE_MODE_4W},
    {"Lynx-A", "SYSTEM:STATUS?", "20", std::bind(read_output, _1, PLIB_CH_1, _2), 0, PLIB_SWITCH_OFF},
    {"Lynx-A", "SYSTEM:STATUS?", "50", std::bind(read_list_run, _1, PLIB_CH_1, _2), 0, PLIB_SWITCH_ON},
    // Text answers lose their last character, normally the line feed.
    {"Raven-A", "SYSTEM:DEVICE:ROLE? CH1", "S_PAREL", read_work_mode, 0, PLIB_WORK_MODE_S_PAREL},
    {"Raven-A", "SYSTEM:DEVICE:ROLE? CH1", "UNKNOWN", read_work_mode, 0, PLIB_WORK_MODE_INDEPENDENT},
    {"Raven-A", "SOURCE:PRIORITYQ? CH1", "CC", std::bind(read_priority, _1, PLIB_CH_1, _2), 0, PLIB_PRIORITY_CC},
    {"Raven-A", "SOURCE:PRIORITYQ? CH1", "cc", std::bind(read_priority, _1, PLIB_CH_1, _2), 0, PLIB_PRIORITY_CV},
    {"Raven-A", "OUTPUT:CHANNEL:STATE? CH1", "x", std::bind(read_output, _1, PLIB_CH_1, _2), 1, -1},
    {"Wren-B", "SOURCE:PRIORITY?", "CC", std::bind(read_priority, _1, PLIB_CH_1, _2), 0, PLIB_PRIORITY_CC},
    {"Wren-B", "SOURCE:LIST:STATE?", "1.9", std::bind(read_list_run, _1, PLIB_CH_1, _2), 0, PLIB_SWITCH_ON},
    {"Wren-B", "SOURCE:OUTPUT?", "", std::bind(read_output, _1, PLIB_CH_1, _2), 1, -1},
    // Numbers truncated to integers.
    {"Puma-A", "SOURCE:MODE? CH2", "1.000000", std::bind(read_sense, _1, PLIB_CH_2, _2), 0, PLIB_SENSE_MODE_4W},
    {"Puma-A", "LIST:RUN? CH1", "0.7", std::bind(read_list_run, _1, PLIB_CH_1, _2), 0, PLIB_SWITCH_OFF},
    {"Puma-A", "OUTPUT:TRACK?", "2", read_work_mode, 0, PLIB_WORK_MODE_PARALLEL},
    {"Puma-A", "OUTPUT:TRACK?", "ON", read_work_mode, 1, -1},
};

TEST(drv_reply, answers_are_read_by_the_rules_of_each_series)
{
    for (const auto& row : reply_rows) {
        SCOPED_TRACE(std::string(row.model) + " " + row.query + " -> \"" + row.answer + "\"");
        drv_sim_fixture_t fixture(row.model);
        ASSERT_TRUE(fixture.ready());
        ASSERT_EQ(fixture.sim().control(std::string("reply inst0 ") + row.query + "=" + row.answer), "ok");
        constexpr int untouched = 77;
        int value = untouched;
        EXPECT_EQ(row.read(fixture.drv(), value), row.result);
        EXPECT_EQ(value, row.value == -1 ? untouched : row.value);
    }
}

TEST(drv_reply, a_failed_query_leaves_the_value_and_returns_one)
{
    drv_sim_fixture_t fixture("Raven-D");
    ASSERT_TRUE(fixture.ready());
    fixture.sim().control("fault inst0 drop");
    double volts = 7;
    EXPECT_EQ(fixture.drv().get_voltage(PLIB_CH_1, volts), 1);
    EXPECT_EQ(volts, 7);
    plib_work_mode_t mode = PLIB_WORK_MODE_MASTER;
    EXPECT_EQ(fixture.drv().get_work_mode(mode), 1);
    EXPECT_EQ(mode, PLIB_WORK_MODE_MASTER);
    // A measurement reports the query's own status.
    double amperes = 0;
    double watts = 0;
    EXPECT_LT(fixture.drv().measure(PLIB_CH_1, volts, amperes, watts), 0);
    // Writes report the VISA status too.
    EXPECT_LT(fixture.drv().set_voltage(PLIB_CH_1, 5), 0);
}

TEST(drv_reply, a_measurement_without_numbers_reads_as_zero)
{
    drv_sim_fixture_t fixture("Orca-B");
    ASSERT_TRUE(fixture.ready());
    fixture.sim().control("reply inst0 MEASURE:CURRENT? CH1=overload");
    plib_latest_data_t latest;
    latest.voltage = latest.current = latest.power = 9;
    EXPECT_EQ(fixture.drv().measure_latest(PLIB_CH_1, latest), 1);
    EXPECT_EQ(latest.current, 0);
    EXPECT_EQ(latest.power, 0);
    EXPECT_NE(latest.time_stamp, 0u);
}

// Reads that end with a completion code other than VI_SUCCESS are answers
// all the same: a raw socket ends each at its termination character, and a
// long answer comes back cut with "more follows".
TEST(drv_reply, answers_that_end_with_a_completion_code_are_read)
{
    kvr_sim_process_t sim({"inst0=Orca-B", "--reply", "CH2:VOLTAGE?=7.25" + std::string(400, ' ')});
    ASSERT_TRUE(sim.running());
    for (const std::string& resource : {sim.socket_resource(0), sim.instr_resource()}) {
        SCOPED_TRACE(resource);
        remote_if_t remote;
        drv_if_t drv(&remote, "Orca-B");
        ASSERT_EQ(drv.open(resource), 0);
        ASSERT_EQ(drv.set_voltage(PLIB_CH_1, 12.5), 0);
        double volts = 0;
        EXPECT_EQ(drv.get_voltage(PLIB_CH_1, volts), 0);
        EXPECT_DOUBLE_EQ(volts, 12.5);
        plib_switch_t sw = PLIB_SWITCH_ON;
        EXPECT_EQ(drv.get_output(PLIB_CH_1, sw), 0);
        EXPECT_EQ(sw, PLIB_SWITCH_OFF);
        double amperes = -1;
        double watts = -1;
        EXPECT_EQ(drv.measure(PLIB_CH_1, volts, amperes, watts), 0);
        EXPECT_EQ(amperes, 0);
        // Last, as a raw socket keeps the rest of the cut answer in its stream.
        EXPECT_EQ(drv.get_voltage(PLIB_CH_2, volts), 0);
        EXPECT_DOUBLE_EQ(volts, 7.25);
        EXPECT_EQ(drv.close(), 0);
    }
}

}  // namespace
