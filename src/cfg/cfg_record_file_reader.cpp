#include "cfg/cfg_record_file_reader.h"

#include <cctype>
#include <charconv>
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
constexpr std::size_t READ_CHUNK = 1 << 20;

bool is_c_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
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

// Hands the lines of a file to a callback, a chunk read at a time; the last
// line needs no line feed. The callback returns false to stop.
template <typename Callback>
void for_each_line(std::FILE* file, Callback&& callback)
{
    std::unique_ptr<char[]> chunk(new char[READ_CHUNK]);
    std::string carried; // a line cut by the chunk border
    std::size_t got = 0;
    while ((got = std::fread(chunk.get(), 1, READ_CHUNK, file)) > 0) {
        const char* p = chunk.get();
        const char* const end = p + got;
        while (p < end) {
            const char* newline = static_cast<const char*>(std::memchr(p, '\n', end - p));
            if (newline == nullptr) {
                carried.append(p, end);
                break;
            }
            bool go_on = true;
            if (carried.empty()) {
                go_on = callback(std::string_view(p, newline - p));
            } else {
                carried.append(p, newline);
                go_on = callback(std::string_view(carried));
                carried.clear();
            }
            if (!go_on) {
                return;
            }
            p = newline + 1;
        }
    }
    if (!carried.empty()) {
        callback(std::string_view(carried));
    }
}

} // namespace

int cfg_scan_record_line(const char* line, std::size_t length, double* fields, int count)
{
    const char* p = line;
    const char* const end = line + length;
    for (int i = 0; i < count; ++i) {
        while (p < end && is_c_space(*p)) {
            ++p;
        }
        if (p == end) {
            return i == 0 ? -1 : i;
        }
        p = scan_double(p, end, fields[i]);
        if (p == nullptr) {
            return i;
        }
        if (i + 1 < count) {
            if (p == end || *p != ',') {
                return i + 1;
            }
            ++p;
        }
    }
    return count;
}

cfg_record_read_result_t cfg_read_record_file(const std::string& path, std::ostream& diagnostics)
{
    cfg_record_read_result_t result;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        return result;
    }

    bool count_found = false;
    bool header_found = false;
    bool refused = false;
    cfg_loaded_wave_t& data = result.data;
    double fields[MAX_FIELDS];

    for_each_line(file.get(), [&](std::string_view line) {
        diagnostics.write(line.data(), static_cast<std::streamsize>(line.size())) << '\n';
        if (header_found) {
            const int expected = 2 * data.channel_count + 1;
            const int converted = cfg_scan_record_line(line.data(), line.size(), fields, MAX_FIELDS);
            diagnostics << PREFIX << "count" << converted << '\n';
            if (converted != expected) {
                return false;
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
            diagnostics << PREFIX << text << '\n';
            std::int64_t count = 0;
            // A count no instrument has would allocate sequences for nothing.
            if (!scan_channel_count(text, count) || count < 1 || count > MAX_CHANNELS) {
                diagnostics << PREFIX << "channel count out of range" << '\n';
                refused = true;
                return false;
            }
            diagnostics << PREFIX << "Number" << count << '\n';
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
    diagnostics << PREFIX << "find_result:" << (found ? 1 : 0) << '\n';
    result.channel_count = refused ? 0 : data.channel_count;
    if (found) {
        result.status = CFG_RECORD_READ_OK;
    } else {
        result.status = CFG_RECORD_READ_NOT_A_RECORD;
        result.data = cfg_loaded_wave_t{};
    }
    return result;
}
