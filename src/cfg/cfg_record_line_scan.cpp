#include "cfg/cfg_record_line_scan.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>


namespace {

constexpr int MAX_FIELDS = 9;

bool is_c_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr double POWERS_OF_TEN[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// With at most 15 digits, the digits and the power of ten are exact doubles,
// so one division gives the correctly rounded value: strtod's.
double decimal_value(std::uint64_t digits, int decimals, bool negative)
{
    const double magnitude = static_cast<double>(digits) / POWERS_OF_TEN[decimals];
    return negative ? -magnitude : magnitude;
}

// ---- The general path: any text sscanf's "%lf" takes. ----

// A number as "-12.345" splits into exact parts: its digits, how many of
// them are decimals, and its sign.
struct plain_decimal_t {
    std::uint64_t digits = 0;
    int decimals = 0;
    bool negative = false;
};

// The recorder's own numbers; nullptr leaves anything else to scan_double.
const char* scan_plain_decimal(const char* p, const char* end, plain_decimal_t& number)
{
    const char* q = p;
    number = plain_decimal_t{};
    number.negative = q < end && *q == '-';
    if (number.negative) {
        ++q;
    }
    int count = 0;
    const char* const first_digit = q;
    while (q < end && *q >= '0' && *q <= '9') {
        number.digits = number.digits * 10 + static_cast<unsigned>(*q - '0');
        ++count;
        ++q;
    }
    const bool integral_digits = q != first_digit;
    if (q < end && *q == '.') {
        ++q;
        const char* const fraction = q;
        while (q < end && *q >= '0' && *q <= '9') {
            number.digits = number.digits * 10 + static_cast<unsigned>(*q - '0');
            ++count;
            ++q;
        }
        number.decimals = static_cast<int>(q - fraction);
        if (!integral_digits && number.decimals == 0) {
            return nullptr;
        }
    } else if (!integral_digits) {
        return nullptr;
    }
    if (count > 15 || (q < end && (*q == 'e' || *q == 'E' || *q == 'x' || *q == 'X'))) {
        return nullptr;
    }
    return q;
}

// One "%lf" at p: the number and where it ended, or nullptr when none converts.
// from_chars covers decimal texts; the rarer forms strtod also takes (a
// leading '+', hexadecimal) go to strtod itself.
const char* scan_double(const char* p, const char* end, double& value)
{
    const auto parsed = std::from_chars(p, end, value, std::chars_format::general);
    const bool unusual = *p == '+' || parsed.ec != std::errc()
                         || (parsed.ptr < end && (*parsed.ptr == 'x' || *parsed.ptr == 'X'));
    if (!unusual) {
        return parsed.ptr;
    }
    const std::string text(p, end);
    char* stop = nullptr;
    value = std::strtod(text.c_str(), &stop);
    if (stop == text.c_str()) {
        return nullptr;
    }
    return p + (stop - text.c_str());
}

int scan_line_in_general(const char* line, std::size_t length, double* fields, int count)
{
    const char* p = line;
    const char* const end = line + length;
    count = count < MAX_FIELDS ? count : MAX_FIELDS;
    for (int i = 0; i < count; ++i) {
        while (p < end && is_c_space(*p)) {
            ++p;
        }
        if (p == end) {
            return i == 0 ? -1 : i;
        }
        plain_decimal_t plain;
        const char* after = scan_plain_decimal(p, end, plain);
        if (after != nullptr) {
            fields[i] = decimal_value(plain.digits, plain.decimals, plain.negative);
        } else {
            after = scan_double(p, end, fields[i]);
        }
        if (after == nullptr) {
            return i;
        }
        p = after;
        if (i + 1 < count) {
            if (p == end || *p != ',') {
                return i + 1;
            }
            ++p;
        }
    }
    return count;
}

// ---- The fast path: the recorder's own numbers, "-123.456". ----
//
// The line feed behind the line stops every digit run, so the loops need no
// bounds checks. On the recorder's regular columns their branches are
// predicted well, and the processor runs ahead into the next number: faster
// than reading eight digits at a time, where each number waits for the last.

constexpr int NOT_PLAIN = -2;

unsigned digit_at(const char* p)
{
    return static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
}

// The line read plainly, or NOT_PLAIN for anything else (blanks, '+', an
// exponent, hexadecimal, more than 15 digits), which the general path reads.
int scan_plain_line(const char* line, std::size_t length, double* fields, int count)
{
    const char* p = line;
    const char* const end = line + length;
    for (int i = 0; i < count; ++i) {
        const bool negative = *p == '-';
        const char* q = negative ? p + 1 : p;
        const char* const first_digit = q;
        std::uint64_t digits = 0;
        for (unsigned digit; (digit = digit_at(q)) < 10; ++q) {
            digits = digits * 10 + digit;
        }
        int digit_count = static_cast<int>(q - first_digit);
        int decimals = 0;
        if (*q == '.') {
            const char* const fraction = ++q;
            for (unsigned digit; (digit = digit_at(q)) < 10; ++q) {
                digits = digits * 10 + digit;
            }
            decimals = static_cast<int>(q - fraction);
            digit_count += decimals;
        }
        const char next = static_cast<char>(*q | 0x20);
        if (digit_count == 0 || digit_count > 15 || next == 'e' || next == 'x') {
            return NOT_PLAIN;
        }
        fields[i] = decimal_value(digits, decimals, negative);
        if (i + 1 < count) {
            // sscanf stops where the text after a number is not a comma.
            if (q == end || *q != ',') {
                return i + 1;
            }
            p = q + 1;
        }
    }
    return count;
}

} // namespace

int cfg_scan_terminated_record_line(const char* line, std::size_t length, double* fields, int count)
{
    count = count < MAX_FIELDS ? count : MAX_FIELDS;
    const int converted = scan_plain_line(line, length, fields, count);
    return converted != NOT_PLAIN ? converted : scan_line_in_general(line, length, fields, count);
}

int cfg_scan_record_line(const char* line, std::size_t length, double* fields, int count)
{
    constexpr std::size_t LONGEST_COPIED = 256;
    if (length > LONGEST_COPIED) {
        return scan_line_in_general(line, length, fields, count < MAX_FIELDS ? count : MAX_FIELDS);
    }
    char terminated[LONGEST_COPIED + 1];
    if (length > 0) {
        std::memcpy(terminated, line, length);
    }
    terminated[length] = '\n';
    return cfg_scan_terminated_record_line(terminated, length, fields, count);
}
