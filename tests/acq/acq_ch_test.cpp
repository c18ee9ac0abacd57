// Channel buffers fed with readings of chosen time stamps: the window copy
// against its rule written out as a plain scan, the capacity, and times that
// keep running when the 32-bit millisecond stamps wrap.

#include "acq/acq_ch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace {

// Compared against after a copy for an unknown quantity, to show that copy_window returns false
// before it writes elapsed.
constexpr double NOT_SET = -12345; // the elapsed left by a copy that does not set it

// Current and power are offset from voltage by 1000 and 2000, so the first value copied shows
// which of the three buffers copy_window read, e.g. 1000 for current at index 0.
plib_latest_data_t reading(std::uint32_t stamp, double voltage)
{
    plib_latest_data_t data;
    data.voltage = voltage;
    data.current = voltage + 1000;
    data.power = voltage + 2000;
    data.time_stamp = stamp;
    return data;
}

// A recording channel fed with one reading per stamp, voltage = its index.
acq_ch_t recorded(const std::vector<std::uint32_t>& stamps, std::size_t capacity = acq_ch_t::DEFAULT_CAPACITY)
{
    // With no driver the channel only stores what append hands it; measure then returns 1, as a
    // later test checks.
    acq_ch_t ch(PLIB_CH_1, nullptr, capacity);
    // Without recording, append only updates the latest reading and the buffers stay empty.
    ch.set_recording(true);
    for (std::size_t index = 0; index < stamps.size(); ++index) {
        ch.append(reading(stamps[index], static_cast<double>(index)));
    }
    return ch;
}

// The window rule as a scan: from the first sample at or after start, up to
// but not including the sample just before the first one a window's width
// after it (or the newest when there is none). Empty result: output unchanged.
std::optional<plib_samples_t> scan_window(const std::vector<plib_sample_t>& samples, double start, double end)
{
    std::size_t i = 0;
    // The negated comparison lets a NaN start match no sample, so i runs to the end and the result
    // is empty; times are the store's milliseconds, turned into seconds since the first sample.
    while (i < samples.size() && !((samples[i].second - samples[0].second) / 1000 >= start)) {
        ++i;
    }
    if (i == samples.size()) {
        return std::nullopt;
    }
    std::size_t k = i;
    // A NaN width never compares true either, so k reaches the end and the copy runs up to, but
    // not including, the newest sample.
    while (k < samples.size() && !((samples[k].second - samples[i].second) / 1000 >= end - start)) {
        ++k;
    }
    // k == 0 only when i == 0 and the width is zero or negative, giving an empty copy. For the
    // even stamps with start 0.2 and end 1.7: i = 1 (0.5 s), the first sample 1.5 s past it is k =
    // 4 (3000), stop = 3, so indexes 1 and 2 are copied.
    const std::size_t stop = k == samples.size() ? samples.size() - 1 : (k == 0 ? 0 : k - 1);
    plib_samples_t copy;
    for (std::size_t j = i; j < stop; ++j) {
        copy.emplace_back(samples[j].first, (samples[j].second - samples[0].second) / 1000);
    }
    return copy;
}

std::vector<double> values_of(const plib_samples_t& samples)
{
    std::vector<double> values;
    for (const auto& sample : samples) {
        values.push_back(sample.first);
    }
    return values;
}

// Tells an output left untouched apart from one replaced by an empty copy, since both "no width"
// and "starts after the newest" copy nothing.
const plib_samples_t SENTINEL = {{-1, -1}};

struct window_row_t {
    const char* name;
    std::vector<std::uint32_t> stamps;
    double start;
    double end;
    bool copied; // false: the output keeps the sentinel
    std::vector<double> values; // voltages copied (= sample indexes)
    // Expected span of the whole buffer, newest minus oldest in seconds, whatever the window: 2.5
    // for the even stamps, 2 for the repeated ones, 0 for a single or no sample.
    double elapsed;
};

TEST(AcqChWindow, CopiesTheSamplesTheRuleNames)
{
    const std::vector<std::uint32_t> even = {1000, 1500, 2000, 2500, 3000, 3500};
    const std::vector<std::uint32_t> repeated = {1000, 1000, 1000, 2000, 2000, 3000};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In "repeated start time" the first sample at or after 0.5 s is index 3 (2000); the first one
    // a second after it is index 5, so only index 3 is copied.
    const std::vector<window_row_t> rows = {
        {"empty buffer", {}, 0, 10, false, {}, 0},
        {"first second", even, 0, 1, true, {0}, 2.5},
        {"all but the newest", even, 0, 100, true, {0, 1, 2, 3, 4}, 2.5},
        {"starts on a sample", even, 0.5, 1.5, true, {1}, 2.5},
        {"starts between samples", even, 0.2, 1.7, true, {1, 2}, 2.5},
        {"negative start", even, -5, 1, true, {0, 1, 2, 3, 4}, 2.5},
        {"no width", even, 0, 0, true, {}, 2.5},
        {"half a second", even, 0, 0.5, true, {}, 2.5},
        {"starts on the newest", even, 2.5, 3, true, {}, 2.5},
        {"starts after the newest", even, 2.6, 5, false, {}, 2.5},
        {"NaN start", even, nan, 5, false, {}, 2.5},
        {"NaN end", even, 0, nan, true, {0, 1, 2, 3, 4}, 2.5},
        {"repeated times", repeated, 0, 1, true, {0, 1}, 2},
        {"repeated start time", repeated, 0.5, 1.5, true, {3}, 2},
        {"one sample", {7000}, 0, 1, true, {}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const acq_ch_t ch = recorded(row.stamps);
        plib_samples_t out = SENTINEL;
        double elapsed = NOT_SET;
        // A known quantity returns true even when nothing is copied, and elapsed is set in every
        // such case.
        ASSERT_TRUE(ch.copy_window(PLIB_WAVE_VOLTAGE, row.start, row.end, &out, elapsed));
        EXPECT_DOUBLE_EQ(elapsed, row.elapsed);
        if (!row.copied) {
            EXPECT_EQ(out, SENTINEL);
            continue;
        }
        EXPECT_EQ(values_of(out), row.values);
        for (const auto& sample : out) {
            const auto index = static_cast<std::size_t>(sample.first);
            // The stamps here only grow, so the unsigned difference is the plain time since the
            // first sample.
            EXPECT_DOUBLE_EQ(sample.second, (row.stamps[index] - row.stamps[0]) / 1000.0);
        }
    }
}

TEST(AcqChWindow, ChoosesTheBufferByQuantity)
{
    const acq_ch_t ch = recorded({1000, 2000, 3000});
    const struct {
        std::int32_t quantity;
        bool known;
        double first_value;
    } rows[] = {
        {PLIB_WAVE_VOLTAGE, true, 0},
        {PLIB_WAVE_CURRENT, true, 1000},
        {PLIB_WAVE_POWER, true, 2000},
        {3, false, 0},
        {-1, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.quantity);
        plib_samples_t out = SENTINEL;
        double elapsed = NOT_SET;
        // Three samples with a window of 0 to 100 s give all but the newest, hence the expected
        // size of 2.
        EXPECT_EQ(ch.copy_window(row.quantity, 0, 100, &out, elapsed), row.known);
        if (row.known) {
            ASSERT_EQ(out.size(), 2u);
            EXPECT_EQ(out[0].first, row.first_value);
        } else {
            EXPECT_EQ(out, SENTINEL);
            EXPECT_EQ(elapsed, NOT_SET);
        }
    }
    double elapsed = NOT_SET;
    // A null output still gets elapsed: 3000 minus 1000 ms is 2 s.
    EXPECT_TRUE(ch.copy_window(PLIB_WAVE_VOLTAGE, 0, 100, nullptr, elapsed));
    EXPECT_DOUBLE_EQ(elapsed, 2);
}

// Long buffers over several storage blocks, irregular steps with repeats, and
// windows of every kind: the searches must find what the scan finds.
TEST(AcqChWindow, AgreesWithAScanOnRandomBuffers)
{
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::uniform_int_distribution<std::uint32_t> step(0, 3);
        std::vector<std::uint32_t> stamps;
        // Steps of 0 to 3 ms over 150000 readings run well past the 100000 * seed ms left before
        // the wrap, and the zero steps make repeated times.
        std::uint32_t stamp = 0xFFFFFFFFu - 100000u * seed; // wraps part-way in
        for (std::size_t index = 0; index < 150000; ++index) {
            stamp += step(random);
            stamps.push_back(stamp);
        }
        const acq_ch_t ch = recorded(stamps);
        const acq_sample_store_t& store = *ch.buffer(PLIB_WAVE_VOLTAGE);
        std::vector<plib_sample_t> samples;
        // The scan reads the times back from the store, so it checks the search against the same
        // continuous times the channel kept across the wrap.
        for (std::size_t index = 0; index < store.size(); ++index) {
            samples.push_back(store[index]);
        }
        const double span = (samples.back().second - samples.front().second) / 1000;
        // Starts range a second before the first sample to a second after the newest, covering
        // both empty cases.
        std::uniform_real_distribution<double> position(-1, span + 1);
        std::uniform_real_distribution<double> width(0, span / 4);
        std::uniform_int_distribution<int> exact(0, static_cast<int>(samples.size()) - 1);
        for (int window = 0; window < 60; ++window) {
            // Half the windows start exactly on a sample's time.
            const double start = window % 2 == 0
                ? position(random)
                : (samples[static_cast<std::size_t>(exact(random))].second - samples[0].second) / 1000;
            // Every third window is 0 to 4 ms wide, about one step, testing zero and tiny widths:
            // window 0 gives 0, 3 gives 0.003, 6 gives 0.001.
            const double end = start + (window % 3 == 0 ? 0.001 * (window % 5) : width(random));
            plib_samples_t out = SENTINEL;
            double elapsed = NOT_SET;
            ASSERT_TRUE(ch.copy_window(PLIB_WAVE_VOLTAGE, start, end, &out, elapsed));
            const auto expected = scan_window(samples, start, end);
            EXPECT_EQ(out, expected ? *expected : SENTINEL) << "window " << start << " to " << end;
            EXPECT_DOUBLE_EQ(elapsed, span);
        }
    }
}

TEST(AcqChBuffer, HoldsOneSampleOverItsCapacity)
{
    // Capacity counts one sample short of what the buffer holds: capacity + 1 readings fit without
    // the buffer being full, and capacity 0 still takes one.
    for (const std::size_t capacity : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
        SCOPED_TRACE(capacity);
        acq_ch_t ch(PLIB_CH_2, nullptr, capacity);
        ch.set_recording(true);
        for (std::uint32_t index = 0; index <= capacity; ++index) {
            ch.append(reading(index * 100, index));
        }
        EXPECT_EQ(ch.buffer(PLIB_WAVE_VOLTAGE)->size(), capacity + 1);
        EXPECT_TRUE(ch.is_recording());
        EXPECT_FALSE(ch.is_buffer_full());

        // The first reading past what the buffer holds is not stored, marks it full and stops
        // recording; the power buffer is checked to show all quantities stop together.
        ch.append(reading(100000, 9));
        EXPECT_EQ(ch.buffer(PLIB_WAVE_POWER)->size(), capacity + 1);
        EXPECT_TRUE(ch.is_buffer_full());
        EXPECT_FALSE(ch.is_recording());
        EXPECT_EQ(ch.get_latest().voltage, 9) << "the latest reading is kept all the same";

        // Clearing empties every buffer and resets the full flag and elapsed.
        ch.clear();
        EXPECT_TRUE(ch.buffer(PLIB_WAVE_CURRENT)->empty());
        EXPECT_FALSE(ch.is_buffer_full());
        EXPECT_EQ(ch.get_elapsed(), 0);
    }
}

TEST(AcqChBuffer, AppendsOnlyWhileRecording)
{
    acq_ch_t ch(PLIB_CH_1, nullptr);
    ch.append(reading(1000, 1));
    EXPECT_TRUE(ch.buffer(PLIB_WAVE_VOLTAGE)->empty());
    EXPECT_EQ(ch.get_latest().voltage, 1);
    ch.set_recording(true);
    ch.append(reading(2000, 2));
    ch.append(reading(2600, 3));
    EXPECT_EQ(ch.buffer(PLIB_WAVE_VOLTAGE)->size(), 2u);
    // Elapsed runs from the first recorded reading, 2000, not from the unrecorded 1000: 600 ms is
    // 0.6 s.
    EXPECT_DOUBLE_EQ(ch.get_elapsed(), 0.6);
    plib_latest_data_t ignored;
    EXPECT_EQ(ch.measure(ignored), 1) << "no driver to ask";
}

TEST(AcqChClock, StepsAcrossTheWrapAndHoldsWhenSetBack)
{
    const struct {
        std::uint32_t from;
        std::uint32_t to;
        double step;
    } rows[] = {
        {3, 5, 2},
        {0xFFFFFF00u, 0x100u, 512},
        {0xFFFFFFFFu, 0, 1},
        {0, 0x7FFFFFFFu, 2147483647.0},
        {5, 3, 0},
        {0x100u, 0xFFFFFF00u, 0},
        {42, 42, 0},
    };
    // Each expected step is the forward difference modulo 2^32 when it is at most 0x7FFFFFFF, else
    // 0: 0xFFFFFF00 to 0x100 is 256 + 256 = 512, while 5 to 3 wraps to 0xFFFFFFFE and counts as a
    // set-back.
    for (const auto& row : rows) {
        EXPECT_EQ(acq_stamp_step_ms(row.from, row.to), row.step) << row.from << " -> " << row.to;
    }
}

TEST(AcqChClock, ElapsedKeepsGrowingAcrossTheWrap)
{
    std::vector<std::uint32_t> stamps;
    for (std::uint32_t index = 0; index < 8; ++index) {
        stamps.push_back(0xFFFFFFFFu - 1499u + index * 500u); // the fourth one wraps
    }
    acq_ch_t ch = recorded(stamps);
    // Eight readings 500 ms apart give 7 * 500 ms = 3.5 s, unbroken by the wrap.
    EXPECT_DOUBLE_EQ(ch.get_elapsed(), 3.5);
    plib_samples_t out;
    double elapsed = 0;
    ASSERT_TRUE(ch.copy_window(PLIB_WAVE_VOLTAGE, 0, 100, &out, elapsed));
    // A window of 0 to 100 s leaves out the newest of the eight samples.
    ASSERT_EQ(out.size(), 7u);
    for (std::size_t index = 0; index < out.size(); ++index) {
        EXPECT_DOUBLE_EQ(out[index].second, 0.5 * static_cast<double>(index));
    }

    // A clock set back an hour neither runs the times backwards nor jumps them 49 days ahead.
    const std::uint32_t last = stamps.back();
    // The set-back reading adds a step of 0, holding elapsed at 3.5; the next one, 500 ms later,
    // adds 0.5 for 4.0.
    ch.append(reading(last - 3600000u, 8));
    ch.append(reading(last - 3600000u + 500u, 9));
    EXPECT_DOUBLE_EQ(ch.get_elapsed(), 4.0);
}

} // namespace
