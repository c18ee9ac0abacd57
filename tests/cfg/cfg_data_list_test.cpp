// List data against simulated instruments over VXI-11: what a download puts
// on the wire, CSV files written and read back, the files an import refuses,
// and lists run step by step from this program by a timer task.

#include "cfg/cfg_data_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cfg/cfg_data_home.h"
#include "nsp_src/lib/lib_timer/lib_timer.h"
#include "remote/remote_main.h"
#include "support/kvr_sim_process.h"

namespace {

namespace fs = std::filesystem;
using sent_t = std::vector<std::string>;
using clock_t_ = std::chrono::steady_clock;

// One command taken from the simulator's log: the time field that starts the log line, read with
// atol, and the command text.
struct logged_t {
    long ms;
    std::string command;
};

// Home and list data over a driver connected to a simulated instrument, and a
// temporary folder for files.
class list_fixture_t {
public:
    // Members are built in declaration order, and each one uses the one before it: the driver
    // takes m_remote, the home data takes the driver, and the list data takes both. Reordering the
    // fields would hand out pointers to objects not yet built. A failure here is recorded with
    // EXPECT and does not stop construction, so a test can go on against a closed driver.
    explicit list_fixture_t(const std::string& model)
        : m_sim({"inst0=" + model})
        , m_drv(&m_remote, model)
        , m_home(nullptr, &m_drv)
        , m_list(new cfg_data_list_t(nullptr, &m_drv, &m_home))
    {
        EXPECT_TRUE(m_sim.running());
        EXPECT_EQ(m_drv.open(m_sim.instr_resource()), 0);
        // Empties the simulator's log after open, so the first take_raw or take_log holds only
        // what the test itself caused.
        m_sim.control("clear-log inst0");
        // mkdtemp replaces the trailing XXXXXX in place with a unique name and creates the folder.
        // The std::string buffer is writable through data(), so afterwards pattern holds the real
        // path.
        std::string pattern = (fs::temp_directory_path() / "cfg_data_list.XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    // The list data is destroyed before the driver is closed because it sends through that driver.
    // remove_all gets an error_code, so a folder that cannot be removed does not throw during
    // teardown.
    ~list_fixture_t()
    {
        m_list.reset();
        m_drv.close();
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    // The program messages received since the last call, exactly as sent.
    sent_t take_raw()
    {
        // Reads the raw log, keeps only the command text, then clears the log. Two calls in a row
        // therefore never return the same message twice.
        sent_t sent;
        for (const logged_t& entry : parse(m_sim.control("log-raw inst0"))) {
            sent.push_back(entry.command);
        }
        m_sim.control("clear-log inst0");
        return sent;
    }

    // The commands received since the last call with their times.
    std::vector<logged_t> take_log()
    {
        // Same read-then-clear order as take_raw, but uses the timed log and keeps each entry's
        // time for gap checks.
        const std::vector<logged_t> log = parse(m_sim.control("log inst0"));
        m_sim.control("clear-log inst0");
        return log;
    }

    std::string path(const std::string& name) const { return (fs::path(m_dir) / name).string(); }

    void write_file(const std::string& name, const std::string& text) const
    {
        // Binary mode writes the bytes unchanged, so the CRLF endings and the embedded NUL in the
        // import tests reach the file as given.
        std::ofstream file(path(name), std::ios::binary);
        file << text;
    }

    std::string read_file(const std::string& name) const
    {
        std::ifstream file(path(name), std::ios::binary);
        std::ostringstream text;
        // Streams the whole file into a string, so the exported CSV can be compared byte for byte,
        // newlines included.
        text << file.rdbuf();
        return text.str();
    }

    kvr_sim_process_t m_sim;
    remote_if_t m_remote;
    drv_if_t m_drv;
    cfg_data_home_t m_home;
    std::unique_ptr<cfg_data_list_t> m_list;
    std::string m_dir;

private:
    // Splits a log block into lines. Everything before the first space is the time, the second
    // field is skipped, and the rest of the line is the command. For example, "250 a b c" gives
    // time 250 and command "b c". A line with fewer than two spaces is dropped. atol gives 0 for a
    // time that is not a number.
    static std::vector<logged_t> parse(const std::string& block)
    {
        std::istringstream lines(block);
        std::vector<logged_t> log;
        std::string line;
        while (std::getline(lines, line)) {
            const std::size_t first = line.find(' ');
            // Without a first space there can be no second one, so second is set to npos at once
            // and the line is skipped below.
            const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
            if (second != std::string::npos) {
                log.push_back(logged_t{std::atol(line.substr(0, first).c_str()), line.substr(second + 1)});
            }
        }
        return log;
    }
};

// Fills only the step number, voltage, current and width. Delay, slope mode and slopes keep
// cfg_list_step_t's own initial values.
cfg_list_step_t step_of(std::uint32_t number, double volts, double amperes, double seconds)
{
    cfg_list_step_t step;
    step.step = number;
    step.voltage = volts;
    step.current = amperes;
    step.width = seconds;
    return step;
}

// Builds on step_of and adds the fields that only slope models use.
cfg_list_step_t slope_step_of(std::uint32_t number, double volts, double amperes, double seconds, double delay,
    plib_slope_mode_t mode, double rise, double fall)
{
    cfg_list_step_t step = step_of(number, volts, amperes, seconds);
    step.delay = delay;
    step.slope_mode = mode;
    step.rise_slope = rise;
    step.fall_slope = fall;
    return step;
}

// Compares two lists field by field. The size check is fatal only inside this helper, so a length
// mismatch skips the loop without indexing past the shorter list. Doubles are compared within a
// few ULPs, so values that were written to CSV and parsed back still match.
void expect_steps(const cfg_list_steps_t& actual, const cfg_list_steps_t& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].step, expected[i].step);
        EXPECT_DOUBLE_EQ(actual[i].voltage, expected[i].voltage);
        EXPECT_DOUBLE_EQ(actual[i].current, expected[i].current);
        EXPECT_DOUBLE_EQ(actual[i].width, expected[i].width);
        EXPECT_DOUBLE_EQ(actual[i].delay, expected[i].delay);
        EXPECT_EQ(actual[i].slope_mode, expected[i].slope_mode);
        EXPECT_DOUBLE_EQ(actual[i].rise_slope, expected[i].rise_slope);
        EXPECT_DOUBLE_EQ(actual[i].fall_slope, expected[i].fall_slope);
    }
}

// Waits, bounded, until the channel's list is stopped.
bool wait_stopped(cfg_data_list_t& list, plib_ch_t ch, std::chrono::milliseconds limit)
{
    // Polls every 5 ms and returns true as soon as the state reads stopped. It returns false once
    // the limit has passed, so the wait can run over by up to one sleep.
    const auto end = clock_t_::now() + limit;
    while (clock_t_::now() < end) {
        if (list.get_run_state(ch) == CFG_LIST_STOPPED) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// rfind with position 0 can only match at the start, so this is a prefix test. An empty prefix
// keeps every entry.
std::vector<logged_t> only_starting(const std::vector<logged_t>& log, const std::string& start)
{
    std::vector<logged_t> kept;
    for (const logged_t& entry : log) {
        if (entry.command.rfind(start, 0) == 0) {
            kept.push_back(entry);
        }
    }
    return kept;
}

// Three 0.1 s steps at 1.5, 2.5 and 3.5 V. The on-PC tests rely on these voltages and widths for
// their counts and timings.
const cfg_list_steps_t THREE_STEPS{step_of(1, 1.5, 0.5, 0.1), step_of(2, 2.5, 0.6, 0.1), step_of(3, 3.5, 0.7, 0.1)};

// The command that sets channel 1's voltage on the model, found once from the driver.
std::string voltage_prefix(list_fixture_t& fixture)
{
    // Clears the log first, so the single command sent next is the only entry. Everything before
    // "1.25" in it is the model's voltage command for channel 1. If the log is not one entry, "?"
    // is returned, and the prefix filters later match nothing.
    fixture.take_log();
    EXPECT_EQ(fixture.m_drv.set_voltage(PLIB_CH_1, 1.25), 0);
    const std::vector<logged_t> log = fixture.take_log();
    EXPECT_EQ(log.size(), 1u);
    if (log.empty()) {
        return "?";
    }
    const std::string command = log.front().command;
    return command.substr(0, command.find("1.25"));
}

TEST(cfg_data_list, settings_start_from_their_defaults)
{
    list_fixture_t fixture("Puma-A");
    const cfg_list_settings_t settings = fixture.m_list->get_settings(PLIB_CH_1);
    EXPECT_EQ(settings.use_on_pc, 0);
    EXPECT_EQ(settings.task_id, -1);
    EXPECT_EQ(settings.steps, 1u);
    EXPECT_EQ(settings.cycles, 1u);
    EXPECT_EQ(settings.completed_cycles, 0);
    EXPECT_EQ(settings.step_index, -1);
    EXPECT_EQ(settings.run_state, CFG_LIST_STOPPED);
    EXPECT_EQ(fixture.m_list->get_priority(), PLIB_PRIORITY_CV);
}

TEST(cfg_data_list, download_sends_length_cycles_priority_then_every_step)
{
    list_fixture_t fixture("Raven-D");
    cfg_data_list_t& list = *fixture.m_list;
    list.set_steps(PLIB_CH_2, 2u);
    // The cycle count is kept to its low 16 bits on the wire: 70000 − 65536 = 4464.
    list.set_cycles(PLIB_CH_2, 70000u); // 16 bits on the wire: 4464
    const cfg_list_steps_t steps{slope_step_of(1, 5, 1, 0.5, 0.1, PLIB_SLOPE_MODE_SLOPE, 2, 3),
        slope_step_of(2, 6, 1.5, 1, 0, PLIB_SLOPE_MODE_FAST, 0, 0)};
    // Storing the steps with a priority also makes CC the list data's current priority, and
    // download then sends that priority.
    ASSERT_TRUE(list.set_steps(PLIB_CH_2, steps, PLIB_PRIORITY_CC));
    EXPECT_TRUE(list.download(PLIB_CH_2, steps));
    const sent_t raw = fixture.take_raw();
    // Compare with what the driver itself sends for the same operations.
    ASSERT_EQ(fixture.m_drv.set_list_steps(PLIB_CH_2, 2), 0);
    ASSERT_EQ(fixture.m_drv.set_list_cycles(PLIB_CH_2, 4464), 0);
    ASSERT_EQ(fixture.m_drv.set_priority_mode(PLIB_CH_2, PLIB_PRIORITY_CC), 0);
    ASSERT_EQ(fixture.m_drv.set_list(PLIB_CH_2, steps[0]), 0);
    ASSERT_EQ(fixture.m_drv.set_list(PLIB_CH_2, steps[1]), 0);
    const sent_t expected = fixture.take_raw();
    // At least five messages, one per call, and possibly more if one set_list call sends several.
    EXPECT_GE(expected.size(), 5u);
    EXPECT_EQ(raw, expected);

    // No steps: the three settings still go out, no step does.
    EXPECT_TRUE(list.download(PLIB_CH_2, cfg_list_steps_t()));
    // With an empty list, the first three messages of the full download must match. This holds
    // only while each of those three settings is a single message.
    EXPECT_EQ(fixture.take_raw(), sent_t(expected.begin(), expected.begin() + 3));
}

// Timers have no cycle count and Puma channels no priority: a download leaves
// out what the instrument does not offer instead of failing on it.
TEST(cfg_data_list, download_leaves_out_settings_the_model_does_not_offer)
{
    for (const char* model : {"Lynx-A", "Orca-B", "Puma-B"}) {
        SCOPED_TRACE(model);
        list_fixture_t fixture(model);
        cfg_data_list_t& list = *fixture.m_list;
        list.set_steps(PLIB_CH_1, 2u);
        list.set_cycles(PLIB_CH_1, 3u);
        const cfg_list_steps_t steps{step_of(1, 1.5, 0.5, 1), step_of(2, 2.5, 0.6, 1)};
        EXPECT_TRUE(list.download(PLIB_CH_1, steps));
        // The expected sequence holds no priority command for any of these models, so the download
        // must send none for them either.
        const sent_t raw = fixture.take_raw();
        ASSERT_EQ(fixture.m_drv.set_list_steps(PLIB_CH_1, 2), 0);
        // Cycles are expected only where the driver reports support for them, so the expected
        // traffic follows the model just as the download should.
        if (fixture.m_drv.support_list_cycles()) {
            ASSERT_EQ(fixture.m_drv.set_list_cycles(PLIB_CH_1, 3), 0);
        }
        ASSERT_EQ(fixture.m_drv.set_list(PLIB_CH_1, steps[0]), 0);
        ASSERT_EQ(fixture.m_drv.set_list(PLIB_CH_1, steps[1]), 0);
        EXPECT_EQ(raw, fixture.take_raw());
    }
}

TEST(cfg_data_list, download_stops_at_a_failing_driver)
{
    list_fixture_t fixture("Raven-D");
    // With the driver closed, the first send fails, and download must report false.
    fixture.m_drv.close();
    EXPECT_FALSE(fixture.m_list->download(PLIB_CH_1, THREE_STEPS));
}

TEST(cfg_data_list, slope_memory_keeps_each_priority_and_refuses_other_indexes)
{
    list_fixture_t fixture("Raven-D");
    cfg_data_list_t& list = *fixture.m_list;
    // Two CV steps with slope pairs (10,20) and (11,21). The CC copy below keeps only the first
    // step, with slopes (1,2).
    const cfg_list_steps_t cv{slope_step_of(1, 5, 1, 1, 0, PLIB_SLOPE_MODE_SLOPE, 10, 20),
        slope_step_of(2, 6, 1, 1, 0, PLIB_SLOPE_MODE_SLOPE, 11, 21)};
    cfg_list_steps_t cc = cv;
    cc[0].rise_slope = 1;
    cc[0].fall_slope = 2;
    cc.pop_back();
    ASSERT_TRUE(list.set_steps(PLIB_CH_1, cv, PLIB_PRIORITY_CV));
    ASSERT_TRUE(list.set_steps(PLIB_CH_1, cc, PLIB_PRIORITY_CC));
    // The priority of the last accepted set_steps becomes the current one.
    EXPECT_EQ(list.get_priority(), PLIB_PRIORITY_CC);

    cfg_list_steps_t got;
    ASSERT_TRUE(list.get_steps(PLIB_CH_1, PLIB_PRIORITY_CV, got));
    // The current list is the CC one; its one step takes the CV slopes.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].rise_slope, 10);
    EXPECT_EQ(got[0].fall_slope, 20);

    // Steps beyond the stored pairs, and channels with none, get zero slopes.
    ASSERT_TRUE(list.set_steps(PLIB_CH_2, cv, PLIB_PRIORITY_CV));
    got.clear();
    ASSERT_TRUE(list.get_steps(PLIB_CH_2, PLIB_PRIORITY_CC, got));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].rise_slope, 0);
    EXPECT_EQ(got[1].fall_slope, 0);

    // Only 0 and 1 name a slope memory. -1, 2 and 1000 must be refused by all three calls.
    const std::int32_t bad_indexes[] = {-1, 2, 1000};
    std::vector<cfg_data_list_t::slope_pair_t> pairs;
    for (const std::int32_t index : bad_indexes) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(list.get_slopes(index, PLIB_CH_1, pairs));
        EXPECT_FALSE(list.set_steps(PLIB_CH_1, cv, static_cast<plib_priority_t>(index)));
        EXPECT_FALSE(list.get_steps(PLIB_CH_1, static_cast<plib_priority_t>(index), got));
    }
    EXPECT_EQ(list.get_priority(), PLIB_PRIORITY_CV); // from the last accepted set
    ASSERT_TRUE(list.get_slopes(PLIB_PRIORITY_CC, PLIB_CH_1, pairs));
    EXPECT_EQ(pairs, (std::vector<cfg_data_list_t::slope_pair_t>{{1, 2}}));
}

TEST(cfg_data_list, restore_fills_both_slope_memories)
{
    list_fixture_t fixture("Raven-D");
    cfg_data_list_t& list = *fixture.m_list;
    cfg_list_snapshot_t snapshot;
    snapshot.lists[PLIB_CH_2] = {slope_step_of(1, 5, 1, 1, 0, PLIB_SLOPE_MODE_SLOPE, 3, 4)};
    snapshot.settings[PLIB_CH_2].cycles = 7;
    // restore takes the settings but not a task id, because a timer task from another run does not
    // exist in this one.
    snapshot.settings[PLIB_CH_2].task_id = 99; // from another run: not taken
    list.restore(snapshot);
    EXPECT_EQ(list.get_cycles(PLIB_CH_2), 7u);
    EXPECT_EQ(list.get_settings(PLIB_CH_2).task_id, -1);
    // 0 and 1 are the two indexes get_slopes accepts, so both slope memories receive the restored
    // pair (3,4).
    for (const std::int32_t priority : {0, 1}) {
        std::vector<cfg_data_list_t::slope_pair_t> pairs;
        ASSERT_TRUE(list.get_slopes(priority, PLIB_CH_2, pairs));
        EXPECT_EQ(pairs, (std::vector<cfg_data_list_t::slope_pair_t>{{3, 4}}));
    }
}

TEST(cfg_data_list, csv_round_trip_on_a_slope_model_with_each_priority_unit)
{
    list_fixture_t fixture("Raven-D");
    cfg_data_list_t& list = *fixture.m_list;
    // Each channel's home priority chooses its block's slope unit: CV writes V/s and CC writes
    // A/s.
    ASSERT_TRUE(fixture.m_home.set_priority(PLIB_CH_1, PLIB_PRIORITY_CV));
    ASSERT_TRUE(fixture.m_home.set_priority(PLIB_CH_2, PLIB_PRIORITY_CC));
    std::map<plib_ch_t, cfg_list_steps_t> lists;
    lists[PLIB_CH_1] = {slope_step_of(1, 12.5, 1.25, 0.5, 0.01, PLIB_SLOPE_MODE_SLOPE, 100, 50),
        slope_step_of(2, 0.000001, 3, 1000000, 0, PLIB_SLOPE_MODE_FAST, 0, 0)};
    lists[PLIB_CH_2] = {slope_step_of(1, 5, 2.5, 1, 0.5, PLIB_SLOPE_MODE_SLOPE, 0.2, 0.3)};
    ASSERT_TRUE(list.export_csv(fixture.path("slope.csv"), lists));
    // Blocks follow map order, channel 1 then channel 2, and each ends with a blank line. Numbers
    // use default stream formatting with six significant digits: 0.000001 becomes 1e-06 and
    // 1000000 becomes 1e+06. The slope mode is written as a number, 1 for SLOPE and 0 for FAST.
    EXPECT_EQ(fixture.read_file("slope.csv"),
        "Step,Voltage(V),Current(A),Time(s),Delay(s),Mode,Rslope(V/s),Fslope(V/s)\n"
        "1,12.5,1.25,0.5,0.01,1,100,50\n"
        "2,1e-06,3,1e+06,0,0,0,0\n"
        "\n"
        "Step,Voltage(V),Current(A),Time(s),Delay(s),Mode,Rslope(A/s),Fslope(A/s)\n"
        "1,5,2.5,1,0.5,1,0.2,0.3\n"
        "\n");

    // Read back with both priorities swapped first: the headers set them again.
    ASSERT_TRUE(fixture.m_home.set_priority(PLIB_CH_1, PLIB_PRIORITY_CC));
    ASSERT_TRUE(fixture.m_home.set_priority(PLIB_CH_2, PLIB_PRIORITY_CV));
    // Clears the priority commands sent by the swaps above, so only the import's own traffic is
    // counted at the end.
    fixture.take_raw();
    std::map<plib_ch_t, cfg_list_steps_t> read;
    ASSERT_TRUE(list.import_csv(fixture.path("slope.csv"), read));
    ASSERT_EQ(read.size(), 2u);
    expect_steps(read[PLIB_CH_1], lists[PLIB_CH_1]);
    expect_steps(read[PLIB_CH_2], lists[PLIB_CH_2]);
    EXPECT_EQ(fixture.m_home.get_priority(PLIB_CH_1), PLIB_PRIORITY_CV);
    EXPECT_EQ(fixture.m_home.get_priority(PLIB_CH_2), PLIB_PRIORITY_CC);
    // The list's current priority comes from the last block read, which is channel 2's A/s block
    // and so CC.
    EXPECT_EQ(list.get_priority(), PLIB_PRIORITY_CC);
    EXPECT_EQ(fixture.take_raw().size(), 2u); // one priority command per block
}

TEST(cfg_data_list, csv_ratio_header_keeps_the_priority)
{
    list_fixture_t fixture("Raven-D");
    // CRLF endings are accepted. A V/A slope unit names no priority.
    fixture.write_file("ratio.csv",
        "Step,Voltage(V),Current(A),Time(s),Delay(s),Mode,Rslope(V/A),Fslope(V/A)\r\n"
        "1,1,2,3,4,0,5,6\r\n");
    std::map<plib_ch_t, cfg_list_steps_t> read;
    ASSERT_TRUE(fixture.m_list->import_csv(fixture.path("ratio.csv"), read));
    expect_steps(read[PLIB_CH_1], {slope_step_of(1, 1, 2, 3, 4, PLIB_SLOPE_MODE_FAST, 5, 6)});
    // Because V/A sets no priority, the list keeps its default CV.
    EXPECT_EQ(fixture.m_list->get_priority(), PLIB_PRIORITY_CV);
}

TEST(cfg_data_list, csv_round_trip_on_a_model_without_slopes)
{
    list_fixture_t fixture("Puma-A");
    cfg_data_list_t& list = *fixture.m_list;
    std::map<plib_ch_t, cfg_list_steps_t> lists;
    lists[PLIB_CH_1] = {step_of(1, 10, 1, 0.25), step_of(2, 20.125, 0.5, 2)};
    ASSERT_TRUE(list.export_csv(fixture.path("plain.csv"), lists));
    // Without slopes only the four basic columns are written. Delay, mode and slopes are neither
    // written nor read back.
    EXPECT_EQ(fixture.read_file("plain.csv"),
        "Step,Voltage(V),Current(A),Time(s)\n"
        "1,10,1,0.25\n"
        "2,20.125,0.5,2\n"
        "\n");
    std::map<plib_ch_t, cfg_list_steps_t> read;
    ASSERT_TRUE(list.import_csv(fixture.path("plain.csv"), read));
    ASSERT_EQ(read.size(), 1u);
    expect_steps(read[PLIB_CH_1], lists[PLIB_CH_1]);
}

TEST(cfg_data_list, csv_export_to_an_unwritable_place_fails)
{
    list_fixture_t fixture("Puma-A");
    std::map<plib_ch_t, cfg_list_steps_t> lists;
    lists[PLIB_CH_1] = {step_of(1, 1, 1, 1)};
    // The parent folders do not exist, and export does not create them, so it fails.
    EXPECT_FALSE(fixture.m_list->export_csv(fixture.path("no/such/folder.csv"), lists));
}

TEST(cfg_data_list, csv_imports_that_are_refused)
{
    const std::string slope_header = "Step,Voltage(V),Current(A),Time(s),Delay(s),Mode,Rslope(V/s),Fslope(V/s)\n";
    const std::string plain_header = "Step,Voltage(V),Current(A),Time(s)\n";
    const struct {
        const char* name;
        const char* model;
        std::string text;
        // The number of channel blocks already placed in the output map when the import gives up.
        std::size_t blocks_kept;
    } rows[] = {
        {"an unknown header", "Puma-A", "Step,Volts,Amps,Seconds\n1,1,1,1\n", 0},
        {"a slope header on a model without slopes", "Puma-A", slope_header + "1,1,1,1,0,0,0,0\n", 0},
        {"the plain header on a slope model", "Raven-D", plain_header + "1,1,1,1\n", 0},
        {"seven fields end the block, then no header", "Raven-D",
            slope_header + "1,1,1,1,0,0,0,0\n1,1,1,1,0,0,0\n2,1,1,1,0,0,0,0\n", 1},
        {"steps not starting at 1", "Puma-A", plain_header + "2,1,1,1\n", 0},
        {"a step number repeated", "Puma-A", plain_header + "1,1,1,1\n1,1,1,1\n", 0},
        {"a step number skipped", "Raven-D", slope_header + "1,1,1,1,0,0,0,0\n3,1,1,1,0,0,0,0\n", 0},
        {"a negative step number", "Puma-A", plain_header + "-1,1,1,1\n", 0},
        {"binary junk", "Puma-A", std::string("\x00\xff\x01,\n\n\x7f", 7), 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        list_fixture_t fixture(row.model);
        fixture.write_file("bad.csv", row.text);
        std::map<plib_ch_t, cfg_list_steps_t> read;
        EXPECT_FALSE(fixture.m_list->import_csv(fixture.path("bad.csv"), read));
        EXPECT_EQ(read.size(), row.blocks_kept);
        // Even when a block was read before the failure, no priority command was sent, so refusal
        // comes before anything is applied.
        EXPECT_TRUE(fixture.take_raw().empty()); // nothing reached the instrument
    }
}

TEST(cfg_data_list, csv_import_of_a_missing_file_fails)
{
    list_fixture_t fixture("Puma-A");
    std::map<plib_ch_t, cfg_list_steps_t> read;
    EXPECT_FALSE(fixture.m_list->import_csv(fixture.path("missing.csv"), read));
    EXPECT_TRUE(read.empty());
}

TEST(cfg_data_list, csv_import_as_many_blocks_as_channels)
{
    list_fixture_t fixture("Raven-D");
    const std::size_t channels = fixture.m_drv.get_channels().size();
    std::string text;
    for (std::size_t i = 0; i < channels; ++i) {
        // All blocks are the same, so text.size() / channels below is exactly one block.
        text += "Step,Voltage(V),Current(A),Time(s),Delay(s),Mode,Rslope(A/s),Fslope(A/s)\n1,1,1,1,0,0,0,0\n\n";
    }
    fixture.write_file("full.csv", text);
    std::map<plib_ch_t, cfg_list_steps_t> read;
    EXPECT_TRUE(fixture.m_list->import_csv(fixture.path("full.csv"), read));
    EXPECT_EQ(read.size(), channels);
    // One block more than the model has channels must be refused as a whole, and nothing is sent.
    fixture.write_file("over.csv", text + text.substr(0, text.size() / channels));
    read.clear();
    fixture.take_raw();
    EXPECT_FALSE(fixture.m_list->import_csv(fixture.path("over.csv"), read));
    EXPECT_TRUE(fixture.take_raw().empty());
}

TEST(cfg_data_list, on_pc_run_of_three_steps_and_three_cycles)
{
    list_fixture_t fixture("Puma-A");
    cfg_data_list_t& list = *fixture.m_list;
    const std::string voltage = voltage_prefix(fixture);
    int changes = 0;
    list.set_change_callback([&changes](plib_ch_t) { ++changes; });
    // With use_on_pc set, this program steps the list through a timer task instead of the
    // instrument running it.
    list.set_use_on_pc(PLIB_CH_1, 1);
    list.set_cycles(PLIB_CH_1, 3);
    const auto start = clock_t_::now();
    ASSERT_TRUE(list.toggle_start_stop(PLIB_CH_1, THREE_STEPS));
    EXPECT_EQ(list.get_run_state(PLIB_CH_1), CFG_LIST_RUNNING);
    ASSERT_TRUE(wait_stopped(list, PLIB_CH_1, std::chrono::seconds(10)));
    const double seconds = std::chrono::duration<double>(clock_t_::now() - start).count();
    // 3 steps × 0.1 s × 3 cycles is about 0.9 s. The upper bound leaves room for timer and network
    // delays.
    EXPECT_GT(seconds, 0.8);
    EXPECT_LT(seconds, 3.0);
    // More than 9 callbacks means at least one per step, plus those for start and stop.
    EXPECT_GT(changes, 9);

    const std::vector<logged_t> log = fixture.take_log();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.front().command.find("ON"), std::string::npos) << log.front().command;
    // A list that finishes leaves the output on. Only a stop by the user switches it off, as the
    // pause test shows.
    EXPECT_EQ(log.back().command.find("OFF"), std::string::npos) << log.back().command; // left on
    const std::vector<logged_t> voltages = only_starting(log, voltage);
    ASSERT_EQ(voltages.size(), 9u);
    // 1 + 2 × 9 = 19: one output-on command, then a voltage and a current for each of the 9 steps.
    EXPECT_EQ(log.size(), 1u + 2u * 9u); // output on, then voltage and current per step
    const double volts[] = {1.5, 2.5, 3.5};
    for (std::size_t i = 0; i < voltages.size(); ++i) {
        SCOPED_TRACE(i);
        // Reads the number after the voltage prefix. Entry i repeats the steps every three, so i =
        // 4 should be 2.5 V.
        EXPECT_DOUBLE_EQ(std::atof(voltages[i].command.substr(voltage.size()).c_str()), volts[i % 3]);
        if (i > 0) {
            const long gap = voltages[i].ms - voltages[i - 1].ms;
            // Each step is nominally 100 ms, so consecutive voltage commands should be roughly
            // that far apart.
            EXPECT_GE(gap, 80);
            EXPECT_LE(gap, 400);
        }
    }
    // Once the run finishes, its task id, cycle count and step index go back to their stopped
    // values.
    const cfg_list_settings_t settings = list.get_settings(PLIB_CH_1);
    EXPECT_EQ(settings.task_id, -1);
    EXPECT_EQ(settings.completed_cycles, 0);
    EXPECT_EQ(settings.step_index, -1);
}

TEST(cfg_data_list, on_pc_pause_holds_the_step_and_stop_switches_off)
{
    list_fixture_t fixture("Puma-A");
    cfg_data_list_t& list = *fixture.m_list;
    const std::string voltage = voltage_prefix(fixture);
    list.set_use_on_pc(PLIB_CH_1, 1);
    // Zero cycles runs until stopped, so the list is still running when the pause comes.
    list.set_cycles(PLIB_CH_1, 0);
    ASSERT_TRUE(list.toggle_start_stop(PLIB_CH_1, THREE_STEPS));
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    ASSERT_TRUE(list.toggle_pause(PLIB_CH_1));
    EXPECT_EQ(list.get_run_state(PLIB_CH_1), CFG_LIST_PAUSED);
    const cfg_list_settings_t paused = list.get_settings(PLIB_CH_1);
    EXPECT_GE(paused.task_id, 0);
    fixture.take_log();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // While paused, the timer sends nothing and the step index stays where the pause left it.
    EXPECT_TRUE(fixture.take_log().empty());
    EXPECT_EQ(list.get_settings(PLIB_CH_1).step_index, paused.step_index);

    ASSERT_TRUE(list.toggle_pause(PLIB_CH_1));
    EXPECT_EQ(list.get_run_state(PLIB_CH_1), CFG_LIST_RUNNING);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // After resuming, 300 ms covers several 100 ms steps, so at least one voltage command must
    // appear.
    EXPECT_FALSE(only_starting(fixture.take_log(), voltage).empty());

    ASSERT_TRUE(list.toggle_start_stop(PLIB_CH_1, THREE_STEPS));
    EXPECT_EQ(list.get_run_state(PLIB_CH_1), CFG_LIST_STOPPED);
    const cfg_list_settings_t stopped = list.get_settings(PLIB_CH_1);
    EXPECT_EQ(stopped.task_id, -1);
    EXPECT_EQ(stopped.step_index, -1);
    EXPECT_EQ(stopped.completed_cycles, 0);
    const std::vector<logged_t> at_stop = fixture.take_log();
    ASSERT_FALSE(at_stop.empty());
    // Stopping a running on-PC list switches the output off as its last command.
    EXPECT_NE(at_stop.back().command.find("OFF"), std::string::npos) << at_stop.back().command;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    // After the stop, no timer tick may send anything more.
    EXPECT_TRUE(fixture.take_log().empty());
}

TEST(cfg_data_list, on_pc_cycles_zero_runs_on_until_stopped)
{
    list_fixture_t fixture("Puma-A");
    cfg_data_list_t& list = *fixture.m_list;
    list.set_use_on_pc(PLIB_CH_1, 1);
    list.set_cycles(PLIB_CH_1, 0);
    const cfg_list_steps_t short_steps{step_of(1, 1, 0.5, 0.02), step_of(2, 2, 0.5, 0.02)};
    ASSERT_TRUE(list.toggle_start_stop(PLIB_CH_1, short_steps));
    const auto end = clock_t_::now() + std::chrono::seconds(10);
    // Waits, with a bound, for five full passes over the two 20 ms steps. The completed cycle
    // count keeps rising because zero cycles never ends the run.
    while (list.get_settings(PLIB_CH_1).completed_cycles < 5 && clock_t_::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(list.get_settings(PLIB_CH_1).completed_cycles, 5);
    EXPECT_EQ(list.get_run_state(PLIB_CH_1), CFG_LIST_RUNNING);
    ASSERT_TRUE(list.toggle_start_stop(PLIB_CH_1, short_steps));
    EXPECT_EQ(list.get_run_state(PLIB_CH_1), CFG_LIST_STOPPED);
}

TEST(cfg_data_list, pausing_a_stopped_list_changes_nothing)
{
    list_fixture_t fixture("Puma-A");
    cfg_data_list_t& list = *fixture.m_list;
    int changes = 0;
    list.set_change_callback([&changes](plib_ch_t) { ++changes; });
    for (const std::int32_t on_pc : {0, 1}) {
        SCOPED_TRACE(on_pc);
        list.set_use_on_pc(PLIB_CH_1, on_pc);
        // Pausing a stopped list reports success but changes no state in either mode.
        EXPECT_TRUE(list.toggle_pause(PLIB_CH_1));
        EXPECT_EQ(list.get_run_state(PLIB_CH_1), CFG_LIST_STOPPED);
        EXPECT_EQ(list.get_settings(PLIB_CH_1).task_id, -1);
    }
    // No change callback and no traffic, so a no-op pause is silent.
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(fixture.take_raw().empty());
}

TEST(cfg_data_list, a_step_of_one_and_a_half_milliseconds_lasts_one_timer_period)
{
    list_fixture_t fixture("Puma-A");
    cfg_data_list_t& list = *fixture.m_list;
    const std::string voltage = voltage_prefix(fixture);
    list.set_use_on_pc(PLIB_CH_1, 1);
    list.set_cycles(PLIB_CH_1, 2);
    const cfg_list_steps_t quick{step_of(1, 1, 0.5, 0.0015), step_of(2, 2, 0.5, 0.0015), step_of(3, 3, 0.5, 0.0015)};
    const auto start = clock_t_::now();
    ASSERT_TRUE(list.toggle_start_stop(PLIB_CH_1, quick));
    ASSERT_TRUE(wait_stopped(list, PLIB_CH_1, std::chrono::seconds(10)));
    // Eight ticks of the 10 ms timer at most, not 1.5 s per step.
    EXPECT_LT(std::chrono::duration<double>(clock_t_::now() - start).count(), 1.0);
    // 3 steps × 2 cycles gives 6 voltage commands, even though each step is shorter than one timer
    // period.
    EXPECT_EQ(only_starting(fixture.take_log(), voltage).size(), 6u);
}

TEST(cfg_data_list, a_lost_connection_pauses_the_on_pc_task)
{
    list_fixture_t fixture("Puma-A");
    cfg_data_list_t& list = *fixture.m_list;
    list.set_use_on_pc(PLIB_CH_1, 1);
    list.set_cycles(PLIB_CH_1, 0);
    ASSERT_TRUE(list.toggle_start_stop(PLIB_CH_1, THREE_STEPS));
    const std::int32_t id = list.get_settings(PLIB_CH_1).task_id;
    ASSERT_GE(id, 0);
    // What the identification object does on disconnect: the driver's session becomes 0.
    const remote_session_t session = fixture.m_drv.get_session();
    ::testing::internal::CaptureStdout();
    fixture.m_drv.set_session(0);
    const auto end = clock_t_::now() + std::chrono::seconds(5);
    // Polls, with a bound, until the timer reports the task disabled.
    while (
        nsp::timer::lib_timer_t::instance().is_task_enabled(static_cast<std::uint32_t>(id)) && clock_t_::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(nsp::timer::lib_timer_t::instance().is_task_enabled(static_cast<std::uint32_t>(id)));
    EXPECT_NE(console.find("the connection disconnected!\n"), std::string::npos) << console;
    // Losing the connection disables the task but leaves the run state as running.
    EXPECT_EQ(list.get_run_state(PLIB_CH_1), CFG_LIST_RUNNING);
    // The list data is destroyed before the session is restored. The fixture's teardown then
    // closes the driver with the session it opened.
    fixture.m_list.reset();
    fixture.m_drv.set_session(session);
}

TEST(cfg_data_list, destroying_the_list_data_ends_its_runs)
{
    list_fixture_t fixture("Puma-A");
    fixture.m_list->set_use_on_pc(PLIB_CH_1, 1);
    fixture.m_list->set_cycles(PLIB_CH_1, 0);
    const cfg_list_steps_t short_steps{step_of(1, 1, 0.5, 0.02), step_of(2, 2, 0.5, 0.02)};
    ASSERT_TRUE(fixture.m_list->toggle_start_stop(PLIB_CH_1, short_steps));
    // Lets the two 20 ms steps run a few times before the list data is destroyed mid-run.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    fixture.m_list.reset();
    fixture.take_log();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // After destruction, no command reaches the instrument, so the timer task ended with the list
    // data.
    EXPECT_TRUE(fixture.take_log().empty());
}

TEST(cfg_data_list, in_the_instrument_the_run_state_goes_to_the_driver)
{
    list_fixture_t fixture("Raven-D");
    cfg_data_list_t& list = *fixture.m_list;
    int changes = 0;
    list.set_change_callback([&changes](plib_ch_t) { ++changes; });
    // use_on_pc defaults to 0, so the start goes to the driver and no timer task is made.
    ASSERT_TRUE(list.toggle_start_stop(PLIB_CH_1, THREE_STEPS));
    EXPECT_EQ(list.get_run_state(PLIB_CH_1), CFG_LIST_RUNNING);
    EXPECT_FALSE(fixture.take_raw().empty());
    EXPECT_EQ(list.get_settings(PLIB_CH_1).task_id, -1);
    ASSERT_TRUE(list.toggle_start_stop(PLIB_CH_1, THREE_STEPS));
    // Start and stop each notify once.
    EXPECT_EQ(changes, 2);

    fixture.m_drv.close();
    // With the driver closed, the toggle fails, and the failed toggle does not notify.
    EXPECT_FALSE(list.toggle_start_stop(PLIB_CH_1, THREE_STEPS));
    EXPECT_EQ(changes, 2);
}

} // namespace
