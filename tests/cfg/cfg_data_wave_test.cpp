/*
 * Tests the wave configuration object reached through a device's configuration aggregate: its
 * defaults, how record settings are held to their ranges and feed the acquisition poll period, and
 * the round trip of recorded samples through an exported CSV that load_file reads back. The tests
 * that need an instrument start a simulator process, connect a cfg_device_t to it, give each
 * output a load, switch the outputs on, turn acquisition on and then recording. Samples come out
 * through a plib_latest_vector_msg_t window whose outputs point at vectors owned by the caller. A
 * load returns a positive id that get_loaded_data turns into the parsed channels.
 */
#include "cfg/cfg_data_wave.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <thread>

#include "cfg_device_fixture.h"
#include "support/kvr_sim_process.h"

namespace {

using clock_type = std::chrono::steady_clock;

TEST(cfg_data_wave, starts_from_the_defaults_and_sends_them)
{
    // No simulator is started, so every value here is a default held before any connection.
    cfg_device_t device("Orca-B");
    cfg_data_wave_t& wave = device.cfg().wave();
    EXPECT_EQ(wave.get_volt_color(0), 0xFF00FF00u);
    EXPECT_EQ(wave.get_curr_color(3), 0xFF0040FFu);
    EXPECT_EQ(wave.get_volt_visible(2), 1);
    EXPECT_EQ(wave.get_volt_div(), 5.0);
    EXPECT_EQ(wave.get_time_div_range(), cfg_wave_range_t(5.0, 100.0));
    EXPECT_EQ(wave.get_auto_stop_time(), 300u);
    EXPECT_EQ(wave.get_auto_stop_points(), 10000u);
    EXPECT_EQ(wave.get_interval(), 0.5);
    // The default interval of 0.5 s shows up as a 500 ms poll period, so the wave's interval
    // setting drives the acquisition.
    EXPECT_EQ(device.acq().get_poll_period_ms(), 500u);
    // Channel indexes beyond the four traces read nothing and keep nothing.
    EXPECT_FALSE(wave.set_volt_color(4, 1));
    // A negative index is refused just like one past the end.
    EXPECT_FALSE(wave.set_curr_visible(-1, 0));
    // A read outside the channels gives 0, not a colour.
    EXPECT_EQ(wave.get_curr_color(4), 0u);
}

TEST(cfg_data_wave, record_settings_are_held_to_their_ranges)
{
    cfg_device_t device("Orca-B");
    cfg_data_wave_t& wave = device.cfg().wave();
    // Each row sets one value as stop time, stop point count and interval at once, then gives what
    // each setting and the poll period must hold afterwards.
    const struct {
        double given;
        std::uint32_t time;
        std::uint32_t points;
        double interval;
        std::uint32_t period_ms;
    } rows[] = {
        {0, 10, 50, 0.5, 500},
        {-5, 10, 50, 0.5, 500},
        {NAN, 10, 50, 0.5, 500},
        {1.9999, 10, 50, 1.9999, 1999},
        {60.7, 60, 60, 60.7, 60700},
        {100, 100, 100, 100, 100000},
        {4e6, 3600000, 4000000, 100, 100000},
        {1e12, 3600000, 7200000, 100, 100000},
        {INFINITY, 3600000, 7200000, 100, 100000},
    };
    // Traced rows: 1.9999 raises the time to 10 and the points to 50 but keeps the interval, and
    // its period of 1999.9 ms is truncated to 1999. 60.7 truncates to 60 for both counts. 4e6 caps
    // the time at 3600000 and the interval at 100, and 1e12 and infinity also cap the points at
    // 7200000.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.given);
        // Every setter reports success even when it had to clamp the value.
        EXPECT_TRUE(wave.set_auto_stop_time(row.given));
        EXPECT_TRUE(wave.set_auto_stop_points(row.given));
        EXPECT_TRUE(wave.set_interval(row.given));
        EXPECT_EQ(wave.get_auto_stop_time(), row.time);
        EXPECT_EQ(wave.get_auto_stop_points(), row.points);
        EXPECT_EQ(wave.get_interval(), row.interval);
        EXPECT_EQ(device.acq().get_poll_period_ms(), row.period_ms);
    }
    // A range the panel widened beyond 32 bits saturates instead of overflowing.
    wave.set_auto_stop_points_range({1, 1e20});
    // 1e19 lies inside the widened range but above 4294967295, so the stored count pins at the
    // 32-bit maximum.
    EXPECT_TRUE(wave.set_auto_stop_points(1e19));
    EXPECT_EQ(wave.get_auto_stop_points(), 0xFFFFFFFFu);
}

// Polls until the first channel holds at least count samples, bounded.
bool wait_for_samples(cfg_data_wave_t& wave, std::size_t count)
{
    // Bounded at 10 s so that a stalled acquisition fails the test instead of hanging it.
    const auto end = clock_type::now() + std::chrono::seconds(10);
    while (clock_type::now() < end) {
        plib_samples_t samples;
        plib_latest_vector_msg_t window;
        window.outputs[PLIB_CH_1] = &samples;
        // An end far beyond any run time makes the window take every recorded sample.
        window.window_end = 1e9;
        // The window leaves out the newest sample, so count 20 is reached once 19 samples come
        // back.
        if (wave.get_latest_vector(window) && samples.size() + 1 >= count) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Parameterized by model name, so every series runs the same export and reload.
class cfg_data_wave_channels : public testing::TestWithParam<const char*> {};

// Recorded in memory, exported, loaded back: every sample of every channel
// comes back as written with 3 decimals.
TEST_P(cfg_data_wave_channels, an_export_loads_back_sample_for_sample)
{
    const std::string model = GetParam();
    kvr_sim_process_t sim({"inst0=" + model});
    ASSERT_TRUE(sim.running());
    cfg_temp_dir_t dir;
    cfg_device_t device(model);
    cfg_main_t& cfg = device.cfg();
    ASSERT_EQ(device.connect(sim.instr_resource()), CFG_CONNECT_OK);
    const std::vector<plib_ch_t> channels = device.drv().get_channels();
    for (const plib_ch_t ch : channels) {
        // The expected currents below are the set voltage divided by this load value: channel 0
        // gets 5 and draws 1 V / 5 = 0.2 A, and channel 1 gets 8 and draws 2 V / 8 = 0.25 A, both
        // under the 1 A limit.
        EXPECT_EQ(sim.control("load inst0 " + std::to_string(ch + 1) + " " + std::to_string(5 + 3 * ch)), "ok");
        ASSERT_TRUE(cfg.set_voltage(ch, 1.0 + ch, true));
        ASSERT_TRUE(cfg.set_current(ch, 1.0, true));
        ASSERT_TRUE(cfg.set_output(ch, PLIB_SWITCH_ON));
    }
    cfg_data_wave_t& wave = cfg.wave();
    cfg_device_identity_t identity;
    cfg.get_identity(identity);
    // Identity and software version must reach the wave before export, because the header checks
    // below read them from the file.
    ASSERT_TRUE(wave.send_identity(identity));
    ASSERT_TRUE(wave.send_software_version(cfg.get_software_version()));
    // A 20 ms interval gathers 20 samples quickly.
    device.acq().set_interval(0.02);
    cfg.acq_on();
    ASSERT_TRUE(wave.set_recording(true));
    ASSERT_TRUE(wait_for_samples(wave, 20));
    // Recording stops before export so the file and the window below hold the same samples.
    ASSERT_TRUE(wave.set_recording(false));
    const std::string path = dir.path("export.csv");
    ASSERT_TRUE(wave.export_records(path));
    // An export into a folder that does not exist reports failure instead of writing elsewhere.
    EXPECT_FALSE(wave.export_records(dir.path("no/such/folder.csv")));

    const std::string text = dir.read("export.csv");
    // rfind with position 0 matches only when the text starts with the product line.
    EXPECT_EQ(text.rfind("Product type : KVR" + model + "\n", 0), 0u) << text.substr(0, 200);
    EXPECT_NE(text.find("\nSoftware Version : V1.0.3R1\n"), std::string::npos);

    std::ostringstream diagnostics;
    // load_file writes its progress to this stream, which keeps it out of the test output.
    wave.set_diagnostics(&diagnostics);
    std::int32_t channel_count = 0;
    const std::int32_t id = wave.load_file(path, channel_count);
    ASSERT_GT(id, 0);
    ASSERT_EQ(channel_count, static_cast<std::int32_t>(channels.size()));
    cfg_loaded_wave_t loaded;
    ASSERT_TRUE(wave.get_loaded_data(id, loaded));

    std::map<plib_ch_t, plib_samples_t> volts;
    std::map<plib_ch_t, plib_samples_t> amps;
    // One pass for voltage and one for current, each filling a map of per-channel copies from the
    // live window.
    for (const auto& [quantity, copies] :
         {std::make_pair(PLIB_WAVE_VOLTAGE, &volts), std::make_pair(PLIB_WAVE_CURRENT, &amps)}) {
        plib_latest_vector_msg_t window;
        window.quantity = quantity;
        window.window_end = 1e9;
        for (const plib_ch_t ch : channels) {
            // Indexing the map creates the channel's vector, and the window writes into it through
            // this pointer.
            window.outputs[ch] = &(*copies)[ch];
        }
        ASSERT_TRUE(wave.get_latest_vector(window));
    }
    for (std::size_t i = 0; i < channels.size(); ++i) {
        SCOPED_TRACE(i);
        const plib_ch_t ch = channels[i];
        // The window leaves the newest sample out; the export writes it.
        const plib_samples_t loaded_volts = loaded.voltage_samples(static_cast<std::int32_t>(i));
        const plib_samples_t loaded_amps = loaded.current_samples(static_cast<std::int32_t>(i));
        ASSERT_EQ(loaded_volts.size(), volts[ch].size() + 1);
        ASSERT_EQ(loaded_amps.size(), amps[ch].size() + 1);
        for (std::size_t k = 0; k < volts[ch].size(); ++k) {
            // 0.0005001 is half the last of the three written decimals, plus a little slack for
            // rounding.
            EXPECT_NEAR(loaded_volts[k].first, volts[ch][k].first, 0.0005001);
            // The file's times count from the first channel's first sample.
            if (i == 0) {
                EXPECT_NEAR(loaded_volts[k].second, volts[ch][k].second, 0.0005001);
            }
            EXPECT_NEAR(loaded_amps[k].first, amps[ch][k].first, 0.0005001);
        }
        // The first voltage equals the set value 1 + ch, which confirms that the channel columns
        // did not swap.
        EXPECT_NEAR(loaded_volts.front().first, 1.0 + ch, 0.01);
        EXPECT_NEAR(loaded_amps.front().first, (1.0 + ch) / (5 + 3 * ch), 0.01);
    }
}

INSTANTIATE_TEST_SUITE_P(one_to_four, cfg_data_wave_channels,
                         testing::Values("Lynx-A", "Orca-B", "Raven-E", "Puma-B"));

// Recording to a file with a stop after a point count must end the run by itself and leave exactly
// that many samples in the file.
TEST(cfg_data_wave, record_settings_reach_the_file_recording)
{
    kvr_sim_process_t sim({"inst0=Orca-B"});
    ASSERT_TRUE(sim.running());
    cfg_temp_dir_t dir;
    cfg_device_t device("Orca-B");
    ASSERT_EQ(device.connect(sim.instr_resource()), CFG_CONNECT_OK);
    cfg_data_wave_t& wave = device.cfg().wave();
    ASSERT_TRUE(wave.set_position(1));
    ASSERT_TRUE(wave.set_file_path(dir.path("run.csv")));
    // Mode 1 with 50 points and the stop enabled is what the 50-sample check at the end relies on.
    ASSERT_TRUE(wave.set_auto_stop_mode(1));
    ASSERT_TRUE(wave.set_auto_stop_points(50));
    ASSERT_TRUE(wave.set_auto_stop_enable(1));
    device.acq().set_interval(0.01);
    device.cfg().acq_on();
    ASSERT_TRUE(wave.set_recording(true));
    plib_record_run_state_info_t state;
    const auto end = clock_type::now() + std::chrono::seconds(10);
    // Polls the run state every 20 ms until recording has ended or 10 s have passed.
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(wave.get_record_run_state(state));
    } while (state.running != 0 && clock_type::now() < end);
    EXPECT_EQ(state.running, 0);
    std::int32_t channels = 0;
    std::ostringstream diagnostics;
    wave.set_diagnostics(&diagnostics);
    const std::int32_t id = wave.load_file(dir.path("run.csv"), channels);
    ASSERT_GT(id, 0);
    cfg_loaded_wave_t loaded;
    ASSERT_TRUE(wave.get_loaded_data(id, loaded));
    // The Orca-B model records two channels.
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(loaded.voltage[0].size(), 50u);
}

} // namespace
