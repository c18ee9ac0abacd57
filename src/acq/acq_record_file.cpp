#include "acq/acq_record_file.h"

#include <cerrno>
#include <cmath>
#include <locale>
#include <sstream>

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
    text.imbue(std::locale::classic());
    text << "Product type : " << acq_one_line(header.model) << '\n';
    text << "Product SRLN : " << acq_one_line(header.serial_number) << '\n';
    text << "Product Software Version : " << acq_one_line(header.version) << '\n';
    text << "Number of channels : " << header.channels.size() << '\n';
    text << "Software Version : " << acq_one_line(header.software_version) << '\n';
    text << "File type: CSV\n";
    text << "File version: 1.0\n";
    text << "Interval : " << header.interval << "S\n";

    std::tm local{};
    localtime_r(&when, &local);
    char date[64];
    const std::size_t length = std::strftime(date, sizeof date, "Date : %Y-%m-%d %H:%M:%S", &local);
    text << std::string(date, length) << '\n';

    std::string columns = "Time,";
    for (const plib_ch_t ch : header.channels) {
        const std::string name = "CH" + std::to_string(static_cast<int>(ch) + 1);
        columns += name + " VOLT," + name + " CURR,";
    }
    columns.pop_back();
    text << columns << '\n';
    return text.str();
}

void acq_append_fixed3(std::string& text, double value)
{
    const double scaled = std::fabs(value) * 1000;
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    // Only next to a tie between two thousandths can the product's rounding
    // (half an ulp) pick the wrong one; printf decides those, and anything
    // not finite or too large for the integer path.
    const double margin = scaled * 1e-15 + 1e-12;
    if (!(scaled < 1e15) || std::fabs(fraction - 0.5) <= margin) {
        char digits[400];
        const int length = std::snprintf(digits, sizeof digits, "%.3f", value);
        text.append(digits, static_cast<std::size_t>(length));
        return;
    }
    auto thousandths = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
    char digits[24];
    char* end = digits + sizeof digits;
    char* begin = end;
    for (int place = 0; place < 3; ++place) {
        *--begin = static_cast<char>('0' + thousandths % 10);
        thousandths /= 10;
    }
    *--begin = '.';
    do {
        *--begin = static_cast<char>('0' + thousandths % 10);
        thousandths /= 10;
    } while (thousandths != 0);
    // printf keeps the sign of a negative value that rounds to zero.
    if (std::signbit(value)) {
        *--begin = '-';
    }
    text.append(begin, end);
}

acq_file_writer_t::~acq_file_writer_t()
{
    if (m_pfile != nullptr) {
        std::fclose(m_pfile);
    }
}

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

acq_file_result_t acq_file_writer_t::write(const std::string& text)
{
    acq_file_result_t result;
    if (m_pfile == nullptr || std::fwrite(text.data(), 1, text.size(), m_pfile) != text.size()) {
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
    const bool failed = std::ferror(m_pfile) != 0;
    const int closed = std::fclose(m_pfile);
    m_pfile = nullptr;
    if (failed || closed != 0) {
        result.code = acq_file_result_t::CLOSE_FAILED;
        result.error = errno;
    }
    return result;
}

acq_file_result_t acq_write_file(const std::string& path, const char* mode, const std::string& text)
{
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
