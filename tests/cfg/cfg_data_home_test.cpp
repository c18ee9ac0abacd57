/*
 * Tests the stored home settings of cfg_data_home_t, which sits over a driver: the default work
 * mode by model, defaults for channels never written, values kept with or without sending, how
 * channel outputs combine, and the commands sent. home_fixture_t starts a simulator of the model,
 * opens the driver on it and clears its log. take_sent reads and clears that log, so each check
 * sees only the commands sent since the previous one. A failed send, caused through the simulator,
 * still leaves the new value stored.
 */
#include "cfg/cfg_data_home.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "remote/remote_main.h"
#include "support/kvr_sim_process.h"

namespace {

// Home data over a driver connected to a simulated instrument of the model.
class home_fixture_t {
public:
    // m_sim is built first, then m_remote, then m_drv on m_remote's address, then m_home with a
    // null first argument and the driver.
    explicit home_fixture_t(const std::string& model)
        : m_sim({"inst0=" + model}), m_drv(&m_remote, model), m_home(nullptr, &m_drv)
    {
        EXPECT_TRUE(m_sim.running());
        EXPECT_EQ(m_drv.open(m_sim.instr_resource()), 0);
        // Clearing after open keeps the connection's own traffic out of take_sent.
        m_sim.control("clear-log inst0");
    }
    ~home_fixture_t() { m_drv.close(); }

    // The commands the instrument received since the last call, line feeds removed.
    std::vector<std::string> take_sent()
    {
        std::istringstream block(m_sim.control("log inst0"));
        m_sim.control("clear-log inst0");
        std::vector<std::string> sent;
        std::string line;
        while (std::getline(block, line)) {
            // The command is the text after a line's second space, so spaces inside it are kept.
            // Lines with fewer than two spaces are skipped.
            const std::size_t first = line.find(' ');
            const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
            if (second != std::string::npos) {
                sent.push_back(line.substr(second + 1));
            }
        }
        return sent;
    }

    kvr_sim_process_t m_sim;
    remote_if_t m_remote;
    drv_if_t m_drv;
    cfg_data_home_t m_home;
};

TEST(cfg_data_home, work_mode_starts_from_the_series)
{
    const struct {
        const char* model;
        plib_work_mode_t mode;
    } rows[] = {
        {"Raven-B", PLIB_WORK_MODE_M_INDEPEN}, {"Wren-A", PLIB_WORK_MODE_MASTER},
        {"Orca-B", PLIB_WORK_MODE_INDEPENDENT}, {"Lynx-A-V", PLIB_WORK_MODE_INDEPENDENT},
        {"Puma-C", PLIB_WORK_MODE_INDEPENDENT}, {"commander", PLIB_WORK_MODE_INDEPENDENT},
    };
    // None of these drivers is opened, so the mode comes from the model name alone.
    remote_if_t remote;
    for (const auto& row : rows) {
        drv_if_t drv(&remote, row.model);
        cfg_data_home_t home(nullptr, &drv);
        EXPECT_EQ(home.get_work_mode(), row.mode) << row.model;
    }
}

TEST(cfg_data_home, a_channel_never_written_reads_its_defaults)
{
    remote_if_t remote;
    drv_if_t drv(&remote, "Raven-E");
    cfg_data_home_t home(nullptr, &drv);
    // The snapshot starts empty. The get_voltage call below adds CH3's record with its defaults.
    EXPECT_TRUE(home.snapshot().channels.empty());
    EXPECT_EQ(home.get_voltage(PLIB_CH_3), 0.0);
    const auto snapshot = home.snapshot();
    ASSERT_EQ(snapshot.channels.count(PLIB_CH_3), 1u);
    const cfg_home_channel_t& record = snapshot.channels.at(PLIB_CH_3);
    EXPECT_EQ(record.channel, PLIB_CH_3);
    EXPECT_EQ(record.priority, PLIB_PRIORITY_CV);
    EXPECT_EQ(record.output, PLIB_SWITCH_OFF);
    EXPECT_EQ(record.sense, PLIB_SENSE_MODE_2W);
    EXPECT_EQ(record.current, 0.0);
    EXPECT_EQ(record.output_enable + record.list_enable + record.list_coupling, 0);
}

TEST(cfg_data_home, a_value_kept_without_sending_needs_no_instrument)
{
    remote_if_t remote;
    drv_if_t drv(&remote, "Orca-B");  // never opened
    cfg_data_home_t home(nullptr, &drv);
    // false stores the value without sending it and still reports success.
    EXPECT_TRUE(home.set_voltage(PLIB_CH_2, 12.5, false));
    EXPECT_TRUE(home.set_current(PLIB_CH_2, 1.5, false));
    EXPECT_EQ(home.get_voltage(PLIB_CH_2), 12.5);
    EXPECT_EQ(home.get_current(PLIB_CH_2), 1.5);
}

TEST(cfg_data_home, all_outputs_is_on_exactly_when_every_channel_is)
{
    home_fixture_t fixture("Raven-D");
    cfg_data_home_t& home = fixture.m_home;
    EXPECT_FALSE(home.any_output_on());
    EXPECT_FALSE(home.all_outputs_on());

    EXPECT_TRUE(home.set_output(PLIB_CH_1, PLIB_SWITCH_ON));
    EXPECT_EQ(home.get_all_outputs(), PLIB_SWITCH_OFF);
    EXPECT_TRUE(home.any_output_on());
    EXPECT_TRUE(home.set_output(PLIB_CH_2, PLIB_SWITCH_ON));
    EXPECT_EQ(home.get_all_outputs(), PLIB_SWITCH_ON);
    EXPECT_TRUE(home.all_outputs_on());
    EXPECT_TRUE(home.set_output(PLIB_CH_1, PLIB_SWITCH_OFF));
    EXPECT_EQ(home.get_all_outputs(), PLIB_SWITCH_OFF);
    // Each single-channel ON is followed by LIST:STATE OFF; turning a channel off sends nothing
    // more.
    EXPECT_EQ(fixture.take_sent(),
              (std::vector<std::string>{"OUTPUT:CHANNEL:STATE CH1,ON", "LIST:STATE OFF", "OUTPUT:CHANNEL:STATE CH2,ON",
                                        "LIST:STATE OFF", "OUTPUT:CHANNEL:STATE CH1,OFF"}));

    // All on: every channel is stored on, then one command goes out.
    EXPECT_TRUE(home.set_all_outputs(PLIB_SWITCH_ON));
    EXPECT_EQ(home.get_output(PLIB_CH_1), PLIB_SWITCH_ON);
    EXPECT_EQ(home.get_output(PLIB_CH_2), PLIB_SWITCH_ON);
    EXPECT_EQ(home.get_all_outputs(), PLIB_SWITCH_ON);
    EXPECT_EQ(fixture.take_sent(), std::vector<std::string>{"SOURCE:OUTPUT:ALL ON"});
}

TEST(cfg_data_home, an_instrument_without_channels_has_no_output_on_and_all_of_none_on)
{
    remote_if_t remote;
    drv_if_t drv(&remote, "commander");
    cfg_data_home_t home(nullptr, &drv);
    EXPECT_FALSE(home.any_output_on());
    // With no channels, none is on and all of none counts as on.
    EXPECT_TRUE(home.all_outputs_on());
}

TEST(cfg_data_home, setters_send_through_the_driver_and_report_its_result)
{
    home_fixture_t fixture("Puma-B");
    cfg_data_home_t& home = fixture.m_home;
    // The CH3 voltage was kept without sending, so it does not appear in the sent list. The three
    // setters that failed sent nothing either.
    EXPECT_TRUE(home.set_voltage(PLIB_CH_2, 5, true));
    EXPECT_TRUE(home.set_current(PLIB_CH_2, 0.5, true));
    EXPECT_TRUE(home.set_voltage(PLIB_CH_3, 7, false));
    EXPECT_TRUE(home.set_sense(PLIB_CH_2, PLIB_SENSE_MODE_4W));
    EXPECT_TRUE(home.set_list_coupling(PLIB_CH_1, 1));
    EXPECT_TRUE(home.set_work_mode(PLIB_WORK_MODE_SERIES));
    // Not offered by this series: stored all the same, reported as failed.
    EXPECT_FALSE(home.set_priority(PLIB_CH_1, PLIB_PRIORITY_CC));
    EXPECT_FALSE(home.set_output_enable(PLIB_CH_1, 1));
    EXPECT_FALSE(home.set_list_enable(PLIB_CH_1, 1));
    EXPECT_EQ(home.get_priority(PLIB_CH_1), PLIB_PRIORITY_CC);
    EXPECT_EQ(home.get_output_enable(PLIB_CH_1), 1);
    EXPECT_EQ(home.get_list_enable(PLIB_CH_1), 1);
    EXPECT_EQ(home.get_list_coupling(PLIB_CH_1), 1);
    EXPECT_EQ(home.get_sense(PLIB_CH_2), PLIB_SENSE_MODE_4W);
    EXPECT_EQ(home.get_work_mode(), PLIB_WORK_MODE_SERIES);
    EXPECT_EQ(fixture.take_sent(),
              (std::vector<std::string>{"SOURCE:VOLTAGE CH2,5", "SOURCE:CURRENT CH2,0.5", "SOURCE:MODE CH2,4W",
                                        "LIST:COUP CH1,ON", "OUTPUT:TRACK SERIES"}));
}

TEST(cfg_data_home, a_failed_send_keeps_the_new_value)
{
    home_fixture_t fixture("Wren-C");
    cfg_data_home_t& home = fixture.m_home;
    // With sends dropped, setters report failure, but every value is stored anyway. The stored
    // output also counts toward get_all_outputs.
    fixture.m_sim.control("fault inst0 drop");
    EXPECT_FALSE(home.set_voltage(PLIB_CH_1, 24, true));
    EXPECT_EQ(home.get_voltage(PLIB_CH_1), 24);
    EXPECT_FALSE(home.set_output(PLIB_CH_1, PLIB_SWITCH_ON));
    EXPECT_EQ(home.get_output(PLIB_CH_1), PLIB_SWITCH_ON);
    EXPECT_EQ(home.get_all_outputs(), PLIB_SWITCH_ON);
    EXPECT_FALSE(home.set_priority(PLIB_CH_1, PLIB_PRIORITY_CC));
    EXPECT_EQ(home.get_priority(PLIB_CH_1), PLIB_PRIORITY_CC);
}

}  // namespace
