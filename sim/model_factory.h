#pragma once
// Maps model names to the classes that play them.

#include <memory>
#include <string>
#include <vector>

#include "instrument.h"

namespace kvr_sim {

// Every model name the simulator plays, in the order --list-models prints.
std::vector<std::string> model_names();
// A new instrument of that model (index numbers it among the served ones);
// null for a name no class plays.
std::unique_ptr<instrument_t> make_instrument(const std::string& model, int index);

}  // namespace kvr_sim
