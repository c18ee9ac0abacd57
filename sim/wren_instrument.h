#pragma once
// The Wren series: one channel and commands without a channel (priority
// aside), a device role by token, CC/CV priority, and a 50-step list with
// widths, delays, slopes and cycles under SOURCE:LIST. The list runs while
// SOURCE:LIST:STATE and the output are on; when it ends or the output goes
// off, both switch off.

#include <string_view>

#include "kvr_instrument.h"

namespace kvr_sim {

class wren_instrument_t final : public kvr_instrument_t {
public:
    wren_instrument_t(const model_info_t& model, int index);

private:
    void reset() override;
    void list_ended(int ch) override;

    void output(int, std::string_view parameters);
    void output_query(int, std::string_view parameters);
    void voltage(int, std::string_view parameters);
    void current(int, std::string_view parameters);
    void voltage_query(int, std::string_view parameters);
    void current_query(int, std::string_view parameters);
    void measure_voltage(int, std::string_view parameters);
    void measure_current(int, std::string_view parameters);
    void role(int, std::string_view parameters);
    void role_query(int, std::string_view parameters);
    void priority(int, std::string_view parameters);
    void priority_query(int, std::string_view parameters);
    void list_state(int, std::string_view parameters);
    void list_state_query(int, std::string_view parameters);
    void list_cycles(int, std::string_view parameters);
    void list_steps(int, std::string_view parameters);
    void list_voltage(int, std::string_view parameters);
    void list_current(int, std::string_view parameters);
    void list_width(int, std::string_view parameters);
    void list_delay(int, std::string_view parameters);
    void list_slope_mode(int, std::string_view parameters);
    void list_voltage_rise(int, std::string_view parameters);
    void list_voltage_fall(int, std::string_view parameters);
    void list_current_rise(int, std::string_view parameters);
    void list_current_fall(int, std::string_view parameters);
    void list_wait(int, std::string_view parameters);

    bool m_list_mode = false;
};

} // namespace kvr_sim
