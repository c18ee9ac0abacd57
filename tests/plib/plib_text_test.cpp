/*
 * Unit tests for the plib text conversions between instrument enums and their tokens. Work modes
 * are checked in both directions from one table, and anything unknown falls back to INDEPENDENT.
 * The four two-valued vocabularies share one table-driven test through int adapters, so each enum
 * needs only a row. Channel texts are checked as "CH" plus the value plus one, both when
 * formatting and when parsing, together with the standard exceptions the parser raises; series
 * labels come last.
 */
#include "plib/plib_text.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Pairs an enum value with its exact token, and each row is checked in both directions.
struct work_mode_row_t {
    plib_work_mode_t mode;
    const char* text;
};

const work_mode_row_t work_mode_rows[] = {
    {PLIB_WORK_MODE_INDEPENDENT, "INDEPENDENT"}, {PLIB_WORK_MODE_SERIES, "SERIES"},
    {PLIB_WORK_MODE_PARALLEL, "PARALLEL"},       {PLIB_WORK_MODE_M_INDEPEN, "M_INDEPEN"},
    {PLIB_WORK_MODE_SLAVE, "SLAVE"},             {PLIB_WORK_MODE_MASTER, "MASTER"},
    {PLIB_WORK_MODE_S_SERIES, "S_SERIES"},       {PLIB_WORK_MODE_S_PAREL, "S_PAREL"},
    {PLIB_WORK_MODE_M_SERIES, "M_SERIES"},       {PLIB_WORK_MODE_M_PAREL_1, "M_PAREL_1"},
    {PLIB_WORK_MODE_M_PAREL_2, "M_PAREL_2"},
};

TEST(plib_work_mode_text, every_token_round_trips_with_its_instrument_value)
{
    for (const auto& row : work_mode_rows) {
        EXPECT_EQ(plib_work_mode_to_text(row.mode), row.text) << row.text;
        EXPECT_EQ(plib_text_to_work_mode(row.text), row.mode) << row.text;
    }
    // Pins two raw values, because a renumbered enum would still round-trip above but would fail
    // here.
    EXPECT_EQ(static_cast<int>(plib_text_to_work_mode("M_PAREL_2")), 34);
    EXPECT_EQ(static_cast<int>(plib_text_to_work_mode("S_PAREL")), 17);
}

TEST(plib_work_mode_text, unknown_values_and_texts_fall_back_to_independent)
{
    // Numbers with no row must all print as INDEPENDENT rather than as an empty string, including
    // negatives and 35, one past the 34 of M_PAREL_2.
    for (int value : {6, 15, 18, 31, 35, -1}) {
        EXPECT_EQ(plib_work_mode_to_text(static_cast<plib_work_mode_t>(value)), "INDEPENDENT") << value;
    }
    // Matching is exact, so surrounding spaces, lower case, longer spellings, the empty text and a
    // trailing newline all miss and give INDEPENDENT.
    for (const char* text : {"PARALLEL ", " SERIES", "series", "S_PARALLEL", "M_PARALLEL_1", "", "MASTER\n"}) {
        EXPECT_EQ(plib_text_to_work_mode(text), PLIB_WORK_MODE_INDEPENDENT) << '"' << text << '"';
    }
}

// Two-valued vocabularies: {value, its text} rows plus texts that must give the default.
struct two_valued_row_t {
    const char* name;
    // Both converters are erased to int so that rows for different enums fit in one array; the
    // adapters below do the casts.
    std::string (*to_text)(int);
    int (*from_text)(const std::string&);
    const char* first_text;
    const char* second_text;
    // This is what from_text returns for unmatched text, and it need not be value 0: priority
    // defaults to CV, which its row expects as 1.
    int default_value;
    // May hold a real token equal to the default, such as "OFF" for switch, which passes because
    // it maps to the default anyway.
    std::vector<std::string> default_texts;
};

// Casts the int straight to Enum, so out-of-range values such as 2 or -1 reach the real converter
// unchanged.
template <typename Enum, std::string (*F)(Enum)>
std::string to_text_of(int value)
{
    return F(static_cast<Enum>(value));
}

template <typename Enum, Enum (*F)(const std::string&)>
int from_text_of(const std::string& text)
{
    return static_cast<int>(F(text));
}

// Each row assumes that its first token is enum value 0 and its second is 1.
const two_valued_row_t two_valued_rows[] = {
    {"switch", to_text_of<plib_switch_t, plib_switch_to_text>, from_text_of<plib_switch_t, plib_text_to_switch>, "OFF",
     "ON", PLIB_SWITCH_OFF, {"on", "On", "", "ON ", " ON", "OFF", "1"}},
    {"sense", to_text_of<plib_sense_mode_t, plib_sense_mode_to_text>,
     from_text_of<plib_sense_mode_t, plib_text_to_sense_mode>, "2W", "4W", PLIB_SENSE_MODE_2W,
     {"4w", "", "4W ", "2W", "4"}},
    {"priority", to_text_of<plib_priority_t, plib_priority_to_text>,
     from_text_of<plib_priority_t, plib_text_to_priority>, "CC", "CV", PLIB_PRIORITY_CV,
     {"cc", "Cc", "", "CC ", "CV", "cv"}},
    {"slope", to_text_of<plib_slope_mode_t, plib_slope_mode_to_text>,
     from_text_of<plib_slope_mode_t, plib_text_to_slope_mode>, "FAST", "SLOPE", PLIB_SLOPE_MODE_FAST,
     {"slope", "Slope", "", "SLOPE ", "FAST"}},
};

TEST(plib_two_valued_text, tokens_round_trip_and_anything_else_gives_the_default)
{
    for (const auto& row : two_valued_rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.to_text(0), row.first_text);
        EXPECT_EQ(row.to_text(1), row.second_text);
        EXPECT_EQ(row.from_text(row.first_text), 0);
        EXPECT_EQ(row.from_text(row.second_text), 1);
        for (const auto& text : row.default_texts) {
            EXPECT_EQ(row.from_text(text), row.default_value) << '"' << text << '"';
        }
        // Unlike work modes, any value other than 0 and 1 gives an empty text.
        for (int value : {2, -1, 100}) {
            EXPECT_EQ(row.to_text(value), "") << value;
        }
    }
}

TEST(plib_ch_text, channel_text_is_ch_followed_by_value_plus_one)
{
    EXPECT_EQ(plib_ch_to_text(PLIB_CH_1), "CH1");
    EXPECT_EQ(plib_ch_to_text(PLIB_CH_4), "CH4");
    EXPECT_EQ(plib_ch_to_text(static_cast<plib_ch_t>(9)), "CH10");
    EXPECT_EQ(plib_ch_to_text(static_cast<plib_ch_t>(-1)), "CH0");
    // INT_MAX gives CH2147483648, so the value is widened before one is added rather than
    // wrapping.
    EXPECT_EQ(plib_ch_to_text(static_cast<plib_ch_t>(2147483647)), "CH2147483648");
}

TEST(plib_ch_text, text_to_channel_reads_the_number_from_the_third_character)
{
    const struct {
        const char* text;
        int value;
    } rows[] = {
        {"CH1", PLIB_CH_1}, {"CH4", PLIB_CH_4}, {"CH10", 9},    {"CH0", -1},
        {"XY3", 2},         {"CH3V", 2},        {"CH 2", 1},    {"CH+2", 1},
        {"CH007", 6},       {"CH-5", -6},       {"CH2147483647", 2147483646},
    };
    // The rows expect the first two characters to be skipped unchecked ("XY3" gives 2) and the
    // digits to stop at the first non-digit ("CH3V" gives 2). Leading space, a sign and leading
    // zeros are accepted, and then one is subtracted, so "CH-5" gives -6.
    for (const auto& row : rows) {
        EXPECT_EQ(static_cast<int>(plib_text_to_ch(row.text)), row.value) << row.text;
    }
}

TEST(plib_ch_text, malformed_channel_texts_raise_the_documented_errors)
{
    // Texts shorter than two characters raise out_of_range. Texts of exactly two, such as "CH" or
    // "ch", raise invalid_argument because nothing numeric follows.
    for (const char* text : {"", "C"}) {
        EXPECT_THROW(plib_text_to_ch(text), std::out_of_range) << '"' << text << '"';
    }
    for (const char* text : {"CH", "CHx", "CH ", "ch", "CH-"}) {
        EXPECT_THROW(plib_text_to_ch(text), std::invalid_argument) << '"' << text << '"';
    }
    // Beyond 32 bits, and the one number whose predecessor is beyond 32 bits.
    for (const char* text : {"CH2147483648", "CH99999999999", "CH-2147483649", "CH-2147483648"}) {
        EXPECT_THROW(plib_text_to_ch(text), std::out_of_range) << text;
    }
    // Both are standard logic/runtime errors a caller can catch generically.
    EXPECT_THROW(plib_text_to_ch("C"), std::exception);
}

TEST(plib_series_label, real_series_have_labels_others_none)
{
    EXPECT_EQ(plib_series_label(PLIB_KVR_SERIES_LYNX), "Lynx");
    EXPECT_EQ(plib_series_label(PLIB_KVR_SERIES_ORCA), "Orca");
    EXPECT_EQ(plib_series_label(PLIB_KVR_SERIES_PUMA), "Puma");
    EXPECT_EQ(plib_series_label(PLIB_KVR_SERIES_RAVEN), "Raven");
    EXPECT_EQ(plib_series_label(PLIB_KVR_SERIES_WREN), "Wren");
    // Series values that name no real series get an empty label.
    for (auto series : {PLIB_KVR_SERIES_NONE, PLIB_KVR_SERIES_PSEUDO, PLIB_KVR_SERIES_RESERVED}) {
        EXPECT_EQ(plib_series_label(series), "") << series;
    }
}

}  // namespace
