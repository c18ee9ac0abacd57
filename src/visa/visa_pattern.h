#pragma once
// Search expressions of viFindRsrc: "?" any one character, "*" and "+" repeat
// what precedes them, "[...]" and "[^...]" sets, "(...)" groups, "|"
// alternatives, "\" takes the next character literally. Matching is
// case-insensitive and covers the whole name.

#include <memory>
#include <regex>
#include <string>

class visa_pattern_t {
public:
    // Empty when the expression is malformed.
    static std::unique_ptr<visa_pattern_t> compile(const std::string& expression);

    bool matches(const std::string& name) const;

private:
    explicit visa_pattern_t(std::regex regex) : m_regex(std::move(regex)) {}
    std::regex m_regex;
};
