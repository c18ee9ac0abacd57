// The acquisition object polling a simulated Orca-B over VXI-11 on its timer
// task, and fed readings of chosen time stamps directly: latest readings,
// notices, the poll period, memory and file recording with their automatic
// stops, export, and record files that cannot be written.

#include "acq/acq_main.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "remote/remote_main.h"
#include "support/kvr_sim_process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using clock_t_ = std::chrono::steady_clock;

constexpr std::size_t HEADER_LINES = 10;
// No window copy produces this pair, since its time is -1. An output that still equals it after a
// call was left untouched by that call.
const plib_samples_t SENTINEL = {{-1, -1}};

// Waits, bounded, until done() holds.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s)
{
    // The deadline is fixed once, and done() is checked before it each round. A condition that
    // already holds returns true without sleeping, and the answer can lag the event by up to about
    // 5 ms.
    const auto deadline = clock_t_::now() + limit;
    while (!done()) {
        if (clock_t_::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::vector<std::string> file_lines(const std::string& path)
{
    std::vector<std::string> lines;
    // A path that cannot be opened gives an empty vector and no error, because getline fails at
    // once on the closed stream.
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> data_lines(const std::string& path)
{
    const auto lines = file_lines(path);
    // A file of ten or fewer lines gives no data lines, and so does a missing file. Otherwise the
    // header is dropped, so 13 lines give 3.
    return lines.size() <= HEADER_LINES ? std::vector<std::string>{}
                                        : std::vector<std::string>(lines.begin() + HEADER_LINES, lines.end());
}

// count numbers with three decimals, separated by commas.
bool is_record_line(const std::string& line, std::size_t count)
{
    std::size_t numbers = 0;
    std::size_t at = 0;
    // The loop runs while at <= size, so the field after the last comma is checked too. An empty
    // line yields one empty field, which fails.
    while (at <= line.size()) {
        // find returns npos when no comma is left, and min clamps that to the line's end.
        const std::size_t comma = std::min(line.find(',', at), line.size());
        const std::string field = line.substr(at, comma - at);
        const std::size_t point = field.find('.');
        // A leading minus is skipped by the digit check. The point may not follow it directly, so
        // "-.500" fails.
        const std::size_t first_digit = !field.empty() && field[0] == '-' ? 1 : 0;
        // size - point == 4 means exactly three digits after the point. Tracing "-12.345":
        // first_digit 1, point 3, size 7, and 7 - 3 = 4, so it passes; "1.50" fails.
        if (point == std::string::npos || point == first_digit || field.size() - point != 4
            || field.find_first_not_of("0123456789.", first_digit) != std::string::npos
            || field.find('.', point + 1) != std::string::npos) {
            return false;
        }
        ++numbers;
        // After the last field, at becomes size + 1, which ends the loop.
        at = comma + 1;
    }
    return numbers == count;
}

double first_number(const std::string& line)
{
    // This parses the Time column, up to the first comma. A line with no comma is parsed whole,
    // and std::stod throws if nothing numeric leads it.
    return std::stod(line.substr(0, line.find(',')));
}

// The notices an acquisition sent, counted.
class notices_t {
public:
    void add(plib_acq_notify_t notice)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The ternary picks which counter to bump, so any notice other than POLLED counts as full.
        ++(notice == PLIB_ACQ_NOTIFY_POLLED ? m_polls : m_full);
    }
    int polls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_polls;
    }
    int full() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_full;
    }
    // Waits, bounded, for count more polls than now.
    bool more_polls(int count)
    {
        // The target is relative to the count at the call, so polls that finished earlier cannot
        // satisfy it. It waits up to eventually's default of 10 s.
        const int target = polls() + count;
        return eventually([&] { return polls() >= target; });
    }

private:
    // The mutex is mutable so the const getters can lock it. Notices arrive from the acquisition's
    // callback while the test thread reads the counts.
    mutable std::mutex m_mutex;
    int m_polls = 0;
    int m_full = 0;
};

// An acquisition over an Orca-B driver (two channels) and a temporary
// folder; with a simulator the driver is connected and the timer polls it.
class acq_fixture_t : public ::testing::Test {
protected:
    // Members are built in declaration order: the simulator first, then m_remote, then m_drv. That
    // order gives the driver a remote object that already exists.
    explicit acq_fixture_t(bool with_sim)
        : m_sim(with_sim ? std::make_unique<kvr_sim_process_t>(std::vector<std::string>{"inst0=Orca-B"}) : nullptr)
        , m_drv(&m_remote, "Orca-B")
    {
        // Without a simulator the driver is never opened, so the fed fixture touches no
        // instrument.
        if (m_sim) {
            EXPECT_TRUE(m_sim->running());
            EXPECT_EQ(m_drv.open(m_sim->instr_resource()), 0);
        }
        // mkdtemp replaces the trailing XXXXXX in place, so pattern afterwards names the created
        // folder. data() gives the writable buffer it needs.
        std::string pattern = (fs::temp_directory_path() / "acq_main.XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        make_acq(acq_ch_t::DEFAULT_CAPACITY);
    }
    ~acq_fixture_t() override
    {
        // The acquisition holds &m_drv, so it is destroyed before the driver closes and before the
        // folder holding its record files is removed.
        m_acq.reset();
        if (m_sim) {
            m_drv.close();
        }
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(m_dir, ignored);
    }

    void make_acq(std::size_t capacity)
    {
        // The old acquisition goes first, while the notices object its callback points at still
        // exists. Only after that is the notices object replaced.
        m_acq.reset();
        m_notices = std::make_unique<notices_t>();
        m_acq = std::make_unique<acq_main_t>(&m_drv, capacity);
        notices_t* pnotices = m_notices.get();
        // The raw pointer ties each callback to the notices object made for its own acquisition,
        // and the fixture's m_notices owns that object.
        m_acq->set_notify_callback([pnotices](plib_acq_notify_t notice) { pnotices->add(notice); });
    }

    acq_main_t& acq() { return *m_acq; }
    notices_t& notices() { return *m_notices; }
    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    int record(plib_record_parameter_set_msg_t msg) { return m_acq->set_record_parameter(msg); }
    // This overload is for messages whose type alone says everything, such as PLIB_RECORD_CLEAR.
    int record(std::uint32_t type)
    {
        plib_record_parameter_set_msg_t msg;
        msg.type = type;
        return record(msg);
    }
    // Destination and path go as two messages, each checked separately. record_path points into
    // file's buffer, so it stays valid only for the call.
    void to_file(const std::string& file)
    {
        plib_record_parameter_set_msg_t msg;
        msg.type = PLIB_RECORD_DESTINATION;
        msg.destination = PLIB_RECORD_TO_FILE;
        EXPECT_EQ(record(msg), 0);
        msg.type = PLIB_RECORD_PATH;
        msg.record_path = file.c_str();
        EXPECT_EQ(record(msg), 0);
    }
    // The fields are filled once and the message is sent four times with only the type changed, so
    // each send applies one field. Enable is always 1.
    void auto_stop(std::uint32_t mode, std::uint32_t seconds, std::uint32_t points)
    {
        plib_record_parameter_set_msg_t msg;
        msg.auto_stop_enable = 1;
        msg.auto_stop_mode = mode;
        msg.auto_stop_time = seconds;
        msg.auto_stop_points = points;
        for (const auto type : {PLIB_RECORD_AUTO_STOP_ENABLE, PLIB_RECORD_AUTO_STOP_MODE, PLIB_RECORD_AUTO_STOP_TIME,
                 PLIB_RECORD_AUTO_STOP_POINTS}) {
            msg.type = type;
            EXPECT_EQ(record(msg), 0);
        }
    }
    void run(std::uint8_t on)
    {
        plib_record_parameter_set_msg_t msg;
        msg.type = PLIB_RECORD_RUN;
        msg.run = on;
        EXPECT_EQ(record(msg), 0);
    }
    int export_to(const char* file)
    {
        plib_record_parameter_set_msg_t msg;
        msg.type = PLIB_RECORD_EXPORT;
        msg.export_path = file;
        return record(msg);
    }
    // This identity feeds the record header; ExportWritesTheHeaderAndEverySample passes a model
    // ending in CR LF here.
    void set_identity(const std::string& model)
    {
        plib_acq_parameter_set_msg_t msg;
        msg.type = PLIB_ACQ_PARAMETER_IDENTITY;
        msg.manufacturer = "Corvane Sim";
        msg.model = model;
        msg.serial_number = "KVROB300300000";
        msg.version = "1.04.02.7";
        EXPECT_EQ(acq().set_parameter(msg), 0);
    }
    plib_record_run_state_info_t run_state()
    {
        plib_record_run_state_info_t info;
        EXPECT_EQ(acq().get_record_run_state(info), 0);
        return info;
    }
    bool running() { return run_state().running != 0; }
    // Samples in CH1's buffers, read through the window copy, which leaves
    // out the newest.
    std::size_t samples()
    {
        plib_samples_t ch1 = SENTINEL;
        plib_samples_t ch2 = SENTINEL;
        plib_latest_vector_msg_t msg;
        msg.outputs = {{PLIB_CH_1, &ch1}, {PLIB_CH_2, &ch2}};
        // A window from 0 s to 1e12 s covers every time stamp a test can produce.
        msg.window_start = 0;
        msg.window_end = 1e12;
        EXPECT_EQ(acq().get_latest_vector(msg), 0);
        // The +1 adds back the newest sample that the copy leaves out, so a three-sample copy
        // reports 4. A CH1 still equal to SENTINEL counts as zero.
        return ch1 == SENTINEL ? 0 : ch1.size() + 1;
    }

    std::unique_ptr<kvr_sim_process_t> m_sim;
    remote_if_t m_remote;
    drv_if_t m_drv;
    fs::path m_dir;
    std::unique_ptr<notices_t> m_notices;
    std::unique_ptr<acq_main_t> m_acq;
};

// Polled by the timer from a simulated instrument.
class acq_sim_fixture_t : public acq_fixture_t {
protected:
    acq_sim_fixture_t()
        : acq_fixture_t(true)
    {
    }
};

// Fed readings of chosen stamps; the poll task waits an hour, so only the
// test's readings arrive.
class acq_fed_fixture_t : public acq_fixture_t {
protected:
    acq_fed_fixture_t()
        : acq_fixture_t(false)
    {
        // 3600 s becomes a 3,600,000 ms period, so the timer does not poll within a test. Enabling
        // is still needed: in the "polling disabled" row of
        // NoFileWithoutPathOrPollingWhileMemoryFills, run(1) while disabled leaves recording
        // stopped.
        acq().set_interval(3600);
        acq().set_enable(1);
    }
    void feed(std::uint32_t stamp, double volts)
    {
        std::map<plib_ch_t, plib_latest_data_t> readings;
        // CH1's second field appears in the CH1 VOLT column and its first in CH1 CURR, with the
        // third as their product. For example, volts 2 records 2.000 V and 0.200 A, and its power
        // sample is 0.4.
        readings[PLIB_CH_1] = {volts / 10, volts, volts * volts / 10, stamp};
        readings[PLIB_CH_2] = {0.25, 2.5, 0.625, stamp};
        // CH4 never reaches the record: each line holds five numbers, Time plus CH1 and CH2.
        readings[PLIB_CH_4] = {9, 9, 81, stamp}; // a channel an Orca-B lacks
        acq().take_readings(readings);
    }
};

using AcqPolling = acq_sim_fixture_t;
using AcqRecording = acq_sim_fixture_t;
using AcqFed = acq_fed_fixture_t;

TEST_F(AcqPolling, EnableZeroMeasuresNothing)
{
    acq().set_interval(0.02);
    // The log is cleared after the interval is set, so any MEASURE found later came from a poll.
    m_sim->control("clear-log inst0");
    std::this_thread::sleep_for(300ms);
    // No polls appear because enable is still at its initial value.
    EXPECT_EQ(notices().polls(), 0);
    std::map<plib_ch_t, plib_latest_data_t> latest;
    EXPECT_EQ(acq().get_latest(latest), 0);
    EXPECT_TRUE(latest.empty());
    EXPECT_EQ(m_sim->control("log inst0").find("MEASURE"), std::string::npos);

    acq().set_enable(1);
    ASSERT_TRUE(notices().more_polls(1));
    EXPECT_NE(m_sim->control("log inst0").find("MEASURE:VOLTAGE? CH2"), std::string::npos);
    acq().set_enable(0);
    std::this_thread::sleep_for(100ms); // a poll under way may still finish
    // The log is cleared only after the wait, so a MEASURE from a finishing poll is not mistaken
    // for a new one.
    m_sim->control("clear-log inst0");
    const int polls = notices().polls();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(notices().polls(), polls);
    EXPECT_EQ(m_sim->control("log inst0").find("MEASURE"), std::string::npos);
}

TEST_F(AcqPolling, ReadingsArrivePerChannelAfterTheFirstPoll)
{
    ASSERT_EQ(m_drv.set_voltage(PLIB_CH_1, 5), 0);
    ASSERT_EQ(m_drv.set_current(PLIB_CH_1, 1), 0);
    ASSERT_EQ(m_drv.set_output(PLIB_CH_1, PLIB_SWITCH_ON), 0);
    ASSERT_EQ(m_sim->control("load inst0 2 5"), "ok");
    ASSERT_EQ(m_drv.set_voltage(PLIB_CH_2, 2), 0);
    ASSERT_EQ(m_drv.set_current(PLIB_CH_2, 1), 0);
    ASSERT_EQ(m_drv.set_output(PLIB_CH_2, PLIB_SWITCH_ON), 0);

    acq().set_interval(0.02);
    std::map<plib_ch_t, plib_latest_data_t> latest;
    EXPECT_EQ(acq().get_latest(latest), 0);
    EXPECT_TRUE(latest.empty());

    acq().set_enable(1);
    ASSERT_TRUE(notices().more_polls(1));
    EXPECT_EQ(acq().get_latest(latest), 0);
    ASSERT_EQ(latest.size(), 2u);
    // Wall-clock milliseconds are truncated to 32 bits to match the reading stamps.
    const auto now = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    const struct {
        plib_ch_t ch;
        double volts;
        double amperes;
    } rows[] = {{PLIB_CH_1, 5, 0.5}, {PLIB_CH_2, 2, 0.4}};
    for (const auto& row : rows) {
        const plib_latest_data_t& reading = latest.at(row.ch);
        EXPECT_NEAR(reading.voltage, row.volts, 0.01) << row.ch;
        EXPECT_NEAR(reading.current, row.amperes, 0.002) << row.ch;
        // Unsigned subtraction followed by a signed cast survives a wrap. For example, now = 5 and
        // stamp = 0xFFFFFFF0 give 21.
        EXPECT_LT(std::abs(static_cast<std::int32_t>(now - reading.time_stamp)), 10000) << row.ch;
    }
    // Nothing was recording, so there is no buffer-full notice.
    EXPECT_EQ(notices().full(), 0);
}

TEST_F(AcqPolling, IntervalBecomesTheTimerPeriod)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rows show the seconds-to-ms conversion truncating: 1.9999 s is 1999.9 ms and gives 1999,
    // and 0.0005 s gives 0. Negative and NaN inputs give 0, and 1e10 s clamps to 0xFFFFFFFE.
    const struct {
        double seconds;
        std::uint32_t period_ms;
    } rows[] = {
        {0.0005, 0},
        {1.9999, 1999},
        {0.05, 50},
        {1, 1000},
        {0.5, 500},
        {-1, 0},
        {nan, 0},
        {1e10, 0xFFFFFFFEu},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.seconds);
        acq().set_interval(row.seconds);
        EXPECT_EQ(acq().get_poll_period_ms(), row.period_ms);
        // Resetting to 7 s first means the record-parameter path must produce the period itself
        // rather than inherit it from set_interval.
        acq().set_interval(7);
        plib_record_parameter_set_msg_t msg;
        msg.type = PLIB_RECORD_INTERVAL;
        msg.interval = row.seconds;
        EXPECT_EQ(record(msg), 0);
        EXPECT_EQ(acq().get_poll_period_ms(), row.period_ms);
    }

    // The timer keeps to it: a period of 0 ms polls on every tick, one of
    // 1999 ms not within the next second.
    acq().set_enable(1);
    acq().set_interval(0.0005);
    EXPECT_TRUE(notices().more_polls(5));
    acq().set_interval(1.9999);
    const int polls = notices().polls();
    std::this_thread::sleep_for(1s);
    EXPECT_LE(notices().polls(), polls + 1) << "only a poll already under way may finish";
}

TEST_F(AcqRecording, BufferFullNoticeOncePerArming)
{
    make_acq(3); // four samples at most
    acq().set_interval(0.02);
    acq().set_enable(1);
    run(1);
    ASSERT_TRUE(eventually([&] { return notices().full() == 1; }));
    // Filling the buffers also ends the recording.
    EXPECT_FALSE(running());
    EXPECT_EQ(samples(), 4u);

    // Full again without a clear: no second notice.
    run(1);
    ASSERT_TRUE(notices().more_polls(5));
    EXPECT_EQ(notices().full(), 1);
    EXPECT_EQ(samples(), 4u);

    // The clear empties the buffers and re-arms the notice, so the next fill sends notice number
    // 2.
    EXPECT_EQ(record(PLIB_RECORD_CLEAR), 0);
    EXPECT_EQ(samples(), 0u);
    run(1);
    ASSERT_TRUE(eventually([&] { return notices().full() == 2; }));
    ASSERT_TRUE(notices().more_polls(3));
    EXPECT_EQ(notices().full(), 2);
}

TEST_F(AcqRecording, RecordingStopsByItself)
{
    const struct {
        const char* name;
        bool to_file;
        std::uint32_t mode;
        std::uint32_t seconds;
        std::uint32_t points;
    } rows[] = {
        {"file by points", true, PLIB_AUTO_STOP_BY_POINTS, 0, 10},
        {"file by time", true, PLIB_AUTO_STOP_BY_TIME, 1, 0},
        {"memory by points", false, PLIB_AUTO_STOP_BY_POINTS, 0, 5},
        {"memory by time", false, PLIB_AUTO_STOP_BY_TIME, 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh acquisition, so notices, buffers and run state start empty.
        make_acq(acq_ch_t::DEFAULT_CAPACITY);
        set_identity("Orca-B");
        const std::string file = path(std::string(row.name) + ".csv");
        if (row.to_file) {
            to_file(file);
        }
        auto_stop(row.mode, row.seconds, row.points);
        acq().set_interval(0.02);
        acq().set_enable(1);
        run(1);
        EXPECT_TRUE(running());
        ASSERT_TRUE(eventually([&] { return !running(); }));
        const double elapsed = run_state().elapsed;
        const std::size_t count = samples();
        if (row.mode == PLIB_AUTO_STOP_BY_TIME) {
            // A time limit must be reached, but the stop must come within the following second.
            EXPECT_GE(elapsed, row.seconds);
            EXPECT_LT(elapsed, row.seconds + 1.0);
        }
        if (!row.to_file) {
            if (row.mode == PLIB_AUTO_STOP_BY_POINTS) {
                // In memory, a points limit leaves exactly that many samples.
                EXPECT_EQ(count, row.points);
            }
            // Three more polls while still enabled must add nothing.
            ASSERT_TRUE(notices().more_polls(3));
            EXPECT_EQ(samples(), count) << "stopped means stopped";
            continue;
        }

        const auto lines = file_lines(file);
        ASSERT_GT(lines.size(), HEADER_LINES);
        // The header carries the identity set above, the two channels of an Orca-B, and the 0.02 s
        // interval.
        EXPECT_EQ(lines[0], "Product type : Orca-B");
        EXPECT_EQ(lines[3], "Number of channels : 2");
        EXPECT_EQ(lines[7], "Interval : 0.02S");
        EXPECT_EQ(lines[9], "Time,CH1 VOLT,CH1 CURR,CH2 VOLT,CH2 CURR");
        const auto data = data_lines(file);
        double previous = 0;
        for (const auto& line : data) {
            EXPECT_TRUE(is_record_line(line, 5)) << line;
            // Times never decrease from one line to the next.
            EXPECT_GE(first_number(line), previous) << line;
            previous = first_number(line);
        }
        if (row.mode == PLIB_AUTO_STOP_BY_POINTS) {
            EXPECT_EQ(data.size(), row.points);
        } else {
            // The limit is checked before each line: the last one reaches it.
            EXPECT_DOUBLE_EQ(first_number(data.back()), std::round(elapsed * 1000) / 1000);
            // Only the last line may reach the limit; the one before it is still under it.
            if (data.size() > 1) {
                EXPECT_LT(first_number(data[data.size() - 2]), row.seconds);
            }
        }
        ASSERT_TRUE(notices().more_polls(3));
        EXPECT_EQ(data_lines(file).size(), data.size()) << "stopped means stopped";
    }
}

TEST_F(AcqRecording, NoFileWithoutPathOrPollingWhileMemoryFills)
{
    const struct {
        const char* name;
        bool with_path;
        std::int32_t enable_at_start;
    } rows[] = {
        {"empty record path", false, 1},
        {"polling disabled", true, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        make_acq(acq_ch_t::DEFAULT_CAPACITY);
        const std::string file = path(std::string(row.name) + ".csv");
        // The first row gives an empty record path.
        to_file(row.with_path ? file : std::string());
        acq().set_interval(0.02);
        acq().set_enable(row.enable_at_start);
        run(1);
        // Polling is enabled only after run(1), so in the second row the run request came while
        // polling was off.
        acq().set_enable(1);
        // Memory keeps filling even though no recording started and no file was created.
        ASSERT_TRUE(eventually([&] { return samples() >= 3; }));
        EXPECT_FALSE(running());
        EXPECT_FALSE(fs::exists(file));
    }
}

TEST_F(AcqRecording, ExportWritesTheHeaderAndEverySample)
{
    set_identity("Orca-B\r\n");
    acq().set_interval(0.02);
    acq().set_enable(1);
    run(1);
    ASSERT_TRUE(eventually([&] { return samples() >= 5; }));
    run(0);
    const std::size_t count = samples();
    plib_record_parameter_set_msg_t msg;
    // The interval is changed after recording, and the exported header shows it as "1S", so export
    // uses the current value.
    msg.type = PLIB_RECORD_INTERVAL;
    msg.interval = 1;
    EXPECT_EQ(record(msg), 0);

    const std::string file = path("export.csv");
    EXPECT_EQ(export_to(file.c_str()), 0);
    const auto lines = file_lines(file);
    // Each sample becomes one line after the header.
    ASSERT_EQ(lines.size(), HEADER_LINES + count);
    EXPECT_EQ(lines[0], "Product type : Orca-B");
    EXPECT_EQ(lines[7], "Interval : 1S");
    // Times count from the first sample, so the first line starts at 0.000.
    EXPECT_EQ(lines[HEADER_LINES].substr(0, 6), "0.000,");
    double previous = 0;
    for (std::size_t index = HEADER_LINES; index < lines.size(); ++index) {
        EXPECT_TRUE(is_record_line(lines[index], 5)) << lines[index];
        EXPECT_GE(first_number(lines[index]), previous);
        previous = first_number(lines[index]);
    }
}

TEST_F(AcqFed, ExportReportsWhatBecameOfTheFile)
{
    const std::string missing = path("gone/export.csv");
    const std::string empty = path("empty.csv");
    const struct {
        const char* name;
        const char* file;
        int feeds;
        bool written;
    } rows[] = {
        {"empty buffers", empty.c_str(), 0, true},
        {"missing folder", missing.c_str(), 3, false},
        {"full disk", "/dev/full", 3, false},
        {"no path", nullptr, 3, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Clearing between rows keeps each export to that row's readings.
        EXPECT_EQ(record(PLIB_RECORD_CLEAR), 0);
        run(1);
        for (int index = 0; index < row.feeds; ++index) {
            // The stamps are 0, 100 and 200 ms.
            feed(static_cast<std::uint32_t>(index * 100), 1);
        }
        // Export succeeds with empty buffers, and fails for a missing folder, /dev/full or a null
        // path.
        EXPECT_EQ(export_to(row.file) == 0, row.written);
    }
    // The empty row's file holds the header and nothing else.
    EXPECT_EQ(file_lines(empty).size(), HEADER_LINES);
}

TEST_F(AcqFed, StampsThatWrapKeepTimesIncreasing)
{
    const std::string file = path("wrap.csv");
    to_file(file);
    run(1); // no reading yet: the first one starts the file's clock
    // first is 2^32 - 1000, so first + 1000 wraps to stamp 0.
    const std::uint32_t first = 0xFFFFFFFFu - 999u;
    for (std::uint32_t index = 0; index < 6; ++index) {
        // The third stamp, 0, is still taken as 1000 ms after the first, which gives time 1.000.
        feed(first + index * 500u, index); // the third one wraps
    }
    // Six readings 500 ms apart make 2.5 s.
    EXPECT_DOUBLE_EQ(run_state().elapsed, 2.5);
    const auto lines = data_lines(file);
    ASSERT_EQ(lines.size(), 6u);
    const char* const expected[]
        = {"0.000,0.000,0.000,2.500,0.250", "0.500,1.000,0.100,2.500,0.250", "1.000,2.000,0.200,2.500,0.250",
            "1.500,3.000,0.300,2.500,0.250", "2.000,4.000,0.400,2.500,0.250", "2.500,5.000,0.500,2.500,0.250"};
    for (std::size_t index = 0; index < lines.size(); ++index) {
        EXPECT_EQ(lines[index], expected[index]);
    }

    run(0);
    const std::string exported = path("wrap-export.csv");
    ASSERT_EQ(export_to(exported.c_str()), 0);
    // The export's data lines must match the recorded file line for line.
    EXPECT_EQ(data_lines(exported), data_lines(file));

    plib_samples_t ch1 = SENTINEL;
    plib_latest_vector_msg_t msg;
    msg.outputs = {{PLIB_CH_1, &ch1}};
    // With power and a window from 0.4 s, the reading at 0 s is outside the window and the newest,
    // at 2.5 s, is left out. Each pair is value then time, so volts 3 at 1.5 s gives {0.9, 1.5}.
    msg.quantity = PLIB_WAVE_POWER;
    msg.window_start = 0.4;
    msg.window_end = 10;
    ASSERT_EQ(acq().get_latest_vector(msg), 0);
    EXPECT_EQ(ch1, (plib_samples_t{{0.1, 0.5}, {0.4, 1.0}, {0.9, 1.5}, {1.6, 2.0}}));
    EXPECT_DOUBLE_EQ(msg.elapsed, 2.5);
}

TEST_F(AcqFed, RecordFileThatCannotBeWrittenStopsTheRecording)
{
    const fs::path folder = m_dir / "records";
    fs::create_directory(folder);
    const struct {
        const char* name;
        std::string file;
        int lines_before; // lines written before the file fails
    } rows[] = {
        {"folder removed", (folder / "run.csv").string(), 2},
        {"full disk", "/dev/full", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(record(PLIB_RECORD_CLEAR), 0);
        // Each row records to its own target.
        to_file(row.file);
        run(1);
        std::uint32_t stamp = 1000;
        for (int index = 0; index < row.lines_before; ++index) {
            feed(stamp += 500, 1);
        }
        // The /dev/full row never starts running, and the folder row is running after its two
        // lines.
        EXPECT_EQ(running(), row.lines_before > 0);
        if (row.lines_before > 0) {
            EXPECT_EQ(data_lines(row.file).size(), static_cast<std::size_t>(row.lines_before));
            // Removing the folder makes the next line's write fail, and that ends the recording.
            fs::remove_all(folder);
            feed(stamp += 500, 1);
        }
        EXPECT_FALSE(running());
        feed(stamp += 500, 1);
        // The stopped recording does not recreate the folder.
        EXPECT_FALSE(fs::exists(folder));
        // The folder row fed four readings and expects three samples; the /dev/full row fed one
        // and expects one.
        EXPECT_EQ(samples(), static_cast<std::size_t>(row.lines_before) + 1) << "samples in memory";
    }
}

TEST_F(AcqFed, WindowCopyLeavesWhatItCannotFill)
{
    run(1);
    for (std::uint32_t index = 0; index < 3; ++index) {
        // Stamps 5000, 5500 and 6000 span 1.0 s.
        feed(5000 + index * 500, index);
    }
    plib_samples_t ch1 = SENTINEL;
    plib_samples_t ch2 = SENTINEL;
    plib_latest_vector_msg_t msg;
    msg.outputs = {{PLIB_CH_1, &ch1}, {PLIB_CH_2, &ch2}};
    // The window starts at 1.5 s, past the 1.0 s elapsed, so nothing can be filled. Both outputs
    // keep SENTINEL and the call still returns 0.
    msg.window_start = 1.5;
    msg.window_end = 10;
    EXPECT_EQ(acq().get_latest_vector(msg), 0);
    EXPECT_EQ(ch1, SENTINEL);
    EXPECT_EQ(ch2, SENTINEL);
    EXPECT_DOUBLE_EQ(msg.elapsed, 1.0);

    // The call rejects this quantity value and leaves CH1 untouched.
    msg.quantity = 3;
    msg.window_start = 0;
    EXPECT_NE(acq().get_latest_vector(msg), 0);
    EXPECT_EQ(ch1, SENTINEL);

    // No sequence for CH2, none at all for CH1: the other still filled.
    msg.quantity = PLIB_WAVE_VOLTAGE;
    msg.outputs = {{PLIB_CH_2, &ch2}};
    EXPECT_EQ(acq().get_latest_vector(msg), 0);
    // CH2's voltage of 2.5 is copied at 0 s and 0.5 s, and the reading at 1.0 s is left out.
    EXPECT_EQ(ch2, (plib_samples_t{{2.5, 0}, {2.5, 0.5}}));
    // A null output pointer is accepted with status 0.
    msg.outputs = {{PLIB_CH_1, nullptr}};
    EXPECT_EQ(acq().get_latest_vector(msg), 0);
}

TEST_F(AcqFed, ParametersSetAndGotByType)
{
    plib_acq_parameter_set_msg_t set;
    set.type = PLIB_ACQ_PARAMETER_ENABLE;
    set.value = 0;
    EXPECT_EQ(acq().set_parameter(set), 0);
    EXPECT_EQ(acq().get_enable(), 0);
    // Each message is reset, so no field carries over to the next type.
    set = {};
    set.type = PLIB_ACQ_PARAMETER_IDENTITY;
    set.manufacturer = "Corvane Sim";
    set.model = "Orca-B";
    set.serial_number = "KVROB300300000";
    set.version = "1.04.02.7";
    // An IDENTITY message does not store its software_version: the rows below read "V1.0.3R1" from
    // the next message.
    set.software_version = "not this one";
    EXPECT_EQ(acq().set_parameter(set), 0);
    set = {};
    set.type = PLIB_ACQ_PARAMETER_SOFTWARE_VERSION;
    set.software_version = "V1.0.3R1";
    EXPECT_EQ(acq().set_parameter(set), 0);
    // Type 3 is accepted and changes nothing.
    set.type = 3;
    set.software_version = "ignored";
    EXPECT_EQ(acq().set_parameter(set), 0);
    // Polling is enabled again after the ENABLE 0 message, so the ENABLE row reads 1.
    acq().set_enable(1);

    const struct {
        std::uint32_t type;
        std::uint32_t value;
        const char* model;
        const char* software_version;
    } rows[] = {
        {PLIB_ACQ_PARAMETER_ENABLE, 1, "", ""},
        {PLIB_ACQ_PARAMETER_IDENTITY, 77, "Orca-B", ""},
        {PLIB_ACQ_PARAMETER_SOFTWARE_VERSION, 77, "", "V1.0.3R1"},
        {3, 77, "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        plib_acq_parameter_set_msg_t get;
        get.type = row.type;
        // Every get starts from 77, so a row still reading 77 shows that its type does not write
        // value.
        get.value = 77;
        EXPECT_EQ(acq().get_parameter(get), 0);
        EXPECT_EQ(get.value, row.value);
        EXPECT_EQ(get.model, row.model);
        EXPECT_EQ(get.software_version, row.software_version);
        if (row.type == PLIB_ACQ_PARAMETER_IDENTITY) {
            EXPECT_EQ(get.manufacturer, "Corvane Sim");
            EXPECT_EQ(get.serial_number, "KVROB300300000");
            EXPECT_EQ(get.version, "1.04.02.7");
        }
    }
}

// Polling on every tick, with a callback that asks the worker for a copy as
// the user interface does, while the object is destroyed.
TEST(AcqLifecycle, DestroyedWhilePolling)
{
    kvr_sim_process_t sim({"inst0=Orca-B"});
    ASSERT_TRUE(sim.running());
    remote_if_t remote;
    drv_if_t drv(&remote, "Orca-B");
    ASSERT_EQ(drv.open(sim.instr_resource()), 0);
    // Each round builds and destroys a fresh acquisition over the same open driver.
    for (int round = 0; round < 3; ++round) {
        std::mutex mutex;
        std::condition_variable polled;
        int polls = 0;
        auto acq = std::make_unique<acq_main_t>(&drv);
        acq_main_t* pacq = acq.get();
        // mutex, polled and polls are locals of the round, captured by reference. They must
        // outlive the acquisition, which is reset before the round ends.
        acq->set_notify_callback([&, pacq](plib_acq_notify_t) {
            std::map<plib_ch_t, plib_latest_data_t> latest;
            pacq->get_latest(latest);
            std::lock_guard<std::mutex> lock(mutex);
            ++polls;
            polled.notify_all();
        });
        // An interval of 0 gives a 0 ms period, so a poll runs on every tick.
        acq->set_interval(0);
        acq->set_enable(1);
        {
            std::unique_lock<std::mutex> lock(mutex);
            EXPECT_TRUE(polled.wait_for(lock, 10s, [&] { return polls >= 3; }));
        }
        // The acquisition is destroyed while still enabled and while callbacks may be running; the
        // round passes when reset() returns.
        acq.reset();
    }
    drv.close();
}

} // namespace
