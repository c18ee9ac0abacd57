/*
 * Builds the generic commander model: a SCPI instrument with a serial-numbered identity and two
 * fixed queries that refuse parameters.
 */
#include "commander_instrument.h"

#include <cstdio>
#include <string_view>

namespace kvr_sim {

namespace {

std::string default_identity(int index)
{
    char serial[24];
    // %05d zero-pads the index, so index 7 gives KVRC000100007; even a ten-digit index still fits
    // the buffer.
    std::snprintf(serial, sizeof serial, "KVRC0001%05d", index);
    return std::string("Corvane Sim,KVR") + commander_instrument_t::model_name + "," + serial + ",1.00.00.0";
}

} // namespace

commander_instrument_t::commander_instrument_t(int index)
    : scpi_instrument_t(default_identity(index))
{
    // Returns a handler factory: each handler answers its fixed text, or pushes SCPI error -108
    // when any parameter text follows.
    const auto query = [this](std::string answer_text) {
        return [this, answer_text](std::string_view parameters) {
            if (parameters.empty()) {
                answer(answer_text);
            } else {
                push_error(-108, "Parameter not allowed");
            }
        };
    };
    add_exact_command("IDN-HLVN-PRI?", query(std::string("KVR") + model_name));
    add_exact_command("SYSTEM:PRODUCT:ID?", query(std::to_string(product_id)));
}

} // namespace kvr_sim
