#pragma once
// The number scan of a record file's data lines: "%lf,%lf,..." as sscanf
// reads it, fast for the numbers the recorder writes.

#include <cstddef>

// The number of fields "%lf,%lf,..." (count fields, at most 9) converts from
// line, as sscanf counts them: -1 for a blank line, else the leading fields
// that converted. The values go to fields.
int cfg_scan_record_line(const char* line, std::size_t length, double* fields, int count);

// The same, for a line followed in memory by its line feed, which lets the
// recorder's numbers be read without a bounds check per character.
int cfg_scan_terminated_record_line(const char* line, std::size_t length, double* fields, int count);
