/*
 * Converts the device enums to and from their text tokens. Work modes and series labels are looked
 * up in pair tables through token_of; the two-valued settings use two_valued_to_text one way and a
 * single exact comparison the other way; channels are built and parsed as a number after a
 * two-character prefix.
 */
#include "plib/plib_text.h"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

namespace {

// A pair of enum value and token; token_of and the reverse loop scan a table front to back, so the
// first matching row wins.
template <typename Enum>
using token_row_t = std::pair<Enum, const char*>;

const token_row_t<plib_work_mode_t> work_mode_tokens[] = {
    {PLIB_WORK_MODE_INDEPENDENT, "INDEPENDENT"},
    {PLIB_WORK_MODE_SERIES, "SERIES"},
    {PLIB_WORK_MODE_PARALLEL, "PARALLEL"},
    {PLIB_WORK_MODE_M_INDEPEN, "M_INDEPEN"},
    {PLIB_WORK_MODE_SLAVE, "SLAVE"},
    {PLIB_WORK_MODE_MASTER, "MASTER"},
    {PLIB_WORK_MODE_S_SERIES, "S_SERIES"},
    // "PAREL", not "PARALLEL": the instruments' own spelling.
    {PLIB_WORK_MODE_S_PAREL, "S_PAREL"},
    {PLIB_WORK_MODE_M_SERIES, "M_SERIES"},
    {PLIB_WORK_MODE_M_PAREL_1, "M_PAREL_1"},
    {PLIB_WORK_MODE_M_PAREL_2, "M_PAREL_2"},
};

// Only the five product series have labels; none, pseudo and reserved fall back to the empty text.
const token_row_t<plib_kvr_series_t> series_labels[] = {
    {PLIB_KVR_SERIES_LYNX, "Lynx"},
    {PLIB_KVR_SERIES_ORCA, "Orca"},
    {PLIB_KVR_SERIES_PUMA, "Puma"},
    {PLIB_KVR_SERIES_RAVEN, "Raven"},
    {PLIB_KVR_SERIES_WREN, "Wren"},
};

template <typename Enum, std::size_t N>
std::string token_of(const token_row_t<Enum> (&rows)[N], Enum value, const char* fallback)
{
    for (const auto& row : rows) {
        if (row.first == value) {
            return row.second;
        }
    }
    return fallback;
}

// Two-valued vocabularies: the "other" token maps to the second value,
// anything else (any case, any spacing) to the first.
template <typename Enum>
std::string two_valued_to_text(Enum value, Enum first, const char* first_text, const char* second_text)
{
    if (value == first) {
        return first_text;
    }
    // Compared as 32-bit integers, taking the second value to be one above the first, as in each
    // enum passed here. Example: switch value 1 gives ON, value 2 gives an empty text.
    if (static_cast<std::int32_t>(value) == static_cast<std::int32_t>(first) + 1) {
        return second_text;
    }
    return {};
}

}  // namespace

std::string plib_work_mode_to_text(plib_work_mode_t mode)
{
    // Unlisted values, such as 6, fall back to INDEPENDENT.
    return token_of(work_mode_tokens, mode, "INDEPENDENT");
}

plib_work_mode_t plib_text_to_work_mode(const std::string& text)
{
    for (const auto& row : work_mode_tokens) {
        if (text == row.second) {
            return row.first;
        }
    }
    return PLIB_WORK_MODE_INDEPENDENT;
}

std::string plib_switch_to_text(plib_switch_t sw)
{
    return two_valued_to_text(sw, PLIB_SWITCH_OFF, "OFF", "ON");
}

plib_switch_t plib_text_to_switch(const std::string& text)
{
    return text == "ON" ? PLIB_SWITCH_ON : PLIB_SWITCH_OFF;
}

std::string plib_sense_mode_to_text(plib_sense_mode_t mode)
{
    return two_valued_to_text(mode, PLIB_SENSE_MODE_2W, "2W", "4W");
}

plib_sense_mode_t plib_text_to_sense_mode(const std::string& text)
{
    return text == "4W" ? PLIB_SENSE_MODE_4W : PLIB_SENSE_MODE_2W;
}

std::string plib_priority_to_text(plib_priority_t priority)
{
    return two_valued_to_text(priority, PLIB_PRIORITY_CC, "CC", "CV");
}

plib_priority_t plib_text_to_priority(const std::string& text)
{
    // Unlike the other three parsers, the token tested is the first value's, so the fallback is
    // the second value.
    return text == "CC" ? PLIB_PRIORITY_CC : PLIB_PRIORITY_CV;
}

std::string plib_slope_mode_to_text(plib_slope_mode_t mode)
{
    return two_valued_to_text(mode, PLIB_SLOPE_MODE_FAST, "FAST", "SLOPE");
}

plib_slope_mode_t plib_text_to_slope_mode(const std::string& text)
{
    return text == "SLOPE" ? PLIB_SLOPE_MODE_SLOPE : PLIB_SLOPE_MODE_FAST;
}

std::string plib_ch_to_text(plib_ch_t ch)
{
    // 64-bit so that the largest 32-bit value does not overflow.
    return "CH" + std::to_string(static_cast<std::int64_t>(ch) + 1);
}

plib_ch_t plib_text_to_ch(const std::string& text)
{
    // stoi skips leading white space, accepts a sign and stops at the first non-digit, so CH3
    // gives 2, CH 12x gives 11 and CH-5 gives -6.
    const int number = std::stoi(text.substr(2));
    if (number == std::numeric_limits<int>::min()) {
        // Minus one would leave the 32-bit range.
        throw std::out_of_range("stoi");
    }
    return static_cast<plib_ch_t>(number - 1);
}

std::string plib_series_label(plib_kvr_series_t series)
{
    return token_of(series_labels, series, "");
}
