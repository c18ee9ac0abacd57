/*
 * Builds the fixed table of simulated models once, from one small array per series, then serves it
 * by reference and looks models up by code. build() appends each model through the add lambda,
 * which fills the common fields and returns a reference to the element just pushed. Each loop then
 * sets its series' own fields on that reference: firmware, timer, cpu, list limits and pairing
 * channel. The table is a function-local static, so its order is the order of the arrays below,
 * and references into it stay valid for the rest of the program.
 */
#include "kvr_models.h"

namespace kvr_sim {

namespace {

// Slopes matter only where lists have them; the others get an open range.
constexpr range_t no_slope{0, 9999};

// A channel whose voltage and current run from 0 to the given maximum, with the open slope range,
// since its series has no list slopes.
channel_limits_t plain(double volts, double amperes)
{
    return channel_limits_t{{0, volts}, {0, amperes}, no_slope, no_slope};
}

std::vector<model_info_t> build()
{
    std::vector<model_info_t> models;
    // The returned reference is used only before the next call, since a later push_back may
    // reallocate the vector and move every element.
    const auto add = [&models](const char* code, series_t series, int number, int product_id,
                         std::vector<channel_limits_t> channels) -> model_info_t& {
        model_info_t model;
        model.code = code;
        model.series = series;
        model.number = number;
        model.product_id = product_id;
        model.channels = std::move(channels);
        models.push_back(std::move(model));
        return models.back();
    };

    const struct {
        const char* code;
        int number;
        int product_id;
        double volts;
        double amperes;
    } lynx[] = {
        {"Lynx-A", 1000, 100, 16, 8},
        {"Lynx-A-V", 1001, 101, 16, 8},
        {"Lynx-B", 1002, 102, 30, 5},
        {"Lynx-B-V", 1003, 103, 30, 5},
    };
    for (const auto& row : lynx) {
        model_info_t& model
            = add(row.code, series_t::lynx, row.number, row.product_id, {plain(row.volts, row.amperes)});
        model.firmware = "1.02.05.3";
        model.timer = true;
        model.cpu = "STM32F407VGT6";
    }

    const struct {
        const char* code;
        int number;
        int product_id;
    } orca[] = {{"Orca-A", 3000, 200}, {"Orca-B", 3003, 203}, {"Orca-B-V", 3004, 204}, {"Orca-B-W", 3005, 205}};
    for (const auto& row : orca) {
        model_info_t& model
            = add(row.code, series_t::orca, row.number, row.product_id, {plain(32, 3.2), plain(32, 3.2)});
        model.firmware = "1.04.02.7";
        // Index 0 is paired with index 1 for series and parallel work modes.
        model.tracking_first = 0;
        // Orca-A has no timer and wants its command interval before it answers.
        model.timer = row.number != 3000;
        // The old Orca-A units carry the processor the upgrade asks about.
        model.cpu = row.number == 3000 ? "STM32F207VET6" : "STM32F407VGT6";
        // 20 ms for model number 3000 and 0 for every other model here; the instrument hands it
        // out through answer_delay().
        model.answer_delay = std::chrono::milliseconds(row.number == 3000 ? 20 : 0);
    }

    const struct {
        const char* code;
        int number;
        int product_id;
        channel_limits_t channels[4];
    } puma[] = {
        {"Puma-A", 4000, 300, {plain(15, 1.5), plain(12, 10), plain(12, 10), plain(15, 1.5)}},
        {"Puma-B", 4001, 301, {plain(15, 1.5), plain(30, 6), plain(30, 6), plain(15, 1)}},
        {"Puma-C", 4002, 302, {plain(6, 3.2), plain(32, 3.2), plain(32, 3.2), plain(6, 3.2)}},
    };
    for (const auto& row : puma) {
        // The four limits are copied out of the fixed array into the vector add() takes, in
        // channel order.
        model_info_t& model = add(row.code, series_t::puma, row.number, row.product_id,
            {row.channels[0], row.channels[1], row.channels[2], row.channels[3]});
        model.firmware = "2.01.00.4";
        // CH2 and CH3 are the matched pair.
        model.tracking_first = 1;
    }

    const struct {
        char letter;
        int channels;
        double volts;
        double amperes;
    } raven[] = {
        {'A', 1, 40, 30},
        {'B', 1, 40, 60},
        {'C', 1, 40, 90},
        {'D', 2, 40, 30},
        {'E', 3, 40, 30},
        {'F', 1, 50, 10},
        {'G', 1, 80, 15},
        {'H', 1, 80, 30},
        {'I', 1, 80, 45},
        {'J', 2, 80, 15},
        {'K', 3, 80, 15},
        {'L', 1, 160, 7.5},
        {'M', 1, 160, 15},
        {'N', 1, 160, 22.5},
        {'O', 2, 160, 7.5},
        {'P', 3, 160, 7.5},
    };
    // i serves as an offset, so row i gets model number 5000 + i and product id 1300 + i: 'A' is
    // 5000/1300 and 'P' is 5015/1315. The bound 16 matches the array's rows.
    for (int i = 0; i < 16; ++i) {
        const auto& row = raven[i];
        // Slope ranges run from a floor of 0.1 V/s and 0.01 A/s up to twice the rated value per
        // second; for an 80 V, 15 A row that is 0.1 to 160 V/s and 0.01 to 30 A/s.
        const channel_limits_t limits{{0, row.volts}, {0, row.amperes}, {0.1, row.volts * 2}, {0.01, row.amperes * 2}};
        // add() assigns the pointer to a std::string field, which copies the text, so c_str() need
        // only live through this call.
        const std::string code = std::string("Raven-") + row.letter;
        model_info_t& model = add(code.c_str(), series_t::raven, 5000 + i, 1300 + i,
            std::vector<channel_limits_t>(static_cast<std::size_t>(row.channels), limits));
        model.firmware = "3.10.06.1";
        model.max_cycles = 999;
        model.max_width = 360000;
        // Rows with 2 or 3 channels get power-on output enable and pair channel 0 with 1;
        // single-channel rows get -1, no pair.
        model.output_enable = row.channels > 1;
        model.tracking_first = row.channels > 1 ? 0 : -1;
    }

    const struct {
        const char* code;
        int number;
        int product_id;
        channel_limits_t limits;
    } wren[] = {
        {"Wren-B", 6000, 600, {{0, 200}, {0, 25}, {0.001, 4}, {0.001, 0.5}}},
        {"Wren-A", 6001, 601, {{0, 100}, {0, 50}, {0.001, 2}, {0.001, 1}}},
        {"Wren-C", 6002, 602, {{0, 40}, {0, 120}, {0.001, 0.8}, {0.001, 2.4}}},
    };
    // One channel each with its own slope ranges, a maximum step width of 360000 s, and the
    // default 9999 cycles.
    for (const auto& row : wren) {
        model_info_t& model = add(row.code, series_t::wren, row.number, row.product_id, {row.limits});
        model.firmware = "1.00.09.2";
        model.max_width = 360000;
    }
    return models;
}

} // namespace

const std::vector<model_info_t>& kvr_models()
{
    // Initialised once, on the first call, as the language does for function-local statics.
    static const std::vector<model_info_t> models = build();
    return models;
}

const model_info_t* find_kvr_model(const std::string& code)
{
    // Exact, case-sensitive comparison; the first match is returned.
    for (const model_info_t& model : kvr_models()) {
        if (model.code == code) {
            return &model;
        }
    }
    return nullptr;
}

} // namespace kvr_sim
