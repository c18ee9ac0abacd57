#include "model_factory.h"

#include "generic_instrument.h"

namespace kvr_sim {

namespace {

struct model_row_t {
    const char* name;
    std::unique_ptr<instrument_t> (*make)(int index);
};

const model_row_t models[] = {
    {generic_instrument_t::model_name, [](int index) -> std::unique_ptr<instrument_t> {
         return std::make_unique<generic_instrument_t>(index);
     }},
};

}  // namespace

std::vector<std::string> model_names()
{
    std::vector<std::string> names;
    for (const model_row_t& row : models) {
        names.emplace_back(row.name);
    }
    return names;
}

std::unique_ptr<instrument_t> make_instrument(const std::string& model, int index)
{
    for (const model_row_t& row : models) {
        if (model == row.name) {
            return row.make(index);
        }
    }
    return nullptr;
}

}  // namespace kvr_sim
