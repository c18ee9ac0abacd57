/*
 * Builds the generic model: an identity whose serial carries the device index, plus one extra SCPI
 * query that returns generated data. The constructor registers that query from a table of
 * member-function pointers, wrapping each in a lambda that captures this.
 */
#include "generic_instrument.h"

#include <charconv>
#include <cstdio>

namespace kvr_sim {

namespace {

std::string default_identity(int index)
{
    // %05d pads to five digits, so index 7 gives SIM00007; 16 bytes also hold a negative int in
    // full.
    char serial[16];
    std::snprintf(serial, sizeof serial, "SIM%05d", index);
    return std::string("Corvane Sim,Generic,") + serial + ",1.0.0.0";
}

}  // namespace

generic_instrument_t::generic_instrument_t(int index) : scpi_instrument_t(default_identity(index))
{
    struct row_t {
        const char* pattern;
        bool takes_parameters;
        void (generic_instrument_t::*handler)(std::string_view);
    };
    // The table is static and shared, but each lambda binds this, so every instance dispatches to
    // its own handler.
    static const row_t rows[] = {
        {"SIMulation:DATA?", true, &generic_instrument_t::data_query},
    };
    for (const row_t& row : rows) {
        add_command(row.pattern, row.takes_parameters,
                    [this, handler = row.handler](std::string_view parameters) { (this->*handler)(parameters); });
    }
}

void generic_instrument_t::data_query(std::string_view parameters)
{
    if (parameters.empty()) {
        push_error(-109, "Missing parameter");
        return;
    }
    long size = 0;
    const auto [end, ec] = std::from_chars(parameters.data(), parameters.data() + parameters.size(), size);
    // Too many digits is reported as out of range (-222), before the general malformed-text check
    // (-104).
    if (ec == std::errc::result_out_of_range) {
        push_error(-222, "Data out of range");
        return;
    }
    if (ec != std::errc() || end != parameters.data() + parameters.size()) {
        push_error(-104, "Data type error");
        return;
    }
    if (size < 1 || size > max_data_size) {
        push_error(-222, "Data out of range");
        return;
    }
    // The body is size - 1 characters cycling through 0–9: 12 gives "01234567890", and 1 gives an
    // empty body.
    std::string data(static_cast<std::size_t>(size - 1), '0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>('0' + i % 10);
    }
    answer(std::move(data));
}

}  // namespace kvr_sim
