#pragma once
// Text forms of the device vocabulary. They are wire and file tokens: every
// comparison is exact and case-sensitive, nothing is trimmed.

#include <string>

#include "plib/plib_types.h"

// Unknown values give "INDEPENDENT"; unknown texts give independent mode.
std::string plib_work_mode_to_text(plib_work_mode_t mode);
plib_work_mode_t plib_text_to_work_mode(const std::string& text);

// Unknown values give an empty text; any text but "ON" is off.
std::string plib_switch_to_text(plib_switch_t sw);
plib_switch_t plib_text_to_switch(const std::string& text);

// Unknown values give an empty text; any text but "4W" is two-wire.
std::string plib_sense_mode_to_text(plib_sense_mode_t mode);
plib_sense_mode_t plib_text_to_sense_mode(const std::string& text);

// Unknown values give an empty text; any text but "CC" is CV priority.
std::string plib_priority_to_text(plib_priority_t priority);
plib_priority_t plib_text_to_priority(const std::string& text);

// Unknown values give an empty text; any text but "SLOPE" is fast mode.
std::string plib_slope_mode_to_text(plib_slope_mode_t mode);
plib_slope_mode_t plib_text_to_slope_mode(const std::string& text);

// "CH" followed by value + 1, for any value.
std::string plib_ch_to_text(plib_ch_t ch);

// The number from the third character on, minus one. Callers parsing stored
// data must catch what this throws:
//   std::out_of_range     text shorter than two characters, or a number
//                         (or the result) beyond 32 bits;
//   std::invalid_argument no number at the third character.
// The first two characters are not checked, like the instruments' own parsers.
plib_ch_t plib_text_to_ch(const std::string& text);

// "Lynx", "Orca", "Puma", "Raven", "Wren"; empty for the other series values.
std::string plib_series_label(plib_kvr_series_t series);
