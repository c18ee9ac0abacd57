#pragma once
// The Orca series: two channels named in their headers ("CH1:VOLTAGE"), a
// hexadecimal status word, a numeric track setting for the work mode and,
// on the Orca-B family, a five-step timer per channel.

#include <string_view>

#include "kvr_instrument.h"

namespace kvr_sim {

class orca_instrument_t final : public kvr_instrument_t {
public:
    orca_instrument_t(const model_info_t& model, int index);

private:
    void output(int, std::string_view parameters);
    void status(int, std::string_view parameters);
    void voltage(int ch, std::string_view parameters);
    void current(int ch, std::string_view parameters);
    void voltage_query(int ch, std::string_view parameters);
    void current_query(int ch, std::string_view parameters);
    void measure_voltage(int, std::string_view parameters);
    void measure_current(int, std::string_view parameters);
    void track(int, std::string_view parameters);
    void timer(int, std::string_view parameters);
    void timer_step(int, std::string_view parameters);
};

} // namespace kvr_sim
