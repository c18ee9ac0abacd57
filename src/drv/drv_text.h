#pragma once
// How every series writes numbers and reads replies.

#include <string>

// Six significant digits, no trailing zeros: 12, 3.2, 0.05, 1.23457.
std::string drv_format_number(double value);

// Each parses a reply from its start (leading blanks skipped, anything after
// the number ignored) and returns false when it holds no number.
bool drv_parse_int(const std::string& reply, int& value);
bool drv_parse_hex(const std::string& reply, unsigned long& value);
bool drv_parse_double(const std::string& reply, double& value);
// A number, truncated to an integer (an instrument may answer "1.000000").
bool drv_parse_truncated(const std::string& reply, int& value);

// A text reply without its last character (its line feed, normally).
std::string drv_without_last_char(const std::string& reply);
