#pragma once
// "commander": a generic SCPI instrument of the family that is no power
// supply. It answers the identification queries and the common commands only.

#include <string>

#include "scpi_instrument.h"

namespace kvr_sim {

class commander_instrument_t final : public scpi_instrument_t {
public:
    static constexpr const char* model_name = "commander";
    static constexpr int product_id = 800;

    explicit commander_instrument_t(int index);
};

} // namespace kvr_sim
