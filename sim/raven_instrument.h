#pragma once
// The Raven series: one to three channels named in the parameters, device
// roles by token, CC/CV priority, and a 50-step list per channel with widths,
// delays, slopes and cycles. LIST:STATE is one switch for the instrument: a
// channel runs its list while the switch and its output are on. The models
// with two or three channels also keep a power-on state and a list enable
// per channel.

#include <string_view>

#include "kvr_instrument.h"

namespace kvr_sim {

class raven_instrument_t final : public kvr_instrument_t {
public:
    raven_instrument_t(const model_info_t& model, int index);

private:
    void reset() override;

    void output_all(int, std::string_view parameters);
    void output(int, std::string_view parameters);
    void output_query(int, std::string_view parameters);
    void list_state(int, std::string_view parameters);
    void list_state_query(int, std::string_view parameters);
    void role(int, std::string_view parameters);
    void role_query(int, std::string_view parameters);
    void priority(int, std::string_view parameters);
    void priority_query(int, std::string_view parameters);
    void output_enable(int, std::string_view parameters);
    void output_enable_query(int, std::string_view parameters);
    void list_enable(int, std::string_view parameters);
    void list_enable_query(int, std::string_view parameters);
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

    bool list_enabled(int ch) const;
    void switch_output(int ch, bool on);

    bool m_list_mode = false;
};

} // namespace kvr_sim
