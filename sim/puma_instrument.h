#pragma once
// The Puma series: four channels named in the parameters, tracking set by
// token and read back as a number, remote sense on the CH2/CH3 pair, and a
// 50-step list per channel with cycles, continuous running, pause and
// coupling of channels that start, pause and stop together.

#include <string_view>
#include <vector>

#include "kvr_instrument.h"

namespace kvr_sim {

class puma_instrument_t final : public kvr_instrument_t {
public:
    puma_instrument_t(const model_info_t& model, int index);

private:
    void reset() override;

    void output_all(int, std::string_view parameters);
    void output(int, std::string_view parameters);
    void output_query(int, std::string_view parameters);
    void track(int, std::string_view parameters);
    void track_query(int, std::string_view parameters);
    void sense(int, std::string_view parameters);
    void sense_query(int, std::string_view parameters);
    void coupling(int, std::string_view parameters);
    void coupling_query(int, std::string_view parameters);
    void list_set(int, std::string_view parameters);
    void list_clear(int, std::string_view parameters);
    void list_cycles(int, std::string_view parameters);
    void list_continuous(int, std::string_view parameters);
    void list_run(int, std::string_view parameters);
    void list_run_query(int, std::string_view parameters);
    void list_wait(int, std::string_view parameters);

    // The channel and, when it is coupled, every other coupled channel.
    std::vector<int> group_of(int ch) const;
    void switch_output(int ch, bool on);
    // Parses "CHn,ON|OFF".
    // Answers for a query whose only parameter is the channel.
};

} // namespace kvr_sim
