// Record file text: the header lines, numbers with three decimals exactly as
// printf writes them, and file writes whose failures all come back.

#include "acq/acq_record_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> lines_of(const std::string& text)
{
    // getline splits only on '\n', so a '\r' would stay in the line. That is what lets
    // IdentityTextsStayOnTheirLines see CRs.
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        lines.push_back(line);
    }
    return lines;
}

// '#' in the mask stands for any digit.
bool matches_mask(const std::string& text, const std::string& mask)
{
    if (text.size() != mask.size()) {
        return false;
    }
    for (std::size_t index = 0; index < text.size(); ++index) {
        const bool digit = text[index] >= '0' && text[index] <= '9';
        // Lengths must match first. After that, each '#' needs a digit and every other mask
        // character must match exactly, so "ab#" matches "ab7" but not "abx".
        if (mask[index] == '#' ? !digit : text[index] != mask[index]) {
            return false;
        }
    }
    return true;
}

std::string printf_fixed3(double value)
{
    // 400 chars hold "%.3f" of any double: at most 309 integer digits, plus sign, point and three
    // decimals.
    char text[400];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::string fixed3(double value)
{
    std::string text;
    acq_append_fixed3(text, value);
    return text;
}

TEST(AcqRecordText, HeaderLinesInOrder)
{
    acq_record_header_t header;
    header.model = "Orca-B";
    header.serial_number = "KVROB300300000";
    header.version = "1.04.02.7";
    header.software_version = "V1.0.3R1";
    header.channels = {PLIB_CH_1, PLIB_CH_2};
    header.interval = 0.5;
    // The current time is used, so the date line is checked only by its shape.
    const std::vector<std::string> lines = lines_of(acq_record_header_text(header, std::time(nullptr)));
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "Product type : Orca-B");
    EXPECT_EQ(lines[1], "Product SRLN : KVROB300300000");
    EXPECT_EQ(lines[2], "Product Software Version : 1.04.02.7");
    EXPECT_EQ(lines[3], "Number of channels : 2");
    EXPECT_EQ(lines[4], "Software Version : V1.0.3R1");
    EXPECT_EQ(lines[5], "File type: CSV");
    EXPECT_EQ(lines[6], "File version: 1.0");
    EXPECT_EQ(lines[7], "Interval : 0.5S");
    EXPECT_TRUE(matches_mask(lines[8], "Date : ####-##-## ##:##:##")) << lines[8];
    EXPECT_EQ(lines[9], "Time,CH1 VOLT,CH1 CURR,CH2 VOLT,CH2 CURR");
}

TEST(AcqRecordText, IntervalAndColumnsByCase)
{
    const struct {
        double interval;
        std::vector<plib_ch_t> channels;
        const char* interval_line;
        const char* columns;
    } rows[] = {
        {1, {PLIB_CH_1}, "Interval : 1S", "Time,CH1 VOLT,CH1 CURR"},
        {0.05, {}, "Interval : 0.05S", "Time"},
        {1.23456789, {PLIB_CH_1, PLIB_CH_2, PLIB_CH_3, PLIB_CH_4}, "Interval : 1.23457S",
            "Time,CH1 VOLT,CH1 CURR,CH2 VOLT,CH2 CURR,CH3 VOLT,CH3 CURR,CH4 VOLT,CH4 CURR"},
        {3600, {PLIB_CH_3}, "Interval : 3600S", "Time,CH3 VOLT,CH3 CURR"},
    };
    for (const auto& row : rows) {
        acq_record_header_t header;
        header.interval = row.interval;
        header.channels = row.channels;
        const auto lines = lines_of(acq_record_header_text(header, 0));
        ASSERT_EQ(lines.size(), 10u);
        EXPECT_EQ(lines[3], "Number of channels : " + std::to_string(row.channels.size()));
        EXPECT_EQ(lines[7], row.interval_line);
        EXPECT_EQ(lines[9], row.columns);
    }
}

TEST(AcqRecordText, IdentityTextsStayOnTheirLines)
{
    acq_record_header_t header;
    // The explicit lengths keep embedded characters, including the NUL in the serial. The header
    // drops NUL, CR and LF from each text, so the serial becomes "KVROB3" and a version of "\n"
    // becomes empty.
    header.model = std::string("Orca-B\r\n", 8);
    header.serial_number = std::string("KVR\0OB\n3", 8);
    header.version = "\n";
    header.software_version = "V1\r.0";
    const auto lines = lines_of(acq_record_header_text(header, 0));
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "Product type : Orca-B");
    EXPECT_EQ(lines[1], "Product SRLN : KVROB3");
    EXPECT_EQ(lines[2], "Product Software Version : ");
    EXPECT_EQ(lines[4], "Software Version : V1.0");
}

TEST(AcqRecordText, ThreeDecimalsAsPrintf)
{
    const double inf = std::numeric_limits<double>::infinity();
    // These include ties and near-ties such as 0.0005 and 2.675, negative zero, values that round
    // to zero, huge magnitudes, infinities, NaN and the smallest denormal.
    const std::vector<double> values = {0, -0.0, 0.0005, 0.0015, 0.0625, 1.0005, 2.675, 999.9995, 0.9995, -0.0001,
        -0.0005, -2.675, 12.3456789, 5.0004, 4294967.295, 1e14, 1e15, 1e20, -1e300, inf, -inf,
        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min(), 0.1, 0.7, 123456.0005};
    for (const double value : values) {
        EXPECT_EQ(fixed3(value), printf_fixed3(value)) << value;
    }

    // Readings of every size, and thousandths and half-thousandths, which sit
    // next to the ties.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> exponent(-6, 12);
    std::uniform_int_distribution<long long> thousandths(-100000000, 100000000);
    for (int index = 0; index < 200000; ++index) {
        // Magnitudes run from 1e-6 to 1e12, with the sign alternating.
        const double any = std::pow(10.0, exponent(random)) * (index % 2 == 0 ? 1 : -1);
        // Exact thousandths up to ±100000, every third one shifted by half a thousandth.
        const double near_tie = static_cast<double>(thousandths(random)) / 1000 + (index % 3 == 0 ? 0.0005 : 0);
        // ASSERT stops at the first mismatch, so 200000 rounds cannot flood the output.
        ASSERT_EQ(fixed3(any), printf_fixed3(any)) << any;
        ASSERT_EQ(fixed3(near_tie), printf_fixed3(near_tie)) << near_tie;
    }
}

TEST(AcqRecordFile, EveryFailureComesBack)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "acq_record_file.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    const struct {
        const char* name;
        std::string path;
        acq_file_result_t::code_t code;
    } rows[] = {
        {"written", (dir / "ok.csv").string(), acq_file_result_t::OK},
        {"missing folder", (dir / "gone" / "x.csv").string(), acq_file_result_t::OPEN_FAILED},
        {"a folder", dir.string(), acq_file_result_t::OPEN_FAILED},
        {"empty path", "", acq_file_result_t::OPEN_FAILED},
        {"full disk", "/dev/full", acq_file_result_t::CLOSE_FAILED},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const acq_file_result_t result = acq_write_file(row.path, "a", "1.000,2.000\n");
        EXPECT_EQ(result.code, row.code);
        // The result converts to true only for OK.
        EXPECT_EQ(static_cast<bool>(result), row.code == acq_file_result_t::OK);
        if (row.code != acq_file_result_t::OK) {
            EXPECT_NE(result.error, 0);
        }
    }
    // A write larger than any stdio buffer fails at the write itself.
    EXPECT_EQ(acq_write_file("/dev/full", "w", std::string(1 << 20, 'x')).code, acq_file_result_t::WRITE_FAILED);
    std::filesystem::remove_all(dir);
}

} // namespace
