/*
 * Checks, model by model, the exact program messages three drivers send to a simulated instrument
 * and the code each call returns. Each table row names a driver call, its expected return code and
 * the messages expected for it, and expect_texts runs one table's rows in order against a single
 * fixture, so a row can depend on state the earlier rows left in the simulator. Rows expecting 1
 * list no messages. The last two tests set a value and read it back through the driver.
 */
#include <gtest/gtest.h>

#include "drv_sim_fixture.h"

namespace {

// Lynx: get_output, get_sense and get_list_run all read SYSTEM:STATUS?, and get_work_mode returns
// 0 without sending anything although set_work_mode is refused with 1. Step 2 goes out as
// "CH1,2,5,1,10", the step number followed by make_step's other three values in order, while step
// 6 is refused. set_list_steps(3) writes zeroed entries for steps 5 and then 4, highest first.
// control_list 1 switches the output off, 2 switches the timer off, and 0 reads the status before
// switching the output back on.
const std::vector<drv_text_row_t> lynx_rows = {
    // One channel: whatever channel the caller names, the command addresses CH1.
    {"set_output", [](drv_if_t& d) { return d.set_output(PLIB_CH_2, PLIB_SWITCH_ON); }, 0, {"OUTPUT CH1,ON\n"}},
    {"set_all_output", [](drv_if_t& d) { return d.set_all_output(PLIB_SWITCH_OFF); }, 0, {"OUTPUT CH1,OFF\n"}},
    {"get_output", [](drv_if_t& d) { plib_switch_t sw; return d.get_output(PLIB_CH_1, sw); }, 0, {"SYSTEM:STATUS?\n"}},
    {"set_voltage", [](drv_if_t& d) { return d.set_voltage(PLIB_CH_1, 5); }, 0, {"VOLTAGE 5\n"}},
    {"set_current", [](drv_if_t& d) { return d.set_current(PLIB_CH_1, 1.5); }, 0, {"CURRENT 1.5\n"}},
    {"get_voltage", [](drv_if_t& d) { double v; return d.get_voltage(PLIB_CH_1, v); }, 0, {"VOLTAGE?\n"}},
    {"get_current", [](drv_if_t& d) { double a; return d.get_current(PLIB_CH_1, a); }, 0, {"CURRENT?\n"}},
    {"measure", [](drv_if_t& d) { double v, a, p; return d.measure(PLIB_CH_1, v, a, p); }, 0,
     {"MEASURE:VOLTAGE?\n", "MEASURE:CURRENT?\n"}},
    {"set_work_mode", [](drv_if_t& d) { return d.set_work_mode(PLIB_WORK_MODE_SERIES); }, 1, {}},
    {"get_work_mode", [](drv_if_t& d) { plib_work_mode_t m; return d.get_work_mode(m); }, 0, {}},
    {"set_sense", [](drv_if_t& d) { return d.set_sense(PLIB_CH_1, PLIB_SENSE_MODE_4W); }, 0, {"MODE:SET 4W\n"}},
    {"get_sense", [](drv_if_t& d) { plib_sense_mode_t s; return d.get_sense(PLIB_CH_1, s); }, 0,
     {"SYSTEM:STATUS?\n"}},
    {"set_priority_mode", [](drv_if_t& d) { return d.set_priority_mode(PLIB_CH_1, PLIB_PRIORITY_CC); }, 1, {}},
    {"get_priority_mode", [](drv_if_t& d) { plib_priority_t p; return d.get_priority_mode(PLIB_CH_1, p); }, 1, {}},
    {"set_output_enable", [](drv_if_t& d) { return d.set_output_enable(PLIB_CH_1, PLIB_SWITCH_ON); }, 1, {}},
    {"set_list_enable", [](drv_if_t& d) { return d.set_list_enable(PLIB_CH_1, PLIB_SWITCH_ON); }, 1, {}},
    {"set_list_coupling", [](drv_if_t& d) { return d.set_list_coupling(PLIB_CH_1, PLIB_SWITCH_ON); }, 1, {}},
    {"set_list_cycles", [](drv_if_t& d) { return d.set_list_cycles(PLIB_CH_1, 2); }, 1, {}},
    {"set_list", [](drv_if_t& d) { return d.set_list(PLIB_CH_1, make_step(2, 5, 1, 10)); }, 0,
     {"TIMER:SET CH1,2,5,1,10\n"}},
    {"set_list step 6", [](drv_if_t& d) { return d.set_list(PLIB_CH_1, make_step(6, 5, 1, 10)); }, 1, {}},
    {"set_list_steps", [](drv_if_t& d) { return d.set_list_steps(PLIB_CH_1, 3); }, 0,
     {"TIMER:SET CH1,5,0,0,0\n", "TIMER:SET CH1,4,0,0,0\n"}},
    {"set_list_run", [](drv_if_t& d) { return d.set_list_run(PLIB_CH_1, PLIB_SWITCH_ON); }, 0, {"TIMER CH1,ON\n"}},
    {"get_list_run", [](drv_if_t& d) { plib_switch_t sw; return d.get_list_run(PLIB_CH_1, sw); }, 0,
     {"SYSTEM:STATUS?\n"}},
    {"control_list pause", [](drv_if_t& d) { return d.control_list(PLIB_CH_1, 1); }, 0, {"OUTPUT CH1,OFF\n"}},
    {"control_list resume", [](drv_if_t& d) { return d.control_list(PLIB_CH_1, 0); }, 0,
     {"SYSTEM:STATUS?\n", "OUTPUT CH1,ON\n"}},
    {"control_list stop", [](drv_if_t& d) { return d.control_list(PLIB_CH_1, 2); }, 0, {"TIMER CH1,OFF\n"}},
};

// Puma carries the named channel into each command as CHn. set_list_cycles 0 sends only
// LIST:CONTINUOUS ON, while 3 first sends CONTINUOUS OFF and then the count. set_list_steps sends
// only LIST:CLEAR for the channel, never the count 7. Steps 1 and 50 go out, step 51 is refused.
// control_list 0 always asks LIST:RUN? first, then sends LIST:RUN ON in the run row but LIST:WAIT
// OFF in the resume row after the pause, so reordering those rows changes what the same call
// sends.
const std::vector<drv_text_row_t> puma_rows = {
    {"set_all_output", [](drv_if_t& d) { return d.set_all_output(PLIB_SWITCH_ON); }, 0, {"SOURCE:OUTPUT:ALL ON\n"}},
    {"set_output", [](drv_if_t& d) { return d.set_output(PLIB_CH_3, PLIB_SWITCH_ON); }, 0,
     {"SOURCE:OUTPUT CH3,ON\n"}},
    {"get_output", [](drv_if_t& d) { plib_switch_t sw; return d.get_output(PLIB_CH_3, sw); }, 0,
     {"SOURCE:OUTPUT? CH3\n"}},
    {"set_voltage", [](drv_if_t& d) { return d.set_voltage(PLIB_CH_4, 3.3); }, 0, {"SOURCE:VOLTAGE CH4,3.3\n"}},
    {"set_current", [](drv_if_t& d) { return d.set_current(PLIB_CH_1, 0.5); }, 0, {"SOURCE:CURRENT CH1,0.5\n"}},
    {"get_voltage", [](drv_if_t& d) { double v; return d.get_voltage(PLIB_CH_2, v); }, 0, {"SOURCE:VOLTAGE? CH2\n"}},
    {"get_current", [](drv_if_t& d) { double a; return d.get_current(PLIB_CH_4, a); }, 0, {"SOURCE:CURRENT? CH4\n"}},
    {"measure", [](drv_if_t& d) { double v, a, p; return d.measure(PLIB_CH_2, v, a, p); }, 0,
     {"MEASURE:VOLTAGE? CH2\n", "MEASURE:CURRENT? CH2\n"}},
    // Set as a token, read back as a number.
    {"set_work_mode", [](drv_if_t& d) { return d.set_work_mode(PLIB_WORK_MODE_SERIES); }, 0,
     {"OUTPUT:TRACK SERIES\n"}},
    {"get_work_mode", [](drv_if_t& d) { plib_work_mode_t m; return d.get_work_mode(m); }, 0, {"OUTPUT:TRACK?\n"}},
    {"set_sense", [](drv_if_t& d) { return d.set_sense(PLIB_CH_2, PLIB_SENSE_MODE_4W); }, 0,
     {"SOURCE:MODE CH2,4W\n"}},
    {"get_sense", [](drv_if_t& d) { plib_sense_mode_t s; return d.get_sense(PLIB_CH_2, s); }, 0,
     {"SOURCE:MODE? CH2\n"}},
    {"set_priority_mode", [](drv_if_t& d) { return d.set_priority_mode(PLIB_CH_1, PLIB_PRIORITY_CC); }, 1, {}},
    {"get_priority_mode", [](drv_if_t& d) { plib_priority_t p; return d.get_priority_mode(PLIB_CH_1, p); }, 1, {}},
    {"set_output_enable", [](drv_if_t& d) { return d.set_output_enable(PLIB_CH_1, PLIB_SWITCH_ON); }, 1, {}},
    {"set_list_enable", [](drv_if_t& d) { return d.set_list_enable(PLIB_CH_1, PLIB_SWITCH_ON); }, 1, {}},
    {"set_list_coupling", [](drv_if_t& d) { return d.set_list_coupling(PLIB_CH_1, PLIB_SWITCH_ON); }, 0,
     {"LIST:COUP CH1,ON\n"}},
    {"set_list_cycles endless", [](drv_if_t& d) { return d.set_list_cycles(PLIB_CH_1, 0); }, 0,
     {"LIST:CONTINUOUS CH1,ON\n"}},
    {"set_list_cycles", [](drv_if_t& d) { return d.set_list_cycles(PLIB_CH_1, 3); }, 0,
     {"LIST:CONTINUOUS CH1,OFF\n", "LIST:CYCLES CH1,3\n"}},
    {"set_list_steps", [](drv_if_t& d) { return d.set_list_steps(PLIB_CH_2, 7); }, 0, {"LIST:CLEAR CH2\n"}},
    {"set_list", [](drv_if_t& d) { return d.set_list(PLIB_CH_1, make_step(50, 5, 1, 10)); }, 0,
     {"LIST:SET CH1,50,5,1,10\n"}},
    {"set_list step 51", [](drv_if_t& d) { return d.set_list(PLIB_CH_1, make_step(51, 5, 1, 10)); }, 1, {}},
    {"set_list step 1", [](drv_if_t& d) { return d.set_list(PLIB_CH_1, make_step(1, 2, 0.5, 100)); }, 0,
     {"LIST:SET CH1,1,2,0.5,100\n"}},
    {"control_list run", [](drv_if_t& d) { return d.control_list(PLIB_CH_1, 0); }, 0,
     {"LIST:RUN? CH1\n", "LIST:RUN CH1,ON\n"}},
    {"control_list pause", [](drv_if_t& d) { return d.control_list(PLIB_CH_1, 1); }, 0, {"LIST:WAIT CH1,ON\n"}},
    {"control_list resume", [](drv_if_t& d) { return d.control_list(PLIB_CH_1, 0); }, 0,
     {"LIST:RUN? CH1\n", "LIST:WAIT CH1,OFF\n"}},
    {"control_list stop", [](drv_if_t& d) { return d.control_list(PLIB_CH_1, 2); }, 0, {"LIST:RUN CH1,OFF\n"}},
    {"get_list_run", [](drv_if_t& d) { plib_switch_t sw; return d.get_list_run(PLIB_CH_1, sw); }, 0,
     {"LIST:RUN? CH1\n"}},
};

// Wren commands carry no channel token, so set_output and set_all_output both send SOURCE:OUTPUT,
// and 0 list cycles becomes INF. One step expands into voltage, current, width, delay and
// slope-mode messages, with delay 0 also when make_step gets only four values. In SLOPE mode the
// driver also asks SOURCE:PRIORITY?, and because the earlier priority row set CC, it sends the
// current rise slope 0.5 and then the fall slope 0.25. Starting and stopping the list also
// switches the output on and off.
const std::vector<drv_text_row_t> wren_rows = {
    {"set_all_output", [](drv_if_t& d) { return d.set_all_output(PLIB_SWITCH_ON); }, 0, {"SOURCE:OUTPUT ON\n"}},
    {"set_output", [](drv_if_t& d) { return d.set_output(PLIB_CH_1, PLIB_SWITCH_OFF); }, 0, {"SOURCE:OUTPUT OFF\n"}},
    {"get_output", [](drv_if_t& d) { plib_switch_t sw; return d.get_output(PLIB_CH_1, sw); }, 0,
     {"SOURCE:OUTPUT?\n"}},
    {"set_voltage", [](drv_if_t& d) { return d.set_voltage(PLIB_CH_1, 48); }, 0, {"SOURCE:VOLTAGE 48\n"}},
    {"set_current", [](drv_if_t& d) { return d.set_current(PLIB_CH_1, 2.5); }, 0, {"SOURCE:CURRENT 2.5\n"}},
    {"get_voltage", [](drv_if_t& d) { double v; return d.get_voltage(PLIB_CH_1, v); }, 0, {"SOURCE:VOLTAGE?\n"}},
    {"get_current", [](drv_if_t& d) { double a; return d.get_current(PLIB_CH_1, a); }, 0, {"SOURCE:CURRENT?\n"}},
    {"measure", [](drv_if_t& d) { double v, a, p; return d.measure(PLIB_CH_1, v, a, p); }, 0,
     {"MEASURE:VOLTAGE?\n", "MEASURE:CURRENT?\n"}},
    {"set_work_mode", [](drv_if_t& d) { return d.set_work_mode(PLIB_WORK_MODE_M_PAREL_1); }, 0,
     {"SYSTEM:DEVICE:ROLE M_PAREL_1\n"}},
    {"get_work_mode", [](drv_if_t& d) { plib_work_mode_t m; return d.get_work_mode(m); }, 0,
     {"SYSTEM:DEVICE:ROLE?\n"}},
    {"set_sense", [](drv_if_t& d) { return d.set_sense(PLIB_CH_1, PLIB_SENSE_MODE_4W); }, 1, {}},
    {"get_sense", [](drv_if_t& d) { plib_sense_mode_t s; return d.get_sense(PLIB_CH_1, s); }, 1, {}},
    {"set_priority_mode", [](drv_if_t& d) { return d.set_priority_mode(PLIB_CH_1, PLIB_PRIORITY_CC); }, 0,
     {"SOURCE:PRIORITY CH1,CC\n"}},
    {"get_priority_mode", [](drv_if_t& d) { plib_priority_t p; return d.get_priority_mode(PLIB_CH_1, p); }, 0,
     {"SOURCE:PRIORITY?\n"}},
    {"set_output_enable", [](drv_if_t& d) { return d.set_output_enable(PLIB_CH_1, PLIB_SWITCH_ON); }, 1, {}},
    {"set_list_enable", [](drv_if_t& d) { return d.set_list_enable(PLIB_CH_1, PLIB_SWITCH_ON); }, 1, {}},
    {"set_list_coupling", [](drv_if_t& d) { return d.set_list_coupling(PLIB_CH_1, PLIB_SWITCH_ON); }, 1, {}},
    {"set_list_cycles endless", [](drv_if_t& d) { return d.set_list_cycles(PLIB_CH_1, 0); }, 0,
     {"SOURCE:LIST:CYCLES INF\n"}},
    {"set_list_cycles", [](drv_if_t& d) { return d.set_list_cycles(PLIB_CH_1, 4); }, 0, {"SOURCE:LIST:CYCLES 4\n"}},
    {"set_list_steps", [](drv_if_t& d) { return d.set_list_steps(PLIB_CH_1, 3); }, 0, {"SOURCE:LIST:STEP 3\n"}},
    {"set_list fast", [](drv_if_t& d) { return d.set_list(PLIB_CH_1, make_step(2, 5, 1, 10)); }, 0,
     {"SOURCE:LIST:VOLTAGE 2,5\n", "SOURCE:LIST:CURRENT 2,1\n", "SOURCE:LIST:WIDTH 2,10\n", "SOURCE:LIST:DELAY 2,0\n",
      "SOURCE:LIST:SLOPE:MODE 2,FAST\n"}},
    // CC priority was set above: the current's slopes apply.
    {"set_list slope cc",
     [](drv_if_t& d) { return d.set_list(PLIB_CH_1, make_step(2, 5, 1, 10, 0, PLIB_SLOPE_MODE_SLOPE, 0.5, 0.25)); }, 0,
     {"SOURCE:LIST:VOLTAGE 2,5\n", "SOURCE:LIST:CURRENT 2,1\n", "SOURCE:LIST:WIDTH 2,10\n", "SOURCE:LIST:DELAY 2,0\n",
      "SOURCE:LIST:SLOPE:MODE 2,SLOPE\n", "SOURCE:PRIORITY?\n", "SOURCE:LIST:CURRENT:RISE:SLOPE 2,0.5\n",
      "SOURCE:LIST:CURRENT:FALL:SLOPE 2,0.25\n"}},
    {"set_list step 51", [](drv_if_t& d) { return d.set_list(PLIB_CH_1, make_step(51, 5, 1, 10)); }, 1, {}},
    {"set_list_run", [](drv_if_t& d) { return d.set_list_run(PLIB_CH_1, PLIB_SWITCH_ON); }, 0,
     {"SOURCE:LIST:STATE ON\n", "SOURCE:OUTPUT ON\n"}},
    {"get_list_run", [](drv_if_t& d) { plib_switch_t sw; return d.get_list_run(PLIB_CH_1, sw); }, 0,
     {"SOURCE:LIST:STATE?\n"}},
    {"control_list pause", [](drv_if_t& d) { return d.control_list(PLIB_CH_1, 1); }, 0,
     {"SOURCE:LIST:WAIT:STATE ON\n"}},
    {"control_list resume", [](drv_if_t& d) { return d.control_list(PLIB_CH_1, 0); }, 0,
     {"SOURCE:LIST:STATE?\n", "SOURCE:LIST:WAIT:STATE OFF\n"}},
    {"control_list stop", [](drv_if_t& d) { return d.control_list(PLIB_CH_1, 2); }, 0,
     {"SOURCE:LIST:STATE OFF\n", "SOURCE:OUTPUT OFF\n"}},
};

TEST(drv_lynx, lynx_sends_its_command_set)
{
    drv_sim_fixture_t fixture("Lynx-A");
    // Stops the test when the simulator process is not running, before any row is tried.
    ASSERT_TRUE(fixture.ready());
    // All rows share this one fixture, in table order.
    expect_texts(fixture, lynx_rows);
}

TEST(drv_puma, puma_sends_its_command_set)
{
    drv_sim_fixture_t fixture("Puma-B");
    ASSERT_TRUE(fixture.ready());
    expect_texts(fixture, puma_rows);
}

TEST(drv_wren, wren_sends_its_command_set)
{
    drv_sim_fixture_t fixture("Wren-A");
    ASSERT_TRUE(fixture.ready());
    expect_texts(fixture, wren_rows);
}

TEST(drv_lynx, sense_reads_back_from_the_status_word)
{
    drv_sim_fixture_t fixture("Lynx-B-V");
    ASSERT_TRUE(fixture.ready());
    // 4W comes first and then 2W, so the second pass has to change the state the first pass left
    // behind.
    for (const auto sense : {PLIB_SENSE_MODE_4W, PLIB_SENSE_MODE_2W}) {
        ASSERT_EQ(fixture.drv().set_sense(PLIB_CH_1, sense), 0);
        // read_back starts at the other mode, so the comparison fails if get_sense returns 0
        // without writing it.
        plib_sense_mode_t read_back = sense == PLIB_SENSE_MODE_4W ? PLIB_SENSE_MODE_2W : PLIB_SENSE_MODE_4W;
        EXPECT_EQ(fixture.drv().get_sense(PLIB_CH_1, read_back), 0);
        EXPECT_EQ(read_back, sense);
    }
}

TEST(drv_puma, work_mode_set_as_token_reads_back_as_its_number)
{
    drv_sim_fixture_t fixture("Puma-C");
    ASSERT_TRUE(fixture.ready());
    // Each pass reads back the mode just set, so the token sent by set_work_mode and the number
    // parsed by get_work_mode must name the same mode.
    for (const auto mode : {PLIB_WORK_MODE_SERIES, PLIB_WORK_MODE_PARALLEL, PLIB_WORK_MODE_INDEPENDENT}) {
        ASSERT_EQ(fixture.drv().set_work_mode(mode), 0);
        // MASTER is not among the looped modes, so a read_back left untouched fails the
        // comparison.
        plib_work_mode_t read_back = PLIB_WORK_MODE_MASTER;
        EXPECT_EQ(fixture.drv().get_work_mode(read_back), 0);
        EXPECT_EQ(read_back, mode);
    }
}

}  // namespace
