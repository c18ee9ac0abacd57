#pragma once
// The KVR models the simulator plays, as data: channels and their limits,
// list limits, identification and the few per-model differences.

#include <chrono>
#include <string>
#include <vector>

namespace kvr_sim {

enum class series_t { lynx, orca, puma, raven, wren };

struct range_t {
    double low = 0;
    double high = 0;
};

struct channel_limits_t {
    range_t voltage; // V
    range_t current; // A
    range_t voltage_slope; // V/s
    range_t current_slope; // A/s
};

struct model_info_t {
    std::string code; // as in the model table, e.g. "Orca-B-V"
    series_t series = series_t::orca;
    int number = 0; // model number, e.g. 3004
    int product_id = 0; // SYSTEM:PRODUCT:ID?
    // Updated through a boot loader ("*UPGRADE"), whose *CPU? names this processor; empty: no boot loader.
    std::string cpu;
    std::string firmware;
    std::vector<channel_limits_t> channels;
    unsigned max_cycles = 9999;
    double max_width = 3600; // s
    double max_delay = 1000; // s
    bool timer = false; // the five-step timer (Orca-B family, Lynx)
    bool output_enable = false; // power-on state and list enable per channel (Raven-D, -E, -J, -K, -O, -P)
    int tracking_first = -1; // the channel index that series and parallel modes pair with the next one
    std::chrono::milliseconds answer_delay{0};
};

// Every KVR model, in model table order.
const std::vector<model_info_t>& kvr_models();
// The model of that code, null when there is none.
const model_info_t* find_kvr_model(const std::string& code);

} // namespace kvr_sim
