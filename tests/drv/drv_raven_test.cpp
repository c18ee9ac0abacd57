/*
 * Checks the Raven driver family against a simulated instrument: the exact messages each call
 * sends on Raven-D, a list run through start, pause, resume and stop, and roles and priorities
 * read back on Raven-E. The driver keeps a channel's plain output apart from its list run.
 * Switching a channel on also turns the list off. A channel whose output is on is read back as on
 * only when the list is not running. Slope commands in a list step depend on the channel priority,
 * which the driver queries from the instrument while writing the step.
 */
#include <gtest/gtest.h>

#include "drv_sim_fixture.h"

namespace {

// Rows share one fixture and run in order. The priority rows matter for the slope rows: CH2 was
// set to CC earlier, and CH1 is set to CV just before its slope step. "get_output off" sends only
// the state query because the channel is off. Once CH2 is on, the driver also asks for the list
// state. A cycle count of 0 goes out as INF. Steps 1 to 50 are accepted, so 51 and 0 are refused.
// A FAST step sends five commands with no slopes.
const std::vector<drv_text_row_t> raven_rows = {
    {"set_all_output", [](drv_if_t& d) { return d.set_all_output(PLIB_SWITCH_ON); }, 0, {"SOURCE:OUTPUT:ALL ON\n"}},
    {"set_all_output off", [](drv_if_t& d) { return d.set_all_output(PLIB_SWITCH_OFF); }, 0,
     {"SOURCE:OUTPUT:ALL OFF\n"}},
    {"get_output off", [](drv_if_t& d) { plib_switch_t sw; return d.get_output(PLIB_CH_1, sw); }, 0,
     {"OUTPUT:CHANNEL:STATE? CH1\n"}},
    // Switched on, the channel runs its set values rather than its list.
    {"set_output on", [](drv_if_t& d) { return d.set_output(PLIB_CH_2, PLIB_SWITCH_ON); }, 0,
     {"OUTPUT:CHANNEL:STATE CH2,ON\n", "LIST:STATE OFF\n"}},
    {"get_output on", [](drv_if_t& d) { plib_switch_t sw; return d.get_output(PLIB_CH_2, sw); }, 0,
     {"OUTPUT:CHANNEL:STATE? CH2\n", "LIST:STATE?\n"}},
    {"set_output off", [](drv_if_t& d) { return d.set_output(PLIB_CH_2, PLIB_SWITCH_OFF); }, 0,
     {"OUTPUT:CHANNEL:STATE CH2,OFF\n"}},
    {"set_voltage", [](drv_if_t& d) { return d.set_voltage(PLIB_CH_1, 12); }, 0, {"SOURCE:VOLTAGE CH1,12\n"}},
    {"set_current", [](drv_if_t& d) { return d.set_current(PLIB_CH_2, 0.05); }, 0, {"SOURCE:CURRENT CH2,0.05\n"}},
    {"get_voltage", [](drv_if_t& d) { double v; return d.get_voltage(PLIB_CH_2, v); }, 0, {"SOURCE:VOLTAGE? CH2\n"}},
    {"get_current", [](drv_if_t& d) { double a; return d.get_current(PLIB_CH_1, a); }, 0, {"SOURCE:CURRENT? CH1\n"}},
    {"measure", [](drv_if_t& d) { double v, a, p; return d.measure(PLIB_CH_2, v, a, p); }, 0,
     {"MEASURE:VOLTAGE? CH2\n", "MEASURE:CURRENT? CH2\n"}},
    {"set_work_mode", [](drv_if_t& d) { return d.set_work_mode(PLIB_WORK_MODE_MASTER); }, 0,
     {"SYSTEM:DEVICE:ROLE CH1,MASTER\n"}},
    {"get_work_mode", [](drv_if_t& d) { plib_work_mode_t m; return d.get_work_mode(m); }, 0,
     {"SYSTEM:DEVICE:ROLE? CH1\n"}},
    {"set_priority_mode", [](drv_if_t& d) { return d.set_priority_mode(PLIB_CH_2, PLIB_PRIORITY_CC); }, 0,
     {"SOURCE:PRIORITY CH2,CC\n"}},
    {"get_priority_mode", [](drv_if_t& d) { plib_priority_t p; return d.get_priority_mode(PLIB_CH_2, p); }, 0,
     {"SOURCE:PRIORITYQ? CH2\n"}},
    {"set_output_enable", [](drv_if_t& d) { return d.set_output_enable(PLIB_CH_1, PLIB_SWITCH_ON); }, 0,
     {"OUTPUT:SET:ON:STATE CH1,ON\n"}},
    {"set_list_enable", [](drv_if_t& d) { return d.set_list_enable(PLIB_CH_2, PLIB_SWITCH_OFF); }, 0,
     {"LIST:OUTPUT:ENABLE CH2,OFF\n"}},
    {"set_list_cycles endless", [](drv_if_t& d) { return d.set_list_cycles(PLIB_CH_1, 0); }, 0,
     {"LIST:CYCLES CH1,INF\n"}},
    {"set_list_cycles", [](drv_if_t& d) { return d.set_list_cycles(PLIB_CH_1, 5); }, 0, {"LIST:CYCLES CH1,5\n"}},
    {"set_list_steps", [](drv_if_t& d) { return d.set_list_steps(PLIB_CH_2, 12); }, 0, {"LIST:STEP CH2,12\n"}},
    {"set_list fast", [](drv_if_t& d) { return d.set_list(PLIB_CH_1, make_step(50, 5, 1, 2.5, 0.5)); }, 0,
     {"LIST:VOLTAGE CH1,50,5\n", "LIST:CURRENT CH1,50,1\n", "LIST:WIDTH CH1,50,2.5\n", "LIST:DELAY CH1,50,0.5\n",
      "LIST:SLOPE:MODE CH1,50,FAST\n"}},
    {"set_list step 51", [](drv_if_t& d) { return d.set_list(PLIB_CH_1, make_step(51, 5, 1, 2)); }, 1, {}},
    {"set_list step 0", [](drv_if_t& d) { return d.set_list(PLIB_CH_1, make_step(0, 5, 1, 2)); }, 1, {}},
    {"priority CV", [](drv_if_t& d) { return d.set_priority_mode(PLIB_CH_1, PLIB_PRIORITY_CV); }, 0,
     {"SOURCE:PRIORITY CH1,CV\n"}},
    // With slopes, those of the regulated quantity: the voltage under CV priority.
    {"set_list slope cv",
     [](drv_if_t& d) { return d.set_list(PLIB_CH_1, make_step(2, 5, 1, 3, 0, PLIB_SLOPE_MODE_SLOPE, 1.5, 0.5)); }, 0,
     {"LIST:VOLTAGE CH1,2,5\n", "LIST:CURRENT CH1,2,1\n", "LIST:WIDTH CH1,2,3\n", "LIST:DELAY CH1,2,0\n",
      "LIST:SLOPE:MODE CH1,2,SLOPE\n", "SOURCE:PRIORITYQ? CH1\n", "LIST:VOLTAGE:RISE:SLOPE CH1,2,1.5\n",
      "LIST:VOLTAGE:FALL:SLOPE CH1,2,0.5\n"}},
    {"set_list slope cc",
     [](drv_if_t& d) { return d.set_list(PLIB_CH_2, make_step(1, 5, 1, 3, 0, PLIB_SLOPE_MODE_SLOPE, 2, 4)); }, 0,
     {"LIST:VOLTAGE CH2,1,5\n", "LIST:CURRENT CH2,1,1\n", "LIST:WIDTH CH2,1,3\n", "LIST:DELAY CH2,1,0\n",
      "LIST:SLOPE:MODE CH2,1,SLOPE\n", "SOURCE:PRIORITYQ? CH2\n", "LIST:CURRENT:RISE:SLOPE CH2,1,2\n",
      "LIST:CURRENT:FALL:SLOPE CH2,1,4\n"}},
    {"set_sense", [](drv_if_t& d) { return d.set_sense(PLIB_CH_1, PLIB_SENSE_MODE_4W); }, 1, {}},
    {"get_sense", [](drv_if_t& d) { plib_sense_mode_t s; return d.get_sense(PLIB_CH_1, s); }, 1, {}},
    {"set_list_coupling", [](drv_if_t& d) { return d.set_list_coupling(PLIB_CH_1, PLIB_SWITCH_ON); }, 1, {}},
    {"control_list unknown", [](drv_if_t& d) { return d.control_list(PLIB_CH_1, 5); }, 1, {}},
};

TEST(drv_raven, raven_sends_its_command_set)
{
    // All rows go through a single expect_texts call on one fixture.
    drv_sim_fixture_t fixture("Raven-D");
    ASSERT_TRUE(fixture.ready());
    expect_texts(fixture, raven_rows);
}

TEST(drv_raven, a_list_is_started_paused_resumed_and_stopped)
{
    drv_sim_fixture_t fixture("Raven-D");
    ASSERT_TRUE(fixture.ready());
    drv_if_t& drv = fixture.drv();
    // A one-step list is set up first so that run has a list to start.
    ASSERT_EQ(drv.set_list_steps(PLIB_CH_1, 1), 0);
    ASSERT_EQ(drv.set_list(PLIB_CH_1, make_step(1, 5, 1, 100)), 0);

    expect_texts(fixture, {
                              {"run", [](drv_if_t& d) { return d.control_list(PLIB_CH_1, 0); }, 0,
                               {"LIST:STATE?\n", "LIST:STATE ON\n", "OUTPUT:CHANNEL:STATE CH1,ON\n"}},
                          });
    // The output is on for the list: reported as the list running, not as on.
    plib_switch_t sw = PLIB_SWITCH_ON;
    // While the list drives the output, get_output reports off and get_list_run reports on.
    EXPECT_EQ(drv.get_output(PLIB_CH_1, sw), 0);
    EXPECT_EQ(sw, PLIB_SWITCH_OFF);
    EXPECT_EQ(drv.get_list_run(PLIB_CH_1, sw), 0);
    EXPECT_EQ(sw, PLIB_SWITCH_ON);

    // Pause sends only the wait state. Resume first queries the list and channel states and then
    // clears the wait. Stop sends LIST:STATE ON followed by switching the channel off.
    expect_texts(fixture, {
                              {"pause", [](drv_if_t& d) { return d.control_list(PLIB_CH_1, 1); }, 0,
                               {"LIST:WAIT:STATE ON\n"}},
                              {"resume", [](drv_if_t& d) { return d.control_list(PLIB_CH_1, 0); }, 0,
                               {"LIST:STATE?\n", "OUTPUT:CHANNEL:STATE? CH1\n", "LIST:WAIT:STATE OFF\n"}},
                              {"stop", [](drv_if_t& d) { return d.control_list(PLIB_CH_1, 2); }, 0,
                               {"LIST:STATE ON\n", "OUTPUT:CHANNEL:STATE CH1,OFF\n"}},
                          });
    // After the stop, the list is no longer reported as running.
    EXPECT_EQ(drv.get_list_run(PLIB_CH_1, sw), 0);
    EXPECT_EQ(sw, PLIB_SWITCH_OFF);
}

TEST(drv_raven, roles_and_priorities_read_back)
{
    drv_sim_fixture_t fixture("Raven-E");
    ASSERT_TRUE(fixture.ready());
    drv_if_t& drv = fixture.drv();
    // Each role must come back as set, including M_PAREL_2 and SLAVE. The start value MASTER is
    // outside the loop, so a read that changes nothing fails.
    for (const auto mode : {PLIB_WORK_MODE_M_PAREL_2, PLIB_WORK_MODE_SLAVE, PLIB_WORK_MODE_INDEPENDENT}) {
        ASSERT_EQ(drv.set_work_mode(mode), 0);
        plib_work_mode_t read_back = PLIB_WORK_MODE_MASTER;
        EXPECT_EQ(drv.get_work_mode(read_back), 0);
        EXPECT_EQ(read_back, mode);
    }
    // CH3 is used, so Raven-E must accept a third channel. The read-back starts at the opposite
    // priority so that an untouched value cannot pass.
    for (const auto priority : {PLIB_PRIORITY_CC, PLIB_PRIORITY_CV}) {
        ASSERT_EQ(drv.set_priority_mode(PLIB_CH_3, priority), 0);
        plib_priority_t read_back = priority == PLIB_PRIORITY_CC ? PLIB_PRIORITY_CV : PLIB_PRIORITY_CC;
        EXPECT_EQ(drv.get_priority_mode(PLIB_CH_3, read_back), 0);
        EXPECT_EQ(read_back, priority);
    }
}

}  // namespace
