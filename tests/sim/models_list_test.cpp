// Lists and timers run on the instrument's clock: the set values follow the
// steps, cycles count down, pauses hold, and the run ends by itself. The
// control channel's "advance" moves the clock on, so steps of many seconds
// pass at once; real time between two commands only adds milliseconds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_test_support.h"

using namespace sim_test;

namespace {

// Readings carry 0.05 % and a few millivolts of noise.
double tolerance(double expected)
{
    return 0.01 + expected * 0.001;
}

class list_fixture_t {
public:
    explicit list_fixture_t(const std::string& model)
        : m_sim({"inst0=" + model})
        , m_client(m_sim)
    {
    }

    bool ready() const { return m_sim.running() && m_client.connected(); }
    // Returns once the instrument has taken them, so a clock jump comes after.
    void send(const std::vector<std::string>& commands)
    {
        for (const std::string& command : commands) {
            m_client.send(command);
        }
        EXPECT_EQ(m_client.query("*OPC?"), "1");
    }
    std::string query(const std::string& command) { return m_client.query(command); }
    double number(const std::string& command) { return m_client.query_number(command); }
    void advance(int ms) { EXPECT_EQ(m_sim.control("advance inst0 " + std::to_string(ms)), "ok"); }
    std::string next_error() { return m_client.next_error(); }

private:
    kvr_sim_process_t m_sim;
    scpi_line_client_t m_client;
};

} // namespace

TEST(kvr_sim_lists, orca_timer_runs_its_steps_pauses_with_the_output_and_ends)
{
    list_fixture_t orca("Orca-B");
    ASSERT_TRUE(orca.ready());
    // Steps of 10 s at 5 V and 8 V; the driver clears the rest to zero.
    orca.send({"TIMER:SET CH1,1,5,1,10", "TIMER:SET CH1,2,8,1,10", "TIMER:SET CH1,5,0,0,0", "TIMER:SET CH1,4,0,0,0",
        "TIMER:SET CH1,3,0,0,0", "CH1:VOLTAGE 3"});
    orca.send({"TIMER CH1,ON"});
    EXPECT_EQ(orca.query("SYSTEM:STATUS?"), "50");
    EXPECT_NEAR(orca.number("MEASURE:VOLTAGE? CH1"), 5, tolerance(5));
    EXPECT_NEAR(orca.number("MEASURE:CURRENT? CH1"), 0.5, tolerance(0.5));
    orca.advance(12000);
    EXPECT_NEAR(orca.number("MEASURE:VOLTAGE? CH1"), 8, tolerance(8));
    // The timer's steps are not the channel's set value.
    EXPECT_EQ(orca.query("CH1:VOLTAGE?"), "3");

    orca.send({"OUTPUT CH1,OFF"});
    EXPECT_EQ(orca.query("SYSTEM:STATUS?"), "40");
    EXPECT_EQ(orca.number("MEASURE:VOLTAGE? CH1"), 0);
    orca.advance(60000);
    orca.send({"OUTPUT CH1,ON"});
    EXPECT_EQ(orca.query("SYSTEM:STATUS?"), "50");
    EXPECT_NEAR(orca.number("MEASURE:VOLTAGE? CH1"), 8, tolerance(8));

    orca.advance(9000);
    EXPECT_EQ(orca.query("SYSTEM:STATUS?"), "00");
    EXPECT_EQ(orca.number("MEASURE:VOLTAGE? CH1"), 0);
    EXPECT_EQ(orca.next_error(), "0,\"No error\"");
}

TEST(kvr_sim_lists, lynx_timer_leaves_out_empty_steps_and_stops_on_command)
{
    list_fixture_t lynx("Lynx-A");
    ASSERT_TRUE(lynx.ready());
    lynx.send({"TIMER:SET CH1,1,2,1,10", "TIMER:SET CH1,3,6,1,10", "VOLTAGE 4", "OUTPUT CH1,ON"});
    EXPECT_NEAR(lynx.number("MEASURE:VOLTAGE?"), 4, tolerance(4));
    lynx.send({"TIMER CH1,ON"});
    EXPECT_NEAR(lynx.number("MEASURE:VOLTAGE?"), 2, tolerance(2));
    lynx.advance(11000);
    EXPECT_NEAR(lynx.number("MEASURE:VOLTAGE?"), 6, tolerance(6));
    EXPECT_EQ(lynx.query("SYSTEM:STATUS?"), "50");
    // Stopped, the channel goes back to its own set values.
    lynx.send({"TIMER CH1,OFF"});
    EXPECT_EQ(lynx.query("SYSTEM:STATUS?"), "10");
    EXPECT_NEAR(lynx.number("MEASURE:VOLTAGE?"), 4, tolerance(4));
}

TEST(kvr_sim_lists, raven_list_follows_widths_and_delays_through_its_cycles)
{
    list_fixture_t raven("Raven-A");
    ASSERT_TRUE(raven.ready());
    // Step 1: 10 V for 6 s plus 4 s delay; step 2: 20 V for 10 s; two cycles.
    raven.send(
        {"LIST:STEP CH1,2", "LIST:VOLTAGE CH1,1,10", "LIST:CURRENT CH1,1,5", "LIST:WIDTH CH1,1,6", "LIST:DELAY CH1,1,4",
            "LIST:SLOPE:MODE CH1,1,FAST", "LIST:VOLTAGE CH1,2,20", "LIST:CURRENT CH1,2,5", "LIST:WIDTH CH1,2,10",
            "LIST:DELAY CH1,2,0", "LIST:SLOPE:MODE CH1,2,FAST", "LIST:CYCLES CH1,2", "SOURCE:VOLTAGE CH1,1"});
    raven.send({"LIST:STATE ON", "OUTPUT:CHANNEL:STATE CH1,ON"});
    EXPECT_EQ(raven.query("LIST:STATE?"), "1");
    EXPECT_EQ(raven.query("OUTPUT:CHANNEL:STATE? CH1"), "1");
    const struct {
        int advance_ms;
        double volts;
    } timeline[] = {
        {0, 10}, // t = 0
        {8000, 10}, // 8 s: in step 1's delay
        {4000, 20}, // 12 s
        {10000, 10}, // 22 s: second cycle
        {10000, 20}, // 32 s
    };
    for (const auto& point : timeline) {
        raven.advance(point.advance_ms);
        EXPECT_NEAR(raven.number("MEASURE:VOLTAGE? CH1"), point.volts, tolerance(point.volts)) << point.advance_ms;
        EXPECT_NEAR(raven.number("MEASURE:CURRENT? CH1"), point.volts / 10, tolerance(point.volts / 10));
    }
    raven.advance(10000); // 42 s: both cycles done
    EXPECT_EQ(raven.query("OUTPUT:CHANNEL:STATE? CH1"), "0");
    EXPECT_EQ(raven.query("LIST:STATE?"), "1");
    EXPECT_EQ(raven.number("MEASURE:VOLTAGE? CH1"), 0);
    EXPECT_EQ(raven.next_error(), "0,\"No error\"");
}

TEST(kvr_sim_lists, raven_list_without_end_pauses_resumes_and_stops)
{
    list_fixture_t raven("Raven-D");
    ASSERT_TRUE(raven.ready());
    raven.send({"LIST:STEP CH2,2", "LIST:VOLTAGE CH2,1,10", "LIST:CURRENT CH2,1,5", "LIST:WIDTH CH2,1,10",
        "LIST:VOLTAGE CH2,2,20", "LIST:CURRENT CH2,2,5", "LIST:WIDTH CH2,2,10", "LIST:CYCLES CH2,INF"});
    raven.send({"LIST:STATE ON", "OUTPUT:CHANNEL:STATE CH2,ON"});
    // 105 s is five whole cycles and half a step into the next.
    raven.advance(105000);
    EXPECT_NEAR(raven.number("MEASURE:VOLTAGE? CH2"), 10, tolerance(10));
    EXPECT_EQ(raven.query("OUTPUT:CHANNEL:STATE? CH2"), "1");
    EXPECT_EQ(raven.number("MEASURE:VOLTAGE? CH1"), 0);

    raven.send({"LIST:WAIT:STATE ON"});
    raven.advance(60000);
    EXPECT_NEAR(raven.number("MEASURE:VOLTAGE? CH2"), 10, tolerance(10));
    raven.send({"LIST:WAIT:STATE OFF"});
    raven.advance(10000);
    EXPECT_NEAR(raven.number("MEASURE:VOLTAGE? CH2"), 20, tolerance(20));

    // Stopped as the driver stops it: list state on, output off.
    raven.send({"LIST:STATE ON", "OUTPUT:CHANNEL:STATE CH2,OFF"});
    EXPECT_EQ(raven.query("OUTPUT:CHANNEL:STATE? CH2"), "0");
    EXPECT_EQ(raven.number("MEASURE:VOLTAGE? CH2"), 0);
}

TEST(kvr_sim_lists, raven_list_enable_keeps_a_channel_on_its_set_values)
{
    list_fixture_t raven("Raven-J");
    ASSERT_TRUE(raven.ready());
    raven.send({"LIST:STEP CH1,1", "LIST:VOLTAGE CH1,1,30", "LIST:CURRENT CH1,1,5", "LIST:WIDTH CH1,1,100",
        "LIST:STEP CH2,1", "LIST:VOLTAGE CH2,1,30", "LIST:CURRENT CH2,1,5", "LIST:WIDTH CH2,1,100",
        "SOURCE:VOLTAGE CH2,7", "LIST:OUTPUT:ENABLE CH2,OFF"});
    raven.send({"LIST:STATE ON", "SOURCE:OUTPUT:ALL ON"});
    EXPECT_NEAR(raven.number("MEASURE:VOLTAGE? CH1"), 30, tolerance(30));
    EXPECT_NEAR(raven.number("MEASURE:VOLTAGE? CH2"), 7, tolerance(7));
}

TEST(kvr_sim_lists, slopes_limit_the_rate_of_change_into_a_step)
{
    list_fixture_t raven("Raven-A");
    ASSERT_TRUE(raven.ready());
    // Rising at 0.5 V/s to 20 V over 100 s, then falling at 1 V/s to 4 V.
    raven.send({"LIST:STEP CH1,2", "LIST:VOLTAGE CH1,1,20", "LIST:CURRENT CH1,1,10", "LIST:WIDTH CH1,1,100",
        "LIST:SLOPE:MODE CH1,1,SLOPE", "LIST:VOLTAGE:RISE:SLOPE CH1,1,0.5", "LIST:VOLTAGE CH1,2,4",
        "LIST:CURRENT CH1,2,10", "LIST:WIDTH CH1,2,100", "LIST:SLOPE:MODE CH1,2,SLOPE",
        "LIST:VOLTAGE:FALL:SLOPE CH1,2,1"});
    raven.send({"LIST:STATE ON", "OUTPUT:CHANNEL:STATE CH1,ON"});
    const struct {
        int advance_ms;
        double volts;
    } timeline[] = {
        {10000, 5}, // 10 s at 0.5 V/s
        {20000, 15}, // 30 s
        {20000, 20}, // 50 s: reached, held
        {55000, 15}, // 105 s: 5 s into the fall at 1 V/s
        {20000, 4}, // 125 s: reached
    };
    for (const auto& point : timeline) {
        raven.advance(point.advance_ms);
        EXPECT_NEAR(raven.number("MEASURE:VOLTAGE? CH1"), point.volts, 0.3) << point.advance_ms;
    }
    // Slopes are clamped into the model's range too: 0.01 V/s is below Raven-A's 0.1.
    list_fixture_t slow("Raven-A");
    ASSERT_TRUE(slow.ready());
    slow.send({"LIST:STEP CH1,1", "LIST:VOLTAGE CH1,1,40", "LIST:CURRENT CH1,1,10", "LIST:WIDTH CH1,1,1000",
        "LIST:SLOPE:MODE CH1,1,SLOPE", "LIST:VOLTAGE:RISE:SLOPE CH1,1,0.01", "LIST:STATE ON",
        "OUTPUT:CHANNEL:STATE CH1,ON"});
    slow.advance(100000);
    EXPECT_NEAR(slow.number("MEASURE:VOLTAGE? CH1"), 10, 0.3);
}

TEST(kvr_sim_lists, puma_list_cycles_continuous_pause_and_coupled_channels)
{
    list_fixture_t puma("Puma-C");
    ASSERT_TRUE(puma.ready());
    puma.send({"LIST:CLEAR CH2", "LIST:SET CH2,1,5,1,10", "LIST:SET CH2,2,7,1,10", "LIST:CONTINUOUS CH2,OFF",
        "LIST:CYCLES CH2,1"});
    puma.send({"LIST:RUN CH2,ON"});
    EXPECT_EQ(puma.query("LIST:RUN? CH2"), "1");
    EXPECT_EQ(puma.query("SOURCE:OUTPUT? CH2"), "1");
    EXPECT_NEAR(puma.number("MEASURE:VOLTAGE? CH2"), 5, tolerance(5));
    puma.advance(12000);
    EXPECT_NEAR(puma.number("MEASURE:VOLTAGE? CH2"), 7, tolerance(7));
    puma.advance(10000);
    EXPECT_EQ(puma.query("LIST:RUN? CH2"), "0");
    EXPECT_EQ(puma.query("SOURCE:OUTPUT? CH2"), "0");

    // Coupled, CH2 and CH3 start, pause and stop together; continuous runs on.
    puma.send({"LIST:CLEAR CH3", "LIST:SET CH3,1,9,2,10", "LIST:SET CH3,2,11,2,10", "LIST:CONTINUOUS CH3,ON",
        "LIST:CONTINUOUS CH2,ON", "LIST:COUP CH2,ON", "LIST:COUP CH3,ON"});
    puma.send({"LIST:RUN CH2,ON"});
    EXPECT_EQ(puma.query("LIST:RUN? CH3"), "1");
    EXPECT_EQ(puma.query("LIST:RUN? CH1"), "0");
    puma.advance(1005000);
    EXPECT_EQ(puma.query("LIST:RUN? CH2"), "1");
    EXPECT_NEAR(puma.number("MEASURE:VOLTAGE? CH3"), 9, tolerance(9));
    puma.send({"LIST:WAIT CH3,ON"});
    puma.advance(10000);
    EXPECT_NEAR(puma.number("MEASURE:VOLTAGE? CH2"), 5, tolerance(5));
    EXPECT_NEAR(puma.number("MEASURE:VOLTAGE? CH3"), 9, tolerance(9));
    puma.send({"LIST:WAIT CH2,OFF"});
    puma.advance(10000);
    EXPECT_NEAR(puma.number("MEASURE:VOLTAGE? CH3"), 11, tolerance(11));
    puma.send({"LIST:RUN CH3,OFF"});
    EXPECT_EQ(puma.query("LIST:RUN? CH2"), "0");
    EXPECT_EQ(puma.query("LIST:RUN? CH3"), "0");
    EXPECT_EQ(puma.next_error(), "0,\"No error\"");
}

TEST(kvr_sim_lists, wren_list_runs_with_its_state_and_output_and_ends_both)
{
    list_fixture_t wren("Wren-A");
    ASSERT_TRUE(wren.ready());
    wren.send({"SOURCE:LIST:STEP 3", "SOURCE:LIST:VOLTAGE 1,10", "SOURCE:LIST:CURRENT 1,5", "SOURCE:LIST:WIDTH 1,10",
        "SOURCE:LIST:DELAY 1,0", "SOURCE:LIST:SLOPE:MODE 1,FAST", "SOURCE:LIST:VOLTAGE 2,30", "SOURCE:LIST:CURRENT 2,5",
        "SOURCE:LIST:WIDTH 2,10", "SOURCE:LIST:VOLTAGE 3,50", "SOURCE:LIST:CURRENT 3,5", "SOURCE:LIST:WIDTH 3,10",
        "SOURCE:LIST:CYCLES 2"});
    wren.send({"SOURCE:LIST:STATE ON", "SOURCE:OUTPUT ON"});
    EXPECT_EQ(wren.query("SOURCE:LIST:STATE?"), "1");
    EXPECT_NEAR(wren.number("MEASURE:VOLTAGE?"), 10, tolerance(10));
    wren.advance(15000);
    EXPECT_NEAR(wren.number("MEASURE:VOLTAGE?"), 30, tolerance(30));
    // 50 V into 10 ohms wants 5 A, just within the step's limit.
    wren.advance(10000);
    EXPECT_NEAR(wren.number("MEASURE:CURRENT?"), 5, tolerance(5));
    wren.send({"SOURCE:LIST:WAIT:STATE ON"});
    wren.advance(100000);
    EXPECT_EQ(wren.query("SOURCE:LIST:STATE?"), "1");
    wren.send({"SOURCE:LIST:WAIT:STATE OFF"});
    wren.advance(10000); // 35 s: second cycle, step 1
    EXPECT_NEAR(wren.number("MEASURE:VOLTAGE?"), 10, tolerance(10));
    wren.advance(30000);
    EXPECT_EQ(wren.query("SOURCE:LIST:STATE?"), "0");
    EXPECT_EQ(wren.query("SOURCE:OUTPUT?"), "0");
    EXPECT_EQ(wren.next_error(), "0,\"No error\"");
}
