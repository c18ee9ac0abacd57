/*
 * Builds instruments from model names. The generic and commander classes are matched by their own
 * model_name constants. Any other name is looked up in the KVR model table, whose series field
 * picks the class. model_names lists those two names first, then every table code, and
 * --list-models prints them in that order.
 */
#include "model_factory.h"

#include "commander_instrument.h"
#include "generic_instrument.h"
#include "kvr_models.h"
#include "lynx_instrument.h"
#include "orca_instrument.h"
#include "puma_instrument.h"
#include "raven_instrument.h"
#include "wren_instrument.h"

namespace kvr_sim {

namespace {

// Dispatches on the table entry's series. Each class receives the model record so it can read
// per-model details. A series value that no case covers gives null.
std::unique_ptr<instrument_t> make_kvr(const model_info_t& model, int index)
{
    switch (model.series) {
    case series_t::lynx:
        return std::make_unique<lynx_instrument_t>(model, index);
    case series_t::orca:
        return std::make_unique<orca_instrument_t>(model, index);
    case series_t::puma:
        return std::make_unique<puma_instrument_t>(model, index);
    case series_t::raven:
        return std::make_unique<raven_instrument_t>(model, index);
    case series_t::wren:
        return std::make_unique<wren_instrument_t>(model, index);
    }
    return nullptr;
}

} // namespace

std::vector<std::string> model_names()
{
    std::vector<std::string> names{generic_instrument_t::model_name, commander_instrument_t::model_name};
    for (const model_info_t& model : kvr_models()) {
        names.push_back(model.code);
    }
    return names;
}

// The two fixed names are checked before the table. Null means an unknown name, and main reports
// it with the list of known models.
std::unique_ptr<instrument_t> make_instrument(const std::string& model, int index)
{
    if (model == generic_instrument_t::model_name) {
        return std::make_unique<generic_instrument_t>(index);
    }
    if (model == commander_instrument_t::model_name) {
        return std::make_unique<commander_instrument_t>(index);
    }
    if (const model_info_t* info = find_kvr_model(model)) {
        return make_kvr(*info, index);
    }
    return nullptr;
}

} // namespace kvr_sim
