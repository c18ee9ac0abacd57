/*
 * Unit tests for the driver's text helpers. drv_format_number writes numbers with six significant
 * digits. The parse functions read a number from the start of a reply, refuse replies without one
 * and leave the output variable untouched. drv_without_last_char cuts the final character off a
 * text reply.
 */
#include "drv/drv_text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(drv_text, numbers_are_written_with_six_significant_digits_and_no_trailing_zeros)
{
    // Rounding to six digits comes first and trailing zeros are then dropped, so 1.234567 becomes
    // 1.23457 and 32.000001 becomes 32.
    const struct {
        double value;
        const char* text;
    } rows[] = {
        {12, "12"},         {3.2, "3.2"},          {0.05, "0.05"},     {1.234567, "1.23457"}, {12.5, "12.5"},
        {0, "0"},           {0.0001, "0.0001"},     {999999, "999999"}, {360000, "360000"},    {0.001, "0.001"},
        {-1.5, "-1.5"},     {32.000001, "32"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(drv_format_number(row.value), row.text) << row.value;
    }
}

TEST(drv_text, replies_are_read_from_their_start)
{
    int integer = -1;
    EXPECT_TRUE(drv_parse_int("1\n", integer));
    EXPECT_EQ(integer, 1);
    // Leading spaces are skipped and the text after the number is ignored, so "  42abc" gives 42.
    EXPECT_TRUE(drv_parse_int("  42abc", integer));
    EXPECT_EQ(integer, 42);

    unsigned long word = 0;
    // The status word is read in base 16, so "34" is 0x34, that is 52.
    EXPECT_TRUE(drv_parse_hex("34\n", word));
    EXPECT_EQ(word, 0x34u);
    EXPECT_TRUE(drv_parse_hex("7F", word));
    EXPECT_EQ(word, 0x7Fu);

    double number = 0;
    EXPECT_TRUE(drv_parse_double("12.0012\n", number));
    EXPECT_DOUBLE_EQ(number, 12.0012);
    EXPECT_TRUE(drv_parse_double("1e-3", number));
    EXPECT_DOUBLE_EQ(number, 0.001);

    int truncated = 0;
    // The fraction is cut off toward zero, so "0.9" gives 0.
    EXPECT_TRUE(drv_parse_truncated("1.000000\n", truncated));
    EXPECT_EQ(truncated, 1);
    EXPECT_TRUE(drv_parse_truncated("0.9\n", truncated));
    EXPECT_EQ(truncated, 0);
}

TEST(drv_text, replies_without_a_number_are_refused_and_leave_the_value)
{
    // A sign on its own counts as no number.
    for (const char* reply : {"", "\n", "abc", "ON\n", "-", "+\n"}) {
        int integer = 7;
        EXPECT_FALSE(drv_parse_int(reply, integer)) << reply;
        EXPECT_EQ(integer, 7);
        double number = 7;
        EXPECT_FALSE(drv_parse_double(reply, number)) << reply;
        EXPECT_EQ(number, 7);
        int truncated = 7;
        EXPECT_FALSE(drv_parse_truncated(reply, truncated)) << reply;
        EXPECT_EQ(truncated, 7);
    }
    unsigned long word = 7;
    EXPECT_FALSE(drv_parse_hex("xyz", word));
    EXPECT_EQ(word, 7u);

    int integer = 7;
    // Values that cannot be held are refused: 99999999999 as an int, 1e999 as a double, and 1e20
    // or nan once truncated to an int.
    EXPECT_FALSE(drv_parse_int("99999999999", integer));
    double number = 7;
    EXPECT_FALSE(drv_parse_double("1e999", number));
    int truncated = 7;
    EXPECT_FALSE(drv_parse_truncated("1e20", truncated));
    EXPECT_FALSE(drv_parse_truncated("nan", truncated));
    EXPECT_EQ(truncated, 7);
}

TEST(drv_text, text_replies_lose_their_last_character)
{
    EXPECT_EQ(drv_without_last_char("CC\n"), "CC");
    EXPECT_EQ(drv_without_last_char("CC"), "C");
    // An empty reply stays empty rather than failing.
    EXPECT_EQ(drv_without_last_char(""), "");
}

}  // namespace
