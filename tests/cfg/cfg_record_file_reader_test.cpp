/*
 * Tests the record reader and its line scanner: cfg_scan_record_line has to give the field count
 * of sscanf with "%lf," fields and the values of strtod. cfg_read_record_file has to take the
 * channel count from the header, split data lines into per-channel voltage and current columns
 * under one time column, and stop at the first bad line. cfg_data_wave_t's registry gives one id
 * to each loaded path. Files are written into a temporary folder, and the diagnostics go to string
 * streams that several tests search. Copies damaged by cfg_mutated check that a read keeps its
 * columns consistent.
 */
#include "cfg/cfg_record_file_reader.h"
#include "cfg/cfg_record_line_scan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include "cfg/cfg_data_wave.h"
#include "cfg_device_fixture.h"
#include "cfg_mutation.h"

namespace {

// The header the recorder writes, for count channels.
std::string header(const std::string& count, int columns_of)
{
    // The count is text so that non-numbers and huge values can be written. columns_of is separate
    // so that the count and the column titles can disagree.
    std::string text = "Product type : KVROrca-B\nProduct SRLN : KVROB300300000\n"
                       "Product Software Version : 1.04.02.7\nNumber of channels : "
                       + count + "\nSoftware Version : V1.0.3R1\nFile type: CSV\nFile version: 1.0\n"
                                 "Interval : 0.5S\nDate : 2026-12-12 10:00:00\nTime";
    // Each channel adds a voltage and a current column after Time, so a line of n channels holds 1
    // + 2n fields.
    for (int ch = 1; ch <= columns_of; ++ch) {
        text += ",CH" + std::to_string(ch) + " VOLT,CH" + std::to_string(ch) + " CURR";
    }
    return text + "\n";
}

TEST(cfg_record_scan, converts_fields_as_sscanf_counts_them)
{
    const struct {
        const char* line;
        int count;
        double first;
    } rows[] = {
        {"0.500,1.000,2.000", 3, 0.5},
        {"", -1, 0},
        {"   \t", -1, 0},
        {"abc", 0, 0},
        {" 1.5, 2.5,3", 3, 1.5},
        {"1.5 ,2.5", 1, 1.5}, // a literal comma does not skip blanks
        {"1.5,", 1, 1.5},
        {"1.5,x", 1, 1.5},
        {"+2.25,1", 2, 2.25},
        {"-0.125,1", 2, -0.125},
        {"0x10,1", 2, 16},
        {"1e3,2,3,4,5,6,7,8,9,10,11", 9, 1000},
        {"1.000\r", 1, 1},
        {"1e999,1", 2, HUGE_VAL},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        // Fields start at zero so that a field the scanner leaves unwritten cannot match by
        // chance.
        double fields[9] = {};
        const std::string line = row.line;
        EXPECT_EQ(cfg_scan_record_line(line.data(), line.size(), fields, 9), row.count);
        // Rows with a count of 0 or -1 convert nothing, so there is no first value to compare.
        if (row.count > 0) {
            EXPECT_EQ(fields[0], row.first);
        }
    }
}

// Whatever path a number takes, it reads as strtod reads it.
TEST(cfg_record_scan, numbers_read_as_strtod_reads_them)
{
    // Magnitudes are a six-digit fraction scaled by 2 to the power -20 up to 39, signed at random
    // and printed in one of nine formats, so each conversion path has to agree with strtod bit for
    // bit.
    std::mt19937_64 random(7);
    const char* shapes[] = {"%.3f", "%.0f", "%.7f", "%.8f", "%.1f", "%.15g", "%g", "%.3e", "%.17g"};
    for (int i = 0; i < 200000; ++i) {
        const double magnitude = std::ldexp(static_cast<double>(random() % 1000000) / 1000000.0,
                                            static_cast<int>(random() % 60) - 20);
        const double value = (random() & 1) != 0 ? -magnitude : magnitude;
        char text[64];
        std::snprintf(text, sizeof text, shapes[random() % 9], value);
        double field = 0;
        ASSERT_EQ(cfg_scan_record_line(text, std::strlen(text), &field, 1), 1) << text;
        ASSERT_EQ(field, std::strtod(text, nullptr)) << text;
    }
    // Edge texts include a bare leading or trailing point, leading zeros, and negative zero, whose
    // sign is checked apart from its value because -0.0 equals 0.0.
    for (const char* text : {"12345678", "1234567.1234567", "0.12345678", "-.5", "5.", "00000001.5", "-0.000"}) {
        double field = 0;
        ASSERT_EQ(cfg_scan_record_line(text, std::strlen(text), &field, 1), 1) << text;
        EXPECT_EQ(field, std::strtod(text, nullptr)) << text;
        EXPECT_EQ(std::signbit(field), std::signbit(std::strtod(text, nullptr))) << text;
    }
}

// Lines of digits, points, signs and commas in any order: the count and the
// values are sscanf's own, whichever way each line is read.
TEST(cfg_record_scan, random_lines_read_as_sscanf_reads_them)
{
    std::mt19937 random(11);
    // Digits appear four times and commas four times, so most lines hold numbers and separators.
    // sizeof minus 1 leaves out the terminating zero.
    const char alphabet[] = "0123456789012345678901234567890123456789..--,,,,";
    for (int i = 0; i < 100000; ++i) {
        std::string line(random() % 40, ' ');
        for (char& c : line) {
            c = alphabet[random() % (sizeof alphabet - 1)];
        }
        double expected[9] = {};
        // sscanf with nine fields is the reference, and the scanner is given room for the same
        // nine.
        const int expected_count = std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf", &expected[0],
                                               &expected[1], &expected[2], &expected[3], &expected[4], &expected[5],
                                               &expected[6], &expected[7], &expected[8]);
        double fields[9] = {};
        ASSERT_EQ(cfg_scan_record_line(line.data(), line.size(), fields, 9), expected_count) << line;
        for (int k = 0; k < expected_count; ++k) {
            ASSERT_EQ(fields[k], expected[k]) << line << " field " << k;
        }
    }
}

TEST(cfg_record_file, reads_every_complete_line_per_channel)
{
    cfg_temp_dir_t dir;
    // Rows show that a cut last line is dropped, a last line without a line feed is kept, CR LF
    // ends are accepted, and a blank line or a line with too many fields ends the data. A header
    // with no data gives zero samples.
    const struct {
        const char* name;
        int channels;
        std::string data;
        std::size_t samples;
    } rows[] = {
        {"two channels", 2, "0.000,1.000,0.100,2.000,0.200\n0.500,1.500,0.150,2.500,0.250\n", 2},
        {"cut last line", 3, "0.000,1,2,3,4,5,6\n0.500,1,2,3,4,5,6\n1.000,1,2,3", 2},
        {"no final line feed", 1, "0.000,1,2\n0.500,1,2", 2},
        {"windows line ends", 1, "0.000,1,2\r\n0.500,1,2\r\n", 2},
        {"blank line ends the data", 1, "0.000,1,2\n\n0.500,1,2\n", 1},
        {"too many fields end the data", 1, "0.000,1,2\n0.500,1,2,3,4\n", 1},
        {"header only", 4, "", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.write("file.csv", header(std::to_string(row.channels), row.channels) + row.data);
        std::ostringstream diagnostics;
        const cfg_record_read_result_t read = cfg_read_record_file(path, diagnostics);
        ASSERT_EQ(read.status, CFG_RECORD_READ_OK);
        EXPECT_EQ(read.channel_count, row.channels);
        ASSERT_EQ(read.data.voltage.size(), static_cast<std::size_t>(row.channels));
        EXPECT_EQ(read.data.sample_count(), row.samples);
        for (int ch = 0; ch < row.channels; ++ch) {
            EXPECT_EQ(read.data.voltage[ch].size(), row.samples);
            EXPECT_EQ(read.data.current[ch].size(), row.samples);
        }
        // find_result:1 in the diagnostics marks that the header was recognized.
        EXPECT_NE(diagnostics.str().find("[CFG_WAVE_DEBUG ]: open_load_file: find_result:1"), std::string::npos);
    }
}

TEST(cfg_record_file, keeps_values_and_times_of_each_channel)
{
    cfg_temp_dir_t dir;
    const std::string path = dir.write("file.csv", header("2", 2) + "0.000,1.000,0.100,2.000,0.200\n"
                                                                     "0.500,1.500,0.150,-2.500,0.250\n");
    std::ostringstream diagnostics;
    const cfg_record_read_result_t read = cfg_read_record_file(path, diagnostics);
    ASSERT_EQ(read.status, CFG_RECORD_READ_OK);
    // Samples pair each value with the shared time column, and index 1 is the second channel.
    const plib_samples_t volts_2{{2.0, 0.0}, {-2.5, 0.5}};
    const plib_samples_t amps_1{{0.1, 0.0}, {0.15, 0.5}};
    EXPECT_EQ(read.data.voltage_samples(1), volts_2);
    EXPECT_EQ(read.data.current_samples(0), amps_1);
    // An index outside the channels gives an empty list instead of failing.
    EXPECT_TRUE(read.data.voltage_samples(2).empty());
    EXPECT_TRUE(read.data.current_samples(-1).empty());
    const std::string echoed = diagnostics.str();
    // Each data line is echoed to the diagnostics.
    EXPECT_NE(echoed.find("0.500,1.500,0.150,-2.500,0.250\n"), std::string::npos);
    EXPECT_NE(echoed.find("[CFG_WAVE_DEBUG ]: open_load_file: Number2\n"), std::string::npos);
    // count5 is the field count per line for two channels: one time plus two channels of two
    // fields.
    EXPECT_NE(echoed.find("[CFG_WAVE_DEBUG ]: open_load_file: count5\n"), std::string::npos);
}

TEST(cfg_record_file, refuses_files_that_are_no_record)
{
    cfg_temp_dir_t dir;
    const struct {
        const char* name;
        std::string content;
        int channel_count;
    } rows[] = {
        {"no column header", "Number of channels : 2\n0.000,1,2,3,4\n", 2},
        {"no channel count", "Time,CH1 VOLT,CH1 CURR\n0.000,1,2\n", 0},
        {"empty", "", 0},
        {"zero channels", header("0", 0), 0},
        {"five channels", header("5", 4), 0},
        {"negative count", header("-1", 1), 0},
        {"two billion channels", header("2000000000", 1), 0},
        {"beyond 32 bits", header("99999999999999999999", 1), 0},
        {"no digits", header("many", 1), 0},
        {"binary", std::string("\0\x01\xff\n\n\0", 6), 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::ostringstream diagnostics;
        const cfg_record_read_result_t read = cfg_read_record_file(dir.write("bad.csv", row.content), diagnostics);
        EXPECT_EQ(read.status, CFG_RECORD_READ_NOT_A_RECORD);
        EXPECT_EQ(read.channel_count, row.channel_count);
        EXPECT_TRUE(read.data.voltage.empty());
        EXPECT_NE(diagnostics.str().find("find_result:0"), std::string::npos);
    }
    std::ostringstream diagnostics;
    // A file that cannot be opened gets its own status, apart from one that opens but is no
    // record.
    EXPECT_EQ(cfg_read_record_file(dir.write("x", "") + ".missing", diagnostics).status, CFG_RECORD_READ_NOT_OPENED);
}

TEST(cfg_record_file, a_bad_line_early_in_a_long_file_ends_the_read_there)
{
    cfg_temp_dir_t dir;
    std::string content = header("1", 1);
    for (int i = 0; i < 200000; ++i) {
        // Line index 9 is bad, so the nine lines before it are all that is read.
        content += i == 9 ? "cut\n" : "0.500,1.000,2.000\n";
    }
    std::ostringstream diagnostics;
    const cfg_record_read_result_t read = cfg_read_record_file(dir.write("long.csv", content), diagnostics);
    ASSERT_EQ(read.status, CFG_RECORD_READ_OK);
    EXPECT_EQ(read.data.voltage[0].size(), 9u);
    // The room set aside for the whole file is given back.
    EXPECT_LT(read.data.voltage[0].capacity(), 100u);
    EXPECT_LT(read.data.time.capacity(), 100u);
    // No good line is echoed after "cut", which shows that reading stopped there.
    EXPECT_EQ(diagnostics.str().find("0.500,1.000,2.000\n", diagnostics.str().find("cut\n")), std::string::npos);
}

// Lines cut by the file's read chunks, with and without a final line feed.
TEST(cfg_record_file, every_line_of_a_file_of_many_chunks_is_read_in_order)
{
    cfg_temp_dir_t dir;
    for (const bool final_line_feed : {true, false}) {
        SCOPED_TRACE(final_line_feed);
        std::string content = header("2", 2);
        constexpr int LINES = 150000;
        for (int i = 0; i < LINES; ++i) {
            char line[96];
            // Fields use several formats, including a negative fraction and an exponent, so that
            // values split by a chunk edge are still checked.
            std::snprintf(line, sizeof line, "%.3f,%d.%03d,-0.%03d,%d,%.6e\n", i * 0.5, i % 1000, i % 997, i % 991,
                          i, i * 2.0);
            content += line;
        }
        if (!final_line_feed) {
            // Removing the last character drops the final line feed, so the last line ends at end
            // of file.
            content.pop_back();
        }
        std::ostringstream diagnostics;
        const cfg_record_read_result_t read = cfg_read_record_file(dir.write("many.csv", content), diagnostics);
        ASSERT_EQ(read.status, CFG_RECORD_READ_OK);
        ASSERT_EQ(read.data.sample_count(), static_cast<std::size_t>(LINES));
        for (int i = 0; i < LINES; ++i) {
            ASSERT_EQ(read.data.time[i], i * 0.5) << i;
            ASSERT_EQ(read.data.voltage[0][i], ((i % 1000) * 1000 + i % 997) / 1000.0) << i;
            ASSERT_EQ(read.data.current[0][i], -((i % 991) / 1000.0)) << i;
            ASSERT_EQ(read.data.voltage[1][i], i) << i;
            ASSERT_EQ(read.data.current[1][i], i * 2.0) << i;
        }
    }
}

TEST(cfg_record_file, a_line_longer_than_the_read_chunk_is_read_whole)
{
    cfg_temp_dir_t dir;
    // 3 << 20 is 3 MiB of blanks before the first number; %lf skips leading blanks, so the line
    // has to be kept whole across chunks.
    const std::string padding(3 << 20, ' ');
    const std::string path = dir.write("long.csv", header("1", 1) + padding + "0.250,1,2\n0.500,3,4\n");
    std::ostringstream diagnostics;
    const cfg_record_read_result_t read = cfg_read_record_file(path, diagnostics);
    ASSERT_EQ(read.status, CFG_RECORD_READ_OK);
    const plib_samples_t volts{{1, 0.25}, {3, 0.5}};
    EXPECT_EQ(read.data.voltage_samples(0), volts);
}

// A file without line feeds would otherwise be held in memory whole.
TEST(cfg_record_file, a_line_of_more_than_64_mib_ends_the_read)
{
    cfg_temp_dir_t dir;
    // Once with a good line after the oversized one and once with nothing, and both keep only the
    // sample before it.
    for (const char* after : {"\n0.500,3,4\n", ""}) {
        const std::string path = dir.write("huge.csv", header("1", 1) + "0.000,1,2\n"
                                                           + std::string((64 << 20) + 1, '7') + after);
        std::ostringstream diagnostics;
        const cfg_record_read_result_t read = cfg_read_record_file(path, diagnostics);
        ASSERT_EQ(read.status, CFG_RECORD_READ_OK);
        EXPECT_EQ(read.data.voltage_samples(0), (plib_samples_t{{1, 0}}));
        // Keeping the diagnostics under 1 MiB shows that the oversized line is not echoed.
        EXPECT_LT(diagnostics.str().size(), std::size_t{1} << 20);
    }
}

TEST(cfg_data_wave_registry, hands_out_one_identifier_per_path)
{
    cfg_temp_dir_t dir;
    // A wave built with nullptr is enough for loading files, which need no device.
    cfg_data_wave_t wave(nullptr);
    std::ostringstream diagnostics;
    wave.set_diagnostics(&diagnostics);
    const std::string first = dir.write("first.csv", header("2", 2) + "0.000,1,2,3,4\n");
    const std::string second = dir.write("second.csv", header("3", 3) + "0.000,1,2,3,4,5,6\n");
    const std::string broken = dir.write("broken.csv", "Number of channels : 2\n");

    // -7 only shows that a successful load overwrites the count.
    std::int32_t channels = -7;
    EXPECT_EQ(wave.load_file(first, channels), 1);
    EXPECT_EQ(channels, 2);
    // The second load of a path does not read the file again, even when it changed.
    dir.write("first.csv", "gone");
    EXPECT_EQ(wave.load_file(first, channels), 1);
    EXPECT_EQ(channels, 2);
    // A file that is no record gets no id and leaves the count from the previous load unchanged.
    EXPECT_EQ(wave.load_file(broken, channels), cfg_data_wave_t::LOAD_NOT_A_RECORD);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(wave.load_file(second, channels), 2);
    EXPECT_EQ(channels, 3);
    // A missing file resets the count to 0.
    EXPECT_EQ(wave.load_file(dir.write("y", "") + ".missing", channels), cfg_data_wave_t::LOAD_NOTHING_READ);
    EXPECT_EQ(channels, 0);

    cfg_loaded_wave_t data;
    ASSERT_TRUE(wave.get_loaded_data(2, data));
    EXPECT_EQ(data.channel_count, 3);
    // The third channel's current is 6, the last field of the single line, at time 0.
    EXPECT_EQ(data.current_samples(2), (plib_samples_t{{6, 0}}));
    // Failed loads took no id, so only 1 and 2 exist.
    EXPECT_FALSE(wave.get_loaded_data(3, data));
    EXPECT_FALSE(wave.get_loaded_data(-1, data));

    diagnostics.str("");
    // Prints time, voltage and current for each channel of id 1's single line: 1 and 2 for the
    // first channel, 3 and 4 for the second.
    wave.print_loaded_data(1);
    EXPECT_EQ(diagnostics.str(), "[CFG_WAVE_DEBUG ]: _print_load_file_data: time:0\n"
                                 "[CFG_WAVE_DEBUG ]: _print_load_file_data: volt:1\n"
                                 "[CFG_WAVE_DEBUG ]: _print_load_file_data: curr:2\n"
                                 "[CFG_WAVE_DEBUG ]: _print_load_file_data: time:0\n"
                                 "[CFG_WAVE_DEBUG ]: _print_load_file_data: volt:3\n"
                                 "[CFG_WAVE_DEBUG ]: _print_load_file_data: curr:4\n");
}

TEST(cfg_record_file, damaged_files_are_read_without_harm)
{
    cfg_temp_dir_t dir;
    const std::string good = header("3", 3) + "0.000,1.000,0.100,2.000,0.200,3.000,0.300\n"
                                              "0.500,1.500,0.150,2.500,0.250,3.500,0.350\n"
                                              "1.000,1.250,0.125,2.250,0.225,3.250,0.325\n";
    // 400 fixed seeds give the same damaged copies on every run.
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        std::ostringstream diagnostics;
        const cfg_record_read_result_t read
            = cfg_read_record_file(dir.write("damaged.csv", cfg_mutated(good, seed)), diagnostics);
        // Whatever the damage, the count stays at most 4 and every column matches the shared
        // sample count. Up to 20 samples covers lines that the repeat edit copies.
        ASSERT_LE(read.channel_count, 4) << seed;
        ASSERT_EQ(read.data.voltage.size(), read.data.current.size()) << seed;
        ASSERT_LE(read.data.sample_count(), 20u) << seed;
        for (std::size_t ch = 0; ch < read.data.voltage.size(); ++ch) {
            ASSERT_EQ(read.data.voltage[ch].size(), read.data.sample_count()) << seed;
            ASSERT_EQ(read.data.current[ch].size(), read.data.sample_count()) << seed;
        }
    }
}

} // namespace
