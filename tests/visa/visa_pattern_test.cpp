/*
 * Checks visa_pattern_t against a table of expressions and resource names: a compiled pattern must
 * match the whole name without regard to case, and malformed expressions must not compile.
 */
#include "visa/visa_pattern.h"

#include <gtest/gtest.h>

namespace {

struct pattern_row_t {
    const char* expression;
    const char* name;
    bool matches;
};

// The rows cover "?" as any one character, "*" and "+" repeating what precedes them, classes with
// ranges and negation, alternation in parentheses, a backslash escape, and "." "$" "^" "{" "}"
// taken literally.
const pattern_row_t pattern_rows[] = {
    {"?*INSTR", "TCPIP0::127.0.0.20::inst0::INSTR", true},
    {"?*INSTR", "TCPIP0::127.0.0.20::5025::SOCKET", false},
    {"(USB|TCPIP)?*INSTR", "USB0::0x1AB1::0x0E11::SN1::INSTR", true},
    {"(USB|TCPIP)?*INSTR", "TCPIP0::10.0.0.5::inst0::INSTR", true},
    {"(USB|TCPIP)?*INSTR", "GPIB0::12::INSTR", false},
    {"(USB|TCPIP)?*INSTR", "TCPIP0::10.0.0.5::5025::SOCKET", false},
    {"?*::INSTR", "tcpip0::host::inst0::instr", true},
    {"?*", "anything at all", true},
    {"?*", "", true},
    {"GPIB?*", "GPIB0::12::INSTR", true},
    {"GPIB[0-1]*::?*INSTR", "GPIB1::12::INSTR", true},
    {"GPIB[0-1]*::?*INSTR", "GPIB2::12::INSTR", false},
    {"GPIB[^0]::?*INSTR", "GPIB0::12::INSTR", false},
    {"GPIB[^0]::?*INSTR", "GPIB3::12::INSTR", true},
    {"TCPIP0::127.0.0.20::inst?::INSTR", "TCPIP0::127.0.0.20::inst7::INSTR", true},
    // A dot is a dot, not "any character".
    {"TCPIP0::127.0.0.20::inst0::INSTR", "TCPIP0::127x0x0x20::inst0::INSTR", false},
    {"ASRL+1::INSTR", "ASRLL1::INSTR", true},
    {"\\?abc", "?abc", true},
    {"\\?abc", "xabc", false},
    {"\\?*", "???", true},
    {"*INSTR", "TCPIP0::h::inst0::INSTR", true},
    {"(USB|TCPIP)0::?*", "TCPIP0::h::inst0::INSTR", true},
    {"$^{}?*", "$^{}x", true},
};

TEST(visa_pattern, expressions_match_whole_names_without_regard_to_case)
{
    for (const auto& row : pattern_rows) {
        const auto pattern = visa_pattern_t::compile(row.expression);
        ASSERT_NE(pattern, nullptr) << row.expression;
        EXPECT_EQ(pattern->matches(row.name), row.matches) << row.expression << " vs " << row.name;
    }
}

TEST(visa_pattern, malformed_expressions_are_refused)
{
    // Refused: the empty expression, unbalanced parentheses, an unclosed or empty class, and a
    // trailing backslash.
    for (const char* expression : {"", "(USB|TCPIP?*INSTR", "USB)?*", "[abc", "abc\\", "[]"}) {
        EXPECT_EQ(visa_pattern_t::compile(expression), nullptr) << '"' << expression << '"';
    }
    // 2000 "?" characters are otherwise well formed, so the refusal comes from length alone.
    EXPECT_EQ(visa_pattern_t::compile(std::string(2000, '?')), nullptr);
}

}  // namespace
