/*
 * Builds the text of record files and writes files so that every failure comes back to the caller.
 * The header struct becomes ten fixed lines, and readings are printed with three decimals by
 * acq_format_fixed3, using an integer path with a printf fallback. acq_file_writer_t wraps one
 * FILE*, and each of its open, write and close returns an acq_file_result_t carrying errno.
 * acq_write_file chains the three and stops at the first failure. Nothing is shared, so any thread
 * may call these.
 */
#include "acq/acq_record_file.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <locale>
#include <sstream>

// Characters are dropped, not replaced: "A\r\nB" becomes "AB", so the header keeps exactly ten
// lines.
std::string acq_one_line(const std::string& text)
{
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        if (c != '\r' && c != '\n' && c != '\0') {
            line += c;
        }
    }
    return line;
}

std::string acq_record_header_text(const acq_record_header_t& header, std::time_t when)
{
    std::ostringstream text;
    // With the classic locale the interval always uses '.' and no digit grouping, whatever the
    // global locale is.
    text.imbue(std::locale::classic());
    text << "Product type : " << acq_one_line(header.model) << '\n';
    text << "Product SRLN : " << acq_one_line(header.serial_number) << '\n';
    text << "Product Software Version : " << acq_one_line(header.version) << '\n';
    text << "Number of channels : " << header.channels.size() << '\n';
    text << "Software Version : " << acq_one_line(header.software_version) << '\n';
    text << "File type: CSV\n";
    text << "File version: 1.0\n";
    // The stream's default six significant digits apply, so an interval of 0.5 prints "Interval :
    // 0.5S".
    text << "Interval : " << header.interval << "S\n";

    std::tm local{};
    // localtime_r fills the local struct, not the shared buffer that localtime uses, so concurrent
    // callers do not overwrite each other.
    localtime_r(&when, &local);
    char date[64];
    // strftime returns 0 when the text does not fit, which would leave the date line empty; 64
    // bytes leaves room for this format.
    const std::size_t length = std::strftime(date, sizeof date, "Date : %Y-%m-%d %H:%M:%S", &local);
    text << std::string(date, length) << '\n';

    std::string columns = "Time,";
    for (const plib_ch_t ch : header.channels) {
        // Channels are numbered from 1: channel value 0 gives the columns "CH1 VOLT,CH1 CURR".
        const std::string name = "CH" + std::to_string(static_cast<int>(ch) + 1);
        columns += name + " VOLT," + name + " CURR,";
    }
    // This drops the trailing comma; with no channels it drops the comma of "Time," and leaves
    // "Time".
    columns.pop_back();
    text << columns << '\n';
    return text.str();
}

namespace {

// "00" to "99", two characters a pair.
constexpr char DIGIT_PAIRS[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

} // namespace

char* acq_format_fixed3(char* out, double value)
{
    const double scaled = std::fabs(value) * 1000;
    // Only next to a tie between two thousandths can the product's rounding
    // (half an ulp) pick the wrong one; printf decides those, and anything
    // not finite or too large for the integer path.
    if (!(scaled < 1e15)) {
        return out + std::snprintf(out, ACQ_FIXED3_MAX, "%.3f", value);
    }
    // The truncation gives the lower thousandth, and fraction is the distance above it.
    const auto whole = static_cast<std::uint64_t>(scaled);
    const double fraction = scaled - static_cast<double>(whole);
    // The tolerance grows with magnitude because the product's error does. A value such as 1.2345,
    // whose scaled value lies next to 1234.5, goes to printf.
    if (std::fabs(fraction - 0.5) <= scaled * 1e-15 + 1e-12) {
        return out + std::snprintf(out, ACQ_FIXED3_MAX, "%.3f", value);
    }
    // For example, 2.71828 gives scaled 2718.28, whole 2718 and fraction 0.28, so thousandths is
    // 2718 and the text is "2.718".
    const std::uint64_t thousandths = whole + (fraction > 0.5 ? 1 : 0);
    // printf keeps the sign of a negative value that rounds to zero.
    if (std::signbit(value)) {
        *out++ = '-';
    }
    std::uint64_t units = thousandths / 1000;
    if (units < 10) {
        *out++ = static_cast<char>('0' + units);
    } else if (units < 100) {
        std::memcpy(out, DIGIT_PAIRS + 2 * units, 2);
        out += 2;
    } else {
        char digits[24];
        char* begin = digits + sizeof digits;
        // Digits are filled from the end, two per step. For units 12345 the steps write "45", then
        // "23", then a lone "1".
        while (units >= 100) {
            begin -= 2;
            std::memcpy(begin, DIGIT_PAIRS + 2 * (units % 100), 2);
            units /= 100;
        }
        if (units >= 10) {
            begin -= 2;
            std::memcpy(begin, DIGIT_PAIRS + 2 * units, 2);
        } else {
            *--begin = static_cast<char>('0' + units);
        }
        const auto length = static_cast<std::size_t>(digits + sizeof digits - begin);
        std::memcpy(out, begin, length);
        out += length;
    }
    // For decimals 718, the first digit is '7' and the pair "18" supplies the last two.
    const auto decimals = static_cast<unsigned>(thousandths % 1000);
    out[0] = '.';
    out[1] = static_cast<char>('0' + decimals / 100);
    std::memcpy(out + 2, DIGIT_PAIRS + 2 * (decimals % 100), 2);
    return out + 4;
}

void acq_append_fixed3(std::string& text, double value)
{
    char digits[ACQ_FIXED3_MAX];
    text.append(digits, acq_format_fixed3(digits, value));
}

// Any error in this close is lost; call close() to learn it.
acq_file_writer_t::~acq_file_writer_t()
{
    if (m_pfile != nullptr) {
        std::fclose(m_pfile);
    }
}

// A file already open is closed first, and only the result of the new fopen is reported.
acq_file_result_t acq_file_writer_t::open(const std::string& path, const char* mode)
{
    acq_file_result_t result;
    if (m_pfile != nullptr) {
        std::fclose(m_pfile);
    }
    m_pfile = std::fopen(path.c_str(), mode);
    if (m_pfile == nullptr) {
        result.code = acq_file_result_t::OPEN_FAILED;
        result.error = errno;
    }
    return result;
}

acq_file_result_t acq_file_writer_t::write(const char* data, std::size_t size)
{
    acq_file_result_t result;
    if (m_pfile == nullptr || std::fwrite(data, 1, size, m_pfile) != size) {
        result.code = acq_file_result_t::WRITE_FAILED;
        result.error = errno;
    }
    return result;
}

acq_file_result_t acq_file_writer_t::close()
{
    acq_file_result_t result;
    if (m_pfile == nullptr) {
        result.code = acq_file_result_t::CLOSE_FAILED;
        return result;
    }
    // ferror catches a buffered write that failed earlier without reporting; either that or fclose
    // failing gives CLOSE_FAILED.
    const bool failed = std::ferror(m_pfile) != 0;
    const int closed = std::fclose(m_pfile);
    // This is cleared even when fclose fails, because the stream cannot be used after fclose in
    // any case. A second close() then returns CLOSE_FAILED with error 0.
    m_pfile = nullptr;
    if (failed || closed != 0) {
        result.code = acq_file_result_t::CLOSE_FAILED;
        result.error = errno;
    }
    return result;
}

acq_file_result_t acq_write_file(const std::string& path, const char* mode, const std::string& text)
{
    // When the write fails, the destructor closes the file and the write's result is returned.
    acq_file_writer_t file;
    acq_file_result_t result = file.open(path, mode);
    if (result) {
        result = file.write(text);
    }
    if (result) {
        result = file.close();
    }
    return result;
}
