/*
 * Reads a record file in batches of scanned lines and feeds each line to record_loader_t. The
 * loader first looks for a channel-count line and a column header, then takes each following line
 * as one sample: a time, plus a voltage and a current per channel. A line with the wrong number of
 * converted fields, or a channel count outside 1 to MAX_CHANNELS, ends the read. finish then turns
 * the loader's state into a status and the columns. Each line taken is echoed to the diagnostics
 * stream through a 64 KiB buffer.
 */
#include "cfg/cfg_record_file_reader.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "cfg/cfg_record_line_source.h"

namespace {

// Text after this marker is the channel count. It is checked on each line before the column-header
// marker, so a line holding both counts as the count line.
constexpr std::string_view CHANNEL_COUNT_MARKER = "Number of channels : ";
constexpr std::string_view COLUMN_HEADER_MARKER = "Time,";
constexpr std::string_view PREFIX = "[CFG_WAVE_DEBUG ]: open_load_file: ";
constexpr int MAX_CHANNELS = 4;

// The leading decimal integer of text as atoi reads it, or false when it does
// not fit a 32-bit value. No digits read as 0.
bool scan_channel_count(std::string_view text, std::int64_t& count)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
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
        // Checked after every digit, so a twelve-digit number stops early with false; "  +3 ch"
        // reads 3, and "x" reads 0, which the caller refuses as below 1.
        if (value > INT_MAX) {
            return false;
        }
    }
    count = negative ? -value : value;
    return true;
}

std::string decimal_text(std::int64_t number)
{
    char digits[24];
    // 24 bytes hold the longest int64 in decimal, 20 characters with its sign, so to_chars has
    // room.
    const auto written = std::to_chars(digits, digits + sizeof digits, number);
    return std::string(digits, written.ptr);
}

// Diagnostics collected and handed to the stream in large pieces: a record
// file echoes every one of its lines, which line by line would cost more
// than reading it.
class diagnostics_buffer_t {
public:
    explicit diagnostics_buffer_t(std::ostream& out) : m_out(out), m_text(new char[CAPACITY]) {}
    // The last diagnostics reach the stream when the loader goes out of scope, after finish has
    // built its result.
    ~diagnostics_buffer_t() { flush(); }

    diagnostics_buffer_t& operator<<(std::string_view text)
    {
        // With 65536 bytes of room, 65530 held and 10 more arriving, the held text is written out
        // first; text longer than the whole buffer bypasses it.
        if (m_size + text.size() > CAPACITY) {
            flush();
            if (text.size() > CAPACITY) {
                m_out.write(text.data(), static_cast<std::streamsize>(text.size()));
                return *this;
            }
        }
        std::memcpy(m_text.get() + m_size, text.data(), text.size());
        m_size += text.size();
        return *this;
    }

    diagnostics_buffer_t& operator<<(std::int64_t number) { return *this << std::string_view(decimal_text(number)); }

    void flush()
    {
        m_out.write(m_text.get(), static_cast<std::streamsize>(m_size));
        m_size = 0;
    }

private:
    static constexpr std::size_t CAPACITY = 1 << 16;
    std::ostream& m_out;
    std::unique_ptr<char[]> m_text;
    std::size_t m_size = 0;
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
    // The +1 on the line counts its line feed: 1000 bytes left after a 39-byte first line give
    // 1000 / 40 + 1 = 26 samples. An unknown size or nothing left gives 0.
    const std::size_t estimate = static_cast<std::size_t>(remaining_bytes) / (first_line_bytes + 1) + 1;
    return estimate < MOST_SAMPLES ? estimate : MOST_SAMPLES;
}

void shrink_when_far_too_roomy(std::vector<double>& column)
{
    // A capacity of 1000 for 800 values passes the 800 + 100 + 64 = 964 limit and is released; a
    // capacity of 960 would be kept.
    if (column.capacity() > column.size() + column.size() / 8 + 64) {
        column.shrink_to_fit();
    }
}

// The load's steps over the lines of one file, in order.
class record_loader_t {
public:
    record_loader_t(std::ostream& out, long file_size) : m_diagnostics(out), m_file_size(file_size) {}

    // false ends the read.
    bool take(const cfg_scanned_line_t& line)
    {
        // The line's own line feed follows it in memory.
        m_diagnostics << std::string_view(line.text.data(), line.text.size() + 1);
        // Counted with the line feed so reserve can estimate from the bytes still unread.
        m_bytes_seen += static_cast<long>(line.text.size()) + 1;
        return m_header_found ? take_samples(line) : take_header(line.text);
    }

    cfg_record_read_result_t finish()
    {
        // A refused count ends the read but is reported as not a record, with a channel count of
        // 0.
        const bool found = m_count_found && m_header_found && !m_refused;
        m_diagnostics << PREFIX << "find_result:" << std::int64_t{found ? 1 : 0} << "\n";
        cfg_record_read_result_t result;
        result.channel_count = m_refused ? 0 : m_data.channel_count;
        if (!found) {
            result.status = CFG_RECORD_READ_NOT_A_RECORD;
            return result;
        }
        result.status = CFG_RECORD_READ_OK;
        // The room set aside for a file judged from its first line goes back.
        shrink_when_far_too_roomy(m_data.time);
        for (int ch = 0; ch < m_data.channel_count; ++ch) {
            shrink_when_far_too_roomy(m_data.voltage[ch]);
            shrink_when_far_too_roomy(m_data.current[ch]);
        }
        result.data = std::move(m_data);
        return result;
    }

private:
    bool take_header(std::string_view line)
    {
        const std::size_t count_at = line.find(CHANNEL_COUNT_MARKER);
        if (count_at != std::string_view::npos) {
            const std::string_view text = line.substr(count_at + CHANNEL_COUNT_MARKER.size());
            m_diagnostics << PREFIX << text << "\n";
            std::int64_t count = 0;
            // A count no instrument has would allocate sequences for nothing.
            if (!scan_channel_count(text, count) || count < 1 || count > MAX_CHANNELS) {
                m_diagnostics << PREFIX << "channel count out of range\n";
                m_refused = true;
                return false;
            }
            m_diagnostics << PREFIX << "Number" << count << "\n";
            m_count_found = true;
            // Another count line before the header starts the data over, so only the last count
            // seen is kept.
            m_data = cfg_loaded_wave_t{};
            m_data.channel_count = static_cast<std::int32_t>(count);
            m_data.voltage.resize(count);
            m_data.current.resize(count);
            // One time column plus a voltage and a current per channel, so 2 channels expect 5
            // fields.
            m_expected_fields = 2 * m_data.channel_count + 1;
            // Built once, since every accepted data line writes this same diagnostic.
            m_count_line = std::string(PREFIX) + "count" + decimal_text(m_expected_fields) + "\n";
            return true;
        }
        if (line.find(COLUMN_HEADER_MARKER) != std::string_view::npos) {
            m_header_found = true;
        }
        return true;
    }

    bool take_samples(const cfg_scanned_line_t& line)
    {
        // A short or long line stops the read without dropping the samples taken so far; finish
        // still reports OK when the count and header were found.
        if (line.converted != m_expected_fields) {
            m_diagnostics << PREFIX << "count" << std::int64_t{line.converted} << "\n";
            return false;
        }
        m_diagnostics << m_count_line;
        if (!m_reserved) {
            // Done on the first data line, whose length stands in for the rest.
            reserve(line.text.size());
        }
        m_data.time.push_back(line.fields[0]);
        for (int ch = 0; ch < m_data.channel_count; ++ch) {
            // After the time, fields alternate by channel: voltage at 1 + 2ch and current at 2 +
            // 2ch, so channel 1 reads fields 3 and 4.
            m_data.voltage[ch].push_back(line.fields[1 + 2 * ch]);
            m_data.current[ch].push_back(line.fields[2 + 2 * ch]);
        }
        return true;
    }

    void reserve(std::size_t first_line_bytes)
    {
        m_reserved = true;
        // m_bytes_seen already includes this first data line, and the extra slot makes room for
        // it.
        const std::size_t room = expected_samples(m_file_size - m_bytes_seen, first_line_bytes) + 1;
        m_data.time.reserve(room);
        for (int ch = 0; ch < m_data.channel_count; ++ch) {
            m_data.voltage[ch].reserve(room);
            m_data.current[ch].reserve(room);
        }
    }

    diagnostics_buffer_t m_diagnostics;
    const long m_file_size;
    long m_bytes_seen = 0;
    bool m_count_found = false;
    bool m_header_found = false;
    bool m_refused = false;
    bool m_reserved = false;
    int m_expected_fields = 0; // valid once the count was found
    std::string m_count_line; // the diagnostic line of a data line with every field
    cfg_loaded_wave_t m_data;
};

plib_samples_t paired_with_times(const std::vector<std::vector<double>>& columns, std::int32_t ch,
                                 const std::vector<double>& times)
{
    plib_samples_t samples;
    if (ch < 0 || static_cast<std::size_t>(ch) >= columns.size()) {
        return samples;
    }
    const std::vector<double>& values = columns[ch];
    samples.reserve(values.size());
    // Stops at the shorter of the two columns; a channel outside the columns yields no samples.
    for (std::size_t i = 0; i < values.size() && i < times.size(); ++i) {
        samples.emplace_back(values[i], times[i]);
    }
    return samples;
}

} // namespace

plib_samples_t cfg_loaded_wave_t::voltage_samples(std::int32_t ch) const
{
    return paired_with_times(voltage, ch, time);
}

plib_samples_t cfg_loaded_wave_t::current_samples(std::int32_t ch) const
{
    return paired_with_times(current, ch, time);
}

cfg_record_read_result_t cfg_read_record_file(const std::string& path, std::ostream& out)
{
    // fclose is the deleter, so every return below closes the file.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        return cfg_record_read_result_t{};
    }
    long file_size = -1;
    if (std::fseek(file.get(), 0, SEEK_END) == 0) {
        // When seeking fails, file_size stays -1, so expected_samples returns 0 and reserve asks
        // for one slot.
        file_size = std::ftell(file.get());
    }
    std::rewind(file.get());

    record_loader_t loader(out, file_size);
    {
        cfg_record_line_source_t source(file.get());
        bool go_on = true;
        while (go_on) {
            const std::vector<cfg_scanned_line_t>& lines = source.next_lines();
            go_on = !lines.empty();
            for (const cfg_scanned_line_t& line : lines) {
                if (!loader.take(line)) {
                    go_on = false;
                    break;
                }
            }
        }
    }
    return loader.finish();
}
