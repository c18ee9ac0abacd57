#pragma once
// "generic": an instrument of no particular series, for tests of the VISA
// layers. Beyond the shared SCPI part it answers SIMulation:DATA? <n> with
// exactly n bytes.

#include <string>
#include <string_view>

#include "scpi_instrument.h"

namespace kvr_sim {

class generic_instrument_t final : public scpi_instrument_t {
public:
    static constexpr const char* model_name = "generic";
    static constexpr long max_data_size = 1000000;

    explicit generic_instrument_t(int index);

private:
    void data_query(std::string_view parameters);
};

}  // namespace kvr_sim
