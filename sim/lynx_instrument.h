#pragma once
// The Lynx series: one channel, commands without a channel except output and
// timer ("CH1" fixed), a hexadecimal status word with output, four-wire and
// timer bits, and the five-step timer.

#include <string_view>

#include "kvr_instrument.h"

namespace kvr_sim {

class lynx_instrument_t final : public kvr_instrument_t {
public:
    lynx_instrument_t(const model_info_t& model, int index);

private:
    void output(int, std::string_view parameters);
    void status(int, std::string_view parameters);
    void voltage(int, std::string_view parameters);
    void current(int, std::string_view parameters);
    void voltage_query(int, std::string_view parameters);
    void current_query(int, std::string_view parameters);
    void measure_voltage(int, std::string_view parameters);
    void measure_current(int, std::string_view parameters);
    void sense(int, std::string_view parameters);
    void timer(int, std::string_view parameters);
    void timer_step(int, std::string_view parameters);
};

} // namespace kvr_sim
