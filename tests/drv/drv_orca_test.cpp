/*
 * Checks the Orca driver family against a simulated instrument. Each table row pairs a driver call
 * with the return code it must give and the exact program messages the simulator must log, and
 * expect_texts runs each row on a freshly emptied log. Orca-B and Orca-A share the common rows.
 * Only Orca-B accepts timer operations; Orca-A refuses them with 1 and sends nothing. Further
 * tests check Orca-A's wait before a reading, the status word read back after writes, and that a
 * timer call on a third channel ends the program.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "drv_sim_fixture.h"

namespace {

using steady = std::chrono::steady_clock;

// A result of 0 means the call went through. A result of 1 with no messages means the driver
// refused it without touching the instrument. get_sense is the exception: it returns 0 yet sends
// nothing. Numbers keep six significant digits, so 1.234567 goes out as 1.23457. set_all_output
// sends one OUTPUT line per channel, CH1 first. measure queries voltage and then current, with no
// power query. get_output and get_work_mode both read SYSTEM:STATUS?.
const std::vector<drv_text_row_t> orca_common_rows = {
    {"set_output", [](drv_if_t& d) { return d.set_output(PLIB_CH_1, PLIB_SWITCH_ON); }, 0, {"OUTPUT CH1,ON\n"}},
    {"set_output off", [](drv_if_t& d) { return d.set_output(PLIB_CH_2, PLIB_SWITCH_OFF); }, 0, {"OUTPUT CH2,OFF\n"}},
    {"set_all_output", [](drv_if_t& d) { return d.set_all_output(PLIB_SWITCH_ON); }, 0,
     {"OUTPUT CH1,ON\n", "OUTPUT CH2,ON\n"}},
    {"get_output", [](drv_if_t& d) { plib_switch_t sw; return d.get_output(PLIB_CH_1, sw); }, 0, {"SYSTEM:STATUS?\n"}},
    {"set_voltage", [](drv_if_t& d) { return d.set_voltage(PLIB_CH_1, 12.5); }, 0, {"CH1:VOLTAGE 12.5\n"}},
    {"set_current", [](drv_if_t& d) { return d.set_current(PLIB_CH_2, 1.234567); }, 0, {"CH2:CURRENT 1.23457\n"}},
    {"get_voltage", [](drv_if_t& d) { double v; return d.get_voltage(PLIB_CH_1, v); }, 0, {"CH1:VOLTAGE?\n"}},
    {"get_current", [](drv_if_t& d) { double a; return d.get_current(PLIB_CH_2, a); }, 0, {"CH2:CURRENT?\n"}},
    {"measure", [](drv_if_t& d) { double v, a, p; return d.measure(PLIB_CH_1, v, a, p); }, 0,
     {"MEASURE:VOLTAGE? CH1\n", "MEASURE:CURRENT? CH1\n"}},
    {"set_work_mode", [](drv_if_t& d) { return d.set_work_mode(PLIB_WORK_MODE_PARALLEL); }, 0, {"OUTPUT:TRACK 2\n"}},
    {"get_work_mode", [](drv_if_t& d) { plib_work_mode_t m; return d.get_work_mode(m); }, 0, {"SYSTEM:STATUS?\n"}},
    {"get_sense", [](drv_if_t& d) { plib_sense_mode_t s; return d.get_sense(PLIB_CH_1, s); }, 0, {}},
    {"set_sense", [](drv_if_t& d) { return d.set_sense(PLIB_CH_1, PLIB_SENSE_MODE_4W); }, 1, {}},
    {"set_priority_mode", [](drv_if_t& d) { return d.set_priority_mode(PLIB_CH_1, PLIB_PRIORITY_CC); }, 1, {}},
    {"get_priority_mode", [](drv_if_t& d) { plib_priority_t p; return d.get_priority_mode(PLIB_CH_1, p); }, 1, {}},
    {"set_output_enable", [](drv_if_t& d) { return d.set_output_enable(PLIB_CH_1, PLIB_SWITCH_ON); }, 1, {}},
    {"set_list_enable", [](drv_if_t& d) { return d.set_list_enable(PLIB_CH_1, PLIB_SWITCH_ON); }, 1, {}},
    {"set_list_coupling", [](drv_if_t& d) { return d.set_list_coupling(PLIB_CH_1, PLIB_SWITCH_ON); }, 1, {}},
    {"set_list_cycles", [](drv_if_t& d) { return d.set_list_cycles(PLIB_CH_1, 3); }, 1, {}},
};

// All rows run in order on one fixture, so the instrument state left by one row is what the next
// row finds. set_list_steps clears every step above the requested count by writing zeros to it,
// from step 5 downward: 2 clears steps 5, 4 and 3, 4 clears step 5 only, and 5 sends nothing.
// Steps 0 and 6 fall outside 1 to 5 and are refused. control_list takes 0 to run, 1 to pause and 2
// to stop; 3 is refused. Run reads the status word before it switches the timer on.
const std::vector<drv_text_row_t> orca_b_timer_rows = {
    {"set_list_run", [](drv_if_t& d) { return d.set_list_run(PLIB_CH_1, PLIB_SWITCH_ON); }, 0, {"TIMER CH1,ON\n"}},
    {"get_list_run", [](drv_if_t& d) { plib_switch_t sw; return d.get_list_run(PLIB_CH_2, sw); }, 0,
     {"SYSTEM:STATUS?\n"}},
    {"set_list", [](drv_if_t& d) { return d.set_list(PLIB_CH_2, make_step(3, 5, 1, 10)); }, 0,
     {"TIMER:SET CH2,3,5,1,10\n"}},
    {"set_list step 6", [](drv_if_t& d) { return d.set_list(PLIB_CH_1, make_step(6, 5, 1, 10)); }, 1, {}},
    {"set_list step 0", [](drv_if_t& d) { return d.set_list(PLIB_CH_1, make_step(0, 5, 1, 10)); }, 1, {}},
    {"set_list_steps 2", [](drv_if_t& d) { return d.set_list_steps(PLIB_CH_1, 2); }, 0,
     {"TIMER:SET CH1,5,0,0,0\n", "TIMER:SET CH1,4,0,0,0\n", "TIMER:SET CH1,3,0,0,0\n"}},
    {"set_list_steps 4", [](drv_if_t& d) { return d.set_list_steps(PLIB_CH_1, 4); }, 0, {"TIMER:SET CH1,5,0,0,0\n"}},
    {"set_list_steps 5", [](drv_if_t& d) { return d.set_list_steps(PLIB_CH_1, 5); }, 0, {}},
    {"control_list stop", [](drv_if_t& d) { return d.control_list(PLIB_CH_1, 2); }, 0, {"TIMER CH1,OFF\n"}},
    {"long first step", [](drv_if_t& d) { return d.set_list(PLIB_CH_1, make_step(1, 5, 1, 100)); }, 0,
     {"TIMER:SET CH1,1,5,1,100\n"}},
    {"control_list run", [](drv_if_t& d) { return d.control_list(PLIB_CH_1, 0); }, 0,
     {"SYSTEM:STATUS?\n", "TIMER CH1,ON\n"}},
    {"control_list pause", [](drv_if_t& d) { return d.control_list(PLIB_CH_1, 1); }, 0, {"OUTPUT CH1,OFF\n"}},
    // Paused: the timer still runs, so resuming only switches the output on again.
    {"control_list resume", [](drv_if_t& d) { return d.control_list(PLIB_CH_1, 0); }, 0,
     {"SYSTEM:STATUS?\n", "OUTPUT CH1,ON\n"}},
    {"control_list unknown", [](drv_if_t& d) { return d.control_list(PLIB_CH_1, 3); }, 1, {}},
};

// Orca-A answers every timer operation with 1 and sends no message.
const std::vector<drv_text_row_t> orca_a_timer_rows = {
    {"set_list_run", [](drv_if_t& d) { return d.set_list_run(PLIB_CH_1, PLIB_SWITCH_ON); }, 1, {}},
    {"get_list_run", [](drv_if_t& d) { plib_switch_t sw; return d.get_list_run(PLIB_CH_1, sw); }, 1, {}},
    {"set_list", [](drv_if_t& d) { return d.set_list(PLIB_CH_1, make_step(1, 5, 1, 10)); }, 1, {}},
    {"set_list_steps", [](drv_if_t& d) { return d.set_list_steps(PLIB_CH_1, 2); }, 1, {}},
    {"control_list", [](drv_if_t& d) { return d.control_list(PLIB_CH_1, 0); }, 1, {}},
};

TEST(drv_orca, orca_b_sends_its_command_set)
{
    // ready() is false when the simulator did not start, and then the driver was never opened.
    drv_sim_fixture_t fixture("Orca-B");
    ASSERT_TRUE(fixture.ready());
    expect_texts(fixture, orca_common_rows);
    expect_texts(fixture, orca_b_timer_rows);
}

TEST(drv_orca, orca_a_has_the_same_commands_but_no_timer)
{
    drv_sim_fixture_t fixture("Orca-A");
    ASSERT_TRUE(fixture.ready());
    expect_texts(fixture, orca_common_rows);
    expect_texts(fixture, orca_a_timer_rows);
}

// Only a lower bound on the time is checked, so a slow host cannot fail this test, but a driver
// that skips its wait before the readings does.
TEST(drv_orca, orca_a_waits_its_command_interval_before_each_reading)
{
    drv_sim_fixture_t fixture("Orca-A");
    ASSERT_TRUE(fixture.ready());
    double volts = -1;
    double amperes = -1;
    double watts = -1;
    const auto start = steady::now();
    EXPECT_EQ(fixture.drv().measure(PLIB_CH_1, volts, amperes, watts), 0);
    EXPECT_GE(steady::now() - start, std::chrono::milliseconds(40));
}

TEST(drv_orca, status_word_reports_outputs_work_mode_and_timers)
{
    drv_sim_fixture_t fixture("Orca-B");
    ASSERT_TRUE(fixture.ready());
    drv_if_t& drv = fixture.drv();
    // CH1 stays off from the fixture's start, so the two reads show that each channel is decoded
    // from its own bit of the status word.
    ASSERT_EQ(drv.set_output(PLIB_CH_2, PLIB_SWITCH_ON), 0);
    plib_switch_t sw = PLIB_SWITCH_ON;
    EXPECT_EQ(drv.get_output(PLIB_CH_1, sw), 0);
    EXPECT_EQ(sw, PLIB_SWITCH_OFF);
    EXPECT_EQ(drv.get_output(PLIB_CH_2, sw), 0);
    EXPECT_EQ(sw, PLIB_SWITCH_ON);

    for (const auto mode : {PLIB_WORK_MODE_SERIES, PLIB_WORK_MODE_PARALLEL, PLIB_WORK_MODE_INDEPENDENT}) {
        ASSERT_EQ(drv.set_work_mode(mode), 0);
        // MASTER is not among the modes the loop sets, so a get_work_mode that leaves the value
        // untouched fails the comparison.
        plib_work_mode_t read_back = PLIB_WORK_MODE_MASTER;
        EXPECT_EQ(drv.get_work_mode(read_back), 0);
        EXPECT_EQ(read_back, mode);
    }

    // A step is written before the timer is run so that it has something to run. CH2's timer is
    // then read back as off, which shows the channels are decoded separately.
    ASSERT_EQ(drv.set_list(PLIB_CH_1, make_step(1, 3, 1, 100)), 0);
    ASSERT_EQ(drv.set_list_run(PLIB_CH_1, PLIB_SWITCH_ON), 0);
    EXPECT_EQ(drv.get_list_run(PLIB_CH_1, sw), 0);
    EXPECT_EQ(sw, PLIB_SWITCH_ON);
    EXPECT_EQ(drv.get_list_run(PLIB_CH_2, sw), 0);
    EXPECT_EQ(sw, PLIB_SWITCH_OFF);
}

TEST(drv_orca_death, timer_operations_on_a_third_channel_end_the_program)
{
    // The driver here is built without the simulator and never opened. The death message must name
    // the Orca-B source path and the channel condition, and the pipes are escaped because
    // EXPECT_DEATH matches a regular expression.
    EXPECT_DEATH(
        {
            remote_if_t remote;
            drv_if_t drv(&remote, "Orca-B");
            drv.set_list_run(PLIB_CH_3, PLIB_SWITCH_ON);
        },
        "drv/kvr_orca/drv_kvr_orca_b.*ch == PLIB_CH_1 \\|\\| ch == PLIB_CH_2");
}

}  // namespace
