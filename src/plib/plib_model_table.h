#pragma once
// The process-wide table of KVR models: code, number and series.
// Built once on first use, read-only afterwards, safe to read from any thread.

#include <map>
#include <string>

#include "plib/plib_types.h"

class plib_model_table_t {
public:
    static const plib_model_table_t& instance();

    // 0 when the code is not in the table.
    plib_kvr_series_t series_of_model(const std::string& code) const;
    // 0 when the code is not in the table.
    plib_kvr_model_t model_of_code(const std::string& code) const;
    // Empty when the number belongs to no series or has no entry.
    std::string code_of_model(plib_kvr_model_t model) const;
    bool is_known_model(const std::string& code) const;
    // Ascending model number. Series 0 gives every real model (series 2 to 7),
    // never the pseudo models.
    std::map<plib_kvr_model_t, std::string> models_of_series(plib_kvr_series_t series) const;

    // The series a model number belongs to by its numeric range, 0 for none.
    static plib_kvr_series_t series_of_number(plib_kvr_model_t model);

    plib_model_table_t(const plib_model_table_t&) = delete;
    plib_model_table_t& operator=(const plib_model_table_t&) = delete;

private:
    plib_model_table_t();

    static constexpr int SERIES_COUNT = 8;  // values 0 to 7; 0 stays empty
    std::map<plib_kvr_model_t, std::string> m_models_by_series[SERIES_COUNT];
    std::map<std::string, plib_kvr_series_t> m_series_by_code;
};
