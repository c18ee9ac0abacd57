/*
 * Formats numbers and parses replies using the standard string stream and std::sto* conversions,
 * turning conversion exceptions into false.
 */
#include "drv/drv_text.h"

#include <sstream>
#include <stdexcept>

std::string drv_format_number(double value)
{
    std::ostringstream text;
    // Default stream formatting gives six significant digits, so 10000000 prints as 1e+07.
    text << value;
    return text.str();
}

bool drv_parse_int(const std::string& reply, int& value)
{
    try {
        // std::invalid_argument and std::out_of_range both derive from std::logic_error, so a
        // reply with no number and an overflowing one both return false.
        value = std::stoi(reply);
        return true;
    } catch (const std::logic_error&) {
        return false;
    }
}

bool drv_parse_hex(const std::string& reply, unsigned long& value)
{
    try {
        value = std::stoul(reply, nullptr, 16);
        return true;
    } catch (const std::logic_error&) {
        return false;
    }
}

bool drv_parse_double(const std::string& reply, double& value)
{
    try {
        value = std::stod(reply);
        return true;
    } catch (const std::logic_error&) {
        return false;
    }
}

bool drv_parse_truncated(const std::string& reply, int& value)
{
    double number = 0;
    // NaN fails both comparisons; values beyond int would be undefined to convert.
    if (!drv_parse_double(reply, number) || !(number > -2147483649.0 && number < 2147483648.0)) {
        return false;
    }
    // The cast truncates toward zero, so -1.9 gives -1.
    value = static_cast<int>(number);
    return true;
}

std::string drv_without_last_char(const std::string& reply)
{
    // An empty reply comes back unchanged.
    return reply.empty() ? reply : reply.substr(0, reply.size() - 1);
}
