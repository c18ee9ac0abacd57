/*
 * Maps KVR model codes, numbers and series to one another from two static tables. The single
 * shared instance files each row of model_rows twice: by series and number in m_models_by_series,
 * and by code in m_series_by_code. Lookups by code go through m_series_by_code and then scan one
 * series' map; lookups by number take the series from series_ranges instead, so a row is found
 * both ways only when its series agrees with the range its number falls in.
 */
#include "plib/plib_model_table.h"

namespace {

// One model: its code text, its number and its series; the series must match the range of the
// number in series_ranges, or code_of_model will not find the row.
struct model_row_t {
    const char* code;
    plib_kvr_model_t model;
    plib_kvr_series_t series;
};

const model_row_t model_rows[] = {
    {"commander", PLIB_KVR_MODEL_COMMANDER, PLIB_KVR_SERIES_PSEUDO},
    {"bootloader", PLIB_KVR_MODEL_BOOTLOADER, PLIB_KVR_SERIES_PSEUDO},
    {"Lynx-A", PLIB_KVR_MODEL_LYNX_A, PLIB_KVR_SERIES_LYNX},
    {"Lynx-A-V", PLIB_KVR_MODEL_LYNX_A_V, PLIB_KVR_SERIES_LYNX},
    {"Lynx-B", PLIB_KVR_MODEL_LYNX_B, PLIB_KVR_SERIES_LYNX},
    {"Lynx-B-V", PLIB_KVR_MODEL_LYNX_B_V, PLIB_KVR_SERIES_LYNX},
    {"Orca-A", PLIB_KVR_MODEL_ORCA_A, PLIB_KVR_SERIES_ORCA},
    {"Orca-B", PLIB_KVR_MODEL_ORCA_B, PLIB_KVR_SERIES_ORCA},
    {"Orca-B-V", PLIB_KVR_MODEL_ORCA_B_V, PLIB_KVR_SERIES_ORCA},
    {"Orca-B-W", PLIB_KVR_MODEL_ORCA_B_W, PLIB_KVR_SERIES_ORCA},
    {"Puma-A", PLIB_KVR_MODEL_PUMA_A, PLIB_KVR_SERIES_PUMA},
    {"Puma-B", PLIB_KVR_MODEL_PUMA_B, PLIB_KVR_SERIES_PUMA},
    {"Puma-C", PLIB_KVR_MODEL_PUMA_C, PLIB_KVR_SERIES_PUMA},
    {"Raven-A", PLIB_KVR_MODEL_RAVEN_A, PLIB_KVR_SERIES_RAVEN},
    {"Raven-B", PLIB_KVR_MODEL_RAVEN_B, PLIB_KVR_SERIES_RAVEN},
    {"Raven-C", PLIB_KVR_MODEL_RAVEN_C, PLIB_KVR_SERIES_RAVEN},
    {"Raven-D", PLIB_KVR_MODEL_RAVEN_D, PLIB_KVR_SERIES_RAVEN},
    {"Raven-E", PLIB_KVR_MODEL_RAVEN_E, PLIB_KVR_SERIES_RAVEN},
    {"Raven-F", PLIB_KVR_MODEL_RAVEN_F, PLIB_KVR_SERIES_RAVEN},
    {"Raven-G", PLIB_KVR_MODEL_RAVEN_G, PLIB_KVR_SERIES_RAVEN},
    {"Raven-H", PLIB_KVR_MODEL_RAVEN_H, PLIB_KVR_SERIES_RAVEN},
    {"Raven-I", PLIB_KVR_MODEL_RAVEN_I, PLIB_KVR_SERIES_RAVEN},
    {"Raven-J", PLIB_KVR_MODEL_RAVEN_J, PLIB_KVR_SERIES_RAVEN},
    {"Raven-K", PLIB_KVR_MODEL_RAVEN_K, PLIB_KVR_SERIES_RAVEN},
    {"Raven-L", PLIB_KVR_MODEL_RAVEN_L, PLIB_KVR_SERIES_RAVEN},
    {"Raven-M", PLIB_KVR_MODEL_RAVEN_M, PLIB_KVR_SERIES_RAVEN},
    {"Raven-N", PLIB_KVR_MODEL_RAVEN_N, PLIB_KVR_SERIES_RAVEN},
    {"Raven-O", PLIB_KVR_MODEL_RAVEN_O, PLIB_KVR_SERIES_RAVEN},
    {"Raven-P", PLIB_KVR_MODEL_RAVEN_P, PLIB_KVR_SERIES_RAVEN},
    {"Wren-B", PLIB_KVR_MODEL_WREN_B, PLIB_KVR_SERIES_WREN},
    {"Wren-A", PLIB_KVR_MODEL_WREN_A, PLIB_KVR_SERIES_WREN},
    {"Wren-C", PLIB_KVR_MODEL_WREN_C, PLIB_KVR_SERIES_WREN},
};

// An inclusive range of model numbers; ranges are checked in table order and the first one holding
// a number decides its series.
struct number_range_t {
    int first;
    int last;
    plib_kvr_series_t series;
};

// Numbers 2000 to 2999 fall in the reserved series, which has no rows, so code_of_model gives an
// empty text for them.
const number_range_t series_ranges[] = {
    {1, 2, PLIB_KVR_SERIES_PSEUDO},
    {1000, 1003, PLIB_KVR_SERIES_LYNX},
    {2000, 2999, PLIB_KVR_SERIES_RESERVED},
    {3000, 3005, PLIB_KVR_SERIES_ORCA},
    {4000, 4002, PLIB_KVR_SERIES_PUMA},
    {5000, 5015, PLIB_KVR_SERIES_RAVEN},
    {6000, 6002, PLIB_KVR_SERIES_WREN},
};

}  // namespace

const plib_model_table_t& plib_model_table_t::instance()
{
    static const plib_model_table_t table;
    return table;
}

plib_model_table_t::plib_model_table_t()
{
    for (const auto& row : model_rows) {
        // emplace keeps the first row for a repeated number or code; later duplicates are dropped
        // silently.
        m_models_by_series[row.series].emplace(row.model, row.code);
        m_series_by_code.emplace(row.code, row.series);
    }
}

plib_kvr_series_t plib_model_table_t::series_of_number(plib_kvr_model_t model)
{
    for (const auto& range : series_ranges) {
        if (model >= range.first && model <= range.last) {
            return range.series;
        }
    }
    return PLIB_KVR_SERIES_NONE;
}

plib_kvr_series_t plib_model_table_t::series_of_model(const std::string& code) const
{
    const auto it = m_series_by_code.find(code);
    return it == m_series_by_code.end() ? PLIB_KVR_SERIES_NONE : it->second;
}

plib_kvr_model_t plib_model_table_t::model_of_code(const std::string& code) const
{
    // An unknown code gives series 0, whose map is always empty, so the loop does not run.
    // Example: Orca-B gives series 4, and the scan finds 3003.
    for (const auto& [model, model_code] : m_models_by_series[series_of_model(code)]) {
        if (model_code == code) {
            return model;
        }
    }
    return PLIB_KVR_MODEL_NONE;
}

std::string plib_model_table_t::code_of_model(plib_kvr_model_t model) const
{
    // Example: 3001 lies in the Orca range 3000 to 3005 but has no row, so find fails and the
    // result is empty; 0 matches no range and reads the empty map of series 0.
    const auto& models = m_models_by_series[series_of_number(model)];
    const auto it = models.find(model);
    return it == models.end() ? std::string() : it->second;
}

bool plib_model_table_t::is_known_model(const std::string& code) const
{
    return m_series_by_code.count(code) != 0;
}

std::map<plib_kvr_model_t, std::string> plib_model_table_t::models_of_series(plib_kvr_series_t series) const
{
    if (series == PLIB_KVR_SERIES_NONE) {
        std::map<plib_kvr_model_t, std::string> all;
        // Starts at the Lynx series, so the pseudo models of series 1 are left out; model numbers
        // differ across series, so insert loses nothing.
        for (int s = PLIB_KVR_SERIES_LYNX; s < SERIES_COUNT; ++s) {
            all.insert(m_models_by_series[s].begin(), m_models_by_series[s].end());
        }
        return all;
    }
    if (series < 0 || series >= SERIES_COUNT) {
        return {};
    }
    // Returns a copy; series 3 gives an empty map.
    return m_models_by_series[series];
}
