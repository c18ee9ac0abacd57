#include "cfg/cfg_record_file_reader.h"

#include "cfg/cfg_record_line_source.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

constexpr std::string_view CHANNEL_COUNT_MARKER = "Number of channels : ";
constexpr std::string_view COLUMN_HEADER_MARKER = "Time,";
constexpr const char* PREFIX = "[CFG_WAVE_DEBUG ]: open_load_file: ";
constexpr int MAX_CHANNELS = 4;
constexpr int MAX_FIELDS = 1 + 2 * MAX_CHANNELS;

bool is_c_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr double POWERS_OF_TEN[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A number as "-12.345" splits into exact parts: its digits, how many of
// them are decimals, and its sign.
struct plain_decimal_t {
    std::uint64_t digits = 0;
    int decimals = 0;
    bool negative = false;

    // With at most 15 digits, the digits and the power of ten are exact
    // doubles, so one division gives the correctly rounded value: strtod's.
    double value() const
    {
        const double magnitude = static_cast<double>(digits) / POWERS_OF_TEN[decimals];
        return negative ? -magnitude : magnitude;
    }
};

// The recorder's own numbers; nullptr leaves anything else to the general path.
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
// from_chars covers the decimal texts the recorder writes; the rarer forms
// strtod also takes (a leading '+', hexadecimal) go to strtod itself.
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

// The leading decimal integer of text as atoi reads it, or false when it does
// not fit a 32-bit value. No digits read as 0.
bool scan_channel_count(std::string_view text, std::int64_t& count)
{
    std::size_t i = 0;
    while (i < text.size() && is_c_space(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX) {
            return false;
        }
    }
    count = negative ? -value : value;
    return true;
}

// Diagnostics collected and handed to the stream in large pieces: a record
// file echoes every one of its lines, which line by line would cost more
// than reading it.
class diagnostics_buffer_t {
public:
    explicit diagnostics_buffer_t(std::ostream& out) : m_out(out) { m_text.reserve(FLUSH_AT + 4096); }
    ~diagnostics_buffer_t() { flush(); }

    diagnostics_buffer_t& operator<<(std::string_view text)
    {
        m_text.append(text);
        if (m_text.size() >= FLUSH_AT) {
            flush();
        }
        return *this;
    }

    diagnostics_buffer_t& operator<<(std::int64_t number)
    {
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, number);
        return *this << std::string_view(digits, written.ptr - digits);
    }

    void flush()
    {
        m_out.write(m_text.data(), static_cast<std::streamsize>(m_text.size()));
        m_text.clear();
    }

private:
    static constexpr std::size_t FLUSH_AT = 1 << 16;
    std::ostream& m_out;
    std::string m_text;
};

// Room for the samples a file of this size holds, judged from its first data
// line; bounded by what the recorder ever writes, so a short first line of a
// large file cannot ask for more.
std::size_t expected_samples(long remaining_bytes, std::size_t first_line_bytes)
{
    constexpr std::size_t MOST_SAMPLES = 7200001;
    if (remaining_bytes <= 0) {
        return 0;
    }
    const std::size_t estimate = static_cast<std::size_t>(remaining_bytes) / (first_line_bytes + 1) + 1;
    return estimate < MOST_SAMPLES ? estimate : MOST_SAMPLES;
}

} // namespace

int cfg_scan_record_line(const char* line, std::size_t length, double* fields, int count)
{
    const char* p = line;
    const char* const end = line + length;
    // Plain decimals are converted after the scan, where their divisions overlap.
    plain_decimal_t plain[MAX_FIELDS];
    bool is_plain[MAX_FIELDS];
    count = count < MAX_FIELDS ? count : MAX_FIELDS;
    int converted = count;
    for (int i = 0; i < count; ++i) {
        while (p < end && is_c_space(*p)) {
            ++p;
        }
        if (p == end) {
            converted = i == 0 ? -1 : i;
            break;
        }
        const char* after = scan_plain_decimal(p, end, plain[i]);
        is_plain[i] = after != nullptr;
        if (after == nullptr) {
            after = scan_double(p, end, fields[i]);
        }
        if (after == nullptr) {
            converted = i;
            break;
        }
        p = after;
        if (i + 1 < count) {
            if (p == end || *p != ',') {
                converted = i + 1;
                break;
            }
            ++p;
        }
    }
    for (int i = 0; i < converted; ++i) {
        if (is_plain[i]) {
            fields[i] = plain[i].value();
        }
    }
    return converted;
}

cfg_record_read_result_t cfg_read_record_file(const std::string& path, std::ostream& out)
{
    cfg_record_read_result_t result;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        return result;
    }
    long file_size = -1;
    if (std::fseek(file.get(), 0, SEEK_END) == 0) {
        file_size = std::ftell(file.get());
    }
    std::rewind(file.get());

    bool count_found = false;
    bool header_found = false;
    bool refused = false;
    bool reserved = false;
    long bytes_seen = 0;
    cfg_loaded_wave_t& data = result.data;
    diagnostics_buffer_t diagnostics(out);
    cfg_record_line_source_t lines(file.get());

    lines.for_each([&](const cfg_scanned_line_t& scanned) {
        const std::string_view line = scanned.text;
        diagnostics << line << "\n";
        bytes_seen += static_cast<long>(line.size()) + 1;
        if (header_found) {
            const int expected = 2 * data.channel_count + 1;
            const int converted = scanned.converted;
            const double* const fields = scanned.fields;
            diagnostics << PREFIX << "count" << converted << "\n";
            if (converted != expected) {
                return false;
            }
            if (!reserved) {
                reserved = true;
                const std::size_t room = expected_samples(file_size - bytes_seen, line.size()) + 1;
                for (int ch = 0; ch < data.channel_count; ++ch) {
                    data.voltage[ch].reserve(room);
                    data.current[ch].reserve(room);
                }
            }
            for (int ch = 0; ch < data.channel_count; ++ch) {
                data.voltage[ch].emplace_back(fields[1 + 2 * ch], fields[0]);
                data.current[ch].emplace_back(fields[2 + 2 * ch], fields[0]);
            }
            return true;
        }
        const std::size_t count_at = line.find(CHANNEL_COUNT_MARKER);
        if (count_at != std::string_view::npos) {
            const std::string_view text = line.substr(count_at + CHANNEL_COUNT_MARKER.size());
            diagnostics << PREFIX << text << "\n";
            std::int64_t count = 0;
            // A count no instrument has would allocate sequences for nothing.
            if (!scan_channel_count(text, count) || count < 1 || count > MAX_CHANNELS) {
                diagnostics << PREFIX << "channel count out of range\n";
                refused = true;
                return false;
            }
            diagnostics << PREFIX << "Number" << count << "\n";
            count_found = true;
            data = cfg_loaded_wave_t{};
            data.channel_count = static_cast<std::int32_t>(count);
            data.voltage.resize(count);
            data.current.resize(count);
            return true;
        }
        if (line.find(COLUMN_HEADER_MARKER) != std::string_view::npos) {
            header_found = true;
        }
        return true;
    });

    const bool found = count_found && header_found && !refused;
    diagnostics << PREFIX << "find_result:" << std::int64_t{found ? 1 : 0} << "\n";
    result.channel_count = refused ? 0 : data.channel_count;
    if (found) {
        result.status = CFG_RECORD_READ_OK;
        // The room set aside for a file judged from its first line goes back.
        for (int ch = 0; ch < data.channel_count; ++ch) {
            if (data.voltage[ch].capacity() > data.voltage[ch].size() + data.voltage[ch].size() / 8 + 64) {
                data.voltage[ch].shrink_to_fit();
                data.current[ch].shrink_to_fit();
            }
        }
    } else {
        result.status = CFG_RECORD_READ_NOT_A_RECORD;
        result.data = cfg_loaded_wave_t{};
    }
    return result;
}
