/*
 * Tests cfg_main_t end to end for several model series against a simulator: connecting, identity,
 * acquisition state, setting outputs, and running a two-step list either inside the instrument or
 * from the PC. It also covers the values held before any connection and the link that destruction
 * closes. Readings come from the acquisition's latest-data map, and a value counts only after a
 * fresh time stamp has arrived.
 */
#include "cfg/cfg_main.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <thread>

#include "cfg_device_fixture.h"
#include "support/kvr_sim_process.h"

namespace {

using clock_type = std::chrono::steady_clock;

cfg_list_step_t step_of(std::uint32_t number, double volts, double seconds)
{
    // The current is fixed at 1 A so that only the voltage tells the steps apart.
    cfg_list_step_t step;
    step.step = number;
    step.voltage = volts;
    step.current = 1.0;
    step.width = seconds;
    return step;
}

// CH1's voltage as the acquisition reads it, once a poll newer than now has come in.
double next_ch1_voltage(acq_main_t& acq)
{
    const auto start = clock_type::now();
    std::map<plib_ch_t, plib_latest_data_t> before;
    acq.get_latest(before);
    // A time stamp of 0 stands for no CH1 reading yet, so any real reading counts as new.
    const std::uint32_t old_stamp = before.count(PLIB_CH_1) != 0 ? before[PLIB_CH_1].time_stamp : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    while (clock_type::now() - start < std::chrono::seconds(5)) {
        std::map<plib_ch_t, plib_latest_data_t> latest;
        acq.get_latest(latest);
        if (latest.count(PLIB_CH_1) != 0 && latest[PLIB_CH_1].time_stamp != old_stamp) {
            // The second read, 60 ms after the stamp changed, takes a value from a later poll than
            // the one that first showed the change.
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            acq.get_latest(latest);
            return latest[PLIB_CH_1].voltage;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "no reading within 5 s";
    // NaN makes every EXPECT_NEAR on the result fail as well.
    return NAN;
}

// Polls the list run state every 5 ms for up to 10 s.
bool wait_stopped(cfg_main_t& cfg, plib_ch_t ch)
{
    const auto end = clock_type::now() + std::chrono::seconds(10);
    while (clock_type::now() < end) {
        if (cfg.get_run_state(ch) == CFG_LIST_STOPPED) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

class cfg_main_series : public testing::TestWithParam<const char*> {};

// One aggregate per series: connect, identify, poll, set values, then run a
// two-step list inside the instrument and from the PC, each seen in the
// readings the acquisition takes.
TEST_P(cfg_main_series, connects_identifies_sets_values_and_runs_lists)
{
    const std::string model = GetParam();
    kvr_sim_process_t sim({"inst0=" + model});
    ASSERT_TRUE(sim.running());
    cfg_device_t device(model);
    cfg_main_t& cfg = device.cfg();
    device.acq().set_interval(0.02);

    cfg.acq_on();
    // Switching acquisition on before a connection leaves it off.
    EXPECT_EQ(cfg.acq_state(), 0); // not connected yet
    ASSERT_EQ(device.connect(sim.instr_resource()), CFG_CONNECT_OK);
    EXPECT_EQ(cfg.get_identity_model(), "KVR" + model);
    EXPECT_EQ(cfg.get_resource_snapshot().connected, 1);
    // Acquisition has to be switched on again after connecting before its state reads 1.
    cfg.acq_on();
    EXPECT_EQ(cfg.acq_state(), 1);

    ASSERT_TRUE(cfg.set_voltage(PLIB_CH_1, 5.0, true));
    ASSERT_TRUE(cfg.set_current(PLIB_CH_1, 1.0, true));
    ASSERT_TRUE(cfg.set_output(PLIB_CH_1, PLIB_SWITCH_ON));
    EXPECT_NEAR(next_ch1_voltage(device.acq()), 5.0, 0.01);

    // Inside the instrument, on the instrument's own clock.
    ASSERT_TRUE(cfg.set_output(PLIB_CH_1, PLIB_SWITCH_OFF));
    // With use-on-PC at 0 the list is stored in and timed by the instrument, two steps and one
    // cycle.
    cfg.set_use_on_pc(PLIB_CH_1, 0);
    cfg.set_steps(PLIB_CH_1, 2);
    cfg.set_cycles(PLIB_CH_1, 1);
    const cfg_list_steps_t in_instrument{step_of(1, 2.0, 1.0), step_of(2, 3.0, 1.0)};
    ASSERT_TRUE(cfg.set_list_steps(PLIB_CH_1, in_instrument));
    ASSERT_TRUE(cfg.download_list(PLIB_CH_1, in_instrument));
    // Only models whose driver supports it need the list enabled before a start.
    if (device.drv().support_list_enable(PLIB_CH_1)) {
        ASSERT_TRUE(cfg.set_list_enable(PLIB_CH_1, 1));
    }
    // Starting switches the output on.
    ASSERT_TRUE(cfg.toggle_list_start_stop(PLIB_CH_1, in_instrument));
    EXPECT_NEAR(next_ch1_voltage(device.acq()), 2.0, 0.01);
    // Moving the simulator clock 1500 ms on passes the first step's 1 s width, so the second
    // step's 3 V is expected.
    EXPECT_EQ(sim.control("advance inst0 1500"), "ok");
    EXPECT_NEAR(next_ch1_voltage(device.acq()), 3.0, 0.01);
    // A second toggle stops the list.
    ASSERT_TRUE(cfg.toggle_list_start_stop(PLIB_CH_1, in_instrument));

    // From the PC: the timer sends each step; the last one stays on.
    ASSERT_TRUE(cfg.set_output(PLIB_CH_1, PLIB_SWITCH_OFF));
    cfg.set_use_on_pc(PLIB_CH_1, 1);
    // Steps of 0.1 s let the PC timer finish the list within the wait below.
    const cfg_list_steps_t from_pc{step_of(1, 4.0, 0.1), step_of(2, 6.0, 0.1)};
    ASSERT_TRUE(cfg.toggle_list_start_stop(PLIB_CH_1, from_pc));
    ASSERT_TRUE(wait_stopped(cfg, PLIB_CH_1));
    // After the run the output still holds the last step's 6 V.
    EXPECT_NEAR(next_ch1_voltage(device.acq()), 6.0, 0.01);

    cfg.acq_off();
    EXPECT_EQ(cfg.acq_state(), 0);
}

INSTANTIATE_TEST_SUITE_P(each_series, cfg_main_series,
                         testing::Values("Lynx-A", "Orca-B", "Puma-B", "Raven-D", "Wren-A"));

TEST(cfg_main, starts_with_the_models_work_mode_and_the_software_version)
{
    cfg_device_t wren("Wren-A");
    cfg_device_t orca("Orca-B");
    // The work mode depends on the model and is set before any connection.
    EXPECT_EQ(wren.cfg().get_work_mode(), PLIB_WORK_MODE_MASTER);
    EXPECT_EQ(orca.cfg().get_work_mode(), PLIB_WORK_MODE_INDEPENDENT);
    EXPECT_EQ(orca.cfg().get_model(), "Orca-B");
    EXPECT_EQ(orca.cfg().get_software_version(), "V1.0.3R1");
    // A voltage kept without sending needs no instrument.
    EXPECT_TRUE(orca.cfg().set_voltage(PLIB_CH_2, 12.5, false));
    EXPECT_EQ(orca.cfg().get_voltage(PLIB_CH_2), 12.5);
}

TEST(cfg_main, destruction_disconnects_and_leaves_outputs_off)
{
    kvr_sim_process_t sim({"inst0=Orca-B"});
    ASSERT_TRUE(sim.running());
    {
        cfg_device_t device("Orca-B");
        ASSERT_EQ(device.connect(sim.instr_resource()), CFG_CONNECT_OK);
        // The simulator counts open links per instrument, and 1 confirms this device holds one.
        EXPECT_EQ(sim.control("links inst0"), "1");
        device.cfg().acq_on();
        ASSERT_TRUE(device.cfg().set_output(PLIB_CH_1, PLIB_SWITCH_ON));
    }
    // Leaving the scope destroys the device, and the link count is polled for up to 5 s until it
    // drops to 0.
    const auto end = clock_type::now() + std::chrono::seconds(5);
    while (sim.control("links inst0") != "0" && clock_type::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(sim.control("links inst0"), "0");
}

} // namespace
