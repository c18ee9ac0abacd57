/*
 * Builds the driver for a model code and backs the facade's constructor. First the code's series
 * is looked up in the model table, and NONE or RESERVED gets no driver. Then any Orca code other
 * than "Orca-A" goes straight to the Orca-B driver. Any other code must match a key of a fixed map
 * exactly. drv_if_t stores the code and the driver it gets back and asserts that one was found.
 */
#include "drv/drv_if.h"

#include <cassert>
#include <functional>
#include <map>

#include "drv/drv_commander.h"
#include "drv/kvr_lynx/drv_kvr_lynx_a.h"
#include "drv/kvr_lynx/drv_kvr_lynx_b.h"
#include "drv/kvr_orca/drv_kvr_orca_a.h"
#include "drv/kvr_orca/drv_kvr_orca_b.h"
#include "drv/kvr_puma/drv_kvr_puma_a.h"
#include "drv/kvr_puma/drv_kvr_puma_b.h"
#include "drv/kvr_puma/drv_kvr_puma_c.h"
#include "drv/kvr_raven/drv_kvr_raven_a.h"
#include "drv/kvr_raven/drv_kvr_raven_b.h"
#include "drv/kvr_raven/drv_kvr_raven_c.h"
#include "drv/kvr_raven/drv_kvr_raven_d.h"
#include "drv/kvr_raven/drv_kvr_raven_e.h"
#include "drv/kvr_raven/drv_kvr_raven_f.h"
#include "drv/kvr_raven/drv_kvr_raven_g.h"
#include "drv/kvr_raven/drv_kvr_raven_h.h"
#include "drv/kvr_raven/drv_kvr_raven_i.h"
#include "drv/kvr_raven/drv_kvr_raven_j.h"
#include "drv/kvr_raven/drv_kvr_raven_k.h"
#include "drv/kvr_raven/drv_kvr_raven_l.h"
#include "drv/kvr_raven/drv_kvr_raven_m.h"
#include "drv/kvr_raven/drv_kvr_raven_n.h"
#include "drv/kvr_raven/drv_kvr_raven_o.h"
#include "drv/kvr_raven/drv_kvr_raven_p.h"
#include "drv/kvr_wren/drv_kvr_wren_a.h"
#include "drv/kvr_wren/drv_kvr_wren_b.h"
#include "drv/kvr_wren/drv_kvr_wren_c.h"
#include "plib/plib_model_table.h"

namespace {

using factory_t = std::function<std::unique_ptr<drv_kvr_base_t>(remote_if_t*)>;

// The lambda captures nothing and builds a fresh Driver on each call, handing it the remote
// pointer.
template <typename Driver> factory_t make()
{
    return [](remote_if_t* premote) { return std::make_unique<Driver>(premote); };
}

// Codes named by their series; every Orca code but "Orca-A" is an Orca-B.
const std::map<std::string, factory_t>& factories()
{
    // Built once on the first call and shared after that; a function-local static is initialised
    // only once, even across threads. Keys are compared exactly, so case and suffix matter.
    // "commander" and "bootloader" are reached only when the model table gives them a series other
    // than NONE or RESERVED.
    static const std::map<std::string, factory_t> table = {
        {"commander", make<drv_commander_t>()},
        {"bootloader", make<drv_bootloader_t>()},
        {"Lynx-A", make<drv_kvr_lynx_a_t>()},
        {"Lynx-A-V", make<drv_kvr_lynx_a_t>()},
        {"Lynx-B", make<drv_kvr_lynx_b_t>()},
        {"Lynx-B-V", make<drv_kvr_lynx_b_t>()},
        {"Orca-A", make<drv_kvr_orca_a_t>()},
        {"Puma-A", make<drv_kvr_puma_a_t>()},
        {"Puma-B", make<drv_kvr_puma_b_t>()},
        {"Puma-C", make<drv_kvr_puma_c_t>()},
        {"Raven-A", make<drv_kvr_raven_a_t>()},
        {"Raven-B", make<drv_kvr_raven_b_t>()},
        {"Raven-C", make<drv_kvr_raven_c_t>()},
        {"Raven-D", make<drv_kvr_raven_d_t>()},
        {"Raven-E", make<drv_kvr_raven_e_t>()},
        {"Raven-F", make<drv_kvr_raven_f_t>()},
        {"Raven-G", make<drv_kvr_raven_g_t>()},
        {"Raven-H", make<drv_kvr_raven_h_t>()},
        {"Raven-I", make<drv_kvr_raven_i_t>()},
        {"Raven-J", make<drv_kvr_raven_j_t>()},
        {"Raven-K", make<drv_kvr_raven_k_t>()},
        {"Raven-L", make<drv_kvr_raven_l_t>()},
        {"Raven-M", make<drv_kvr_raven_m_t>()},
        {"Raven-N", make<drv_kvr_raven_n_t>()},
        {"Raven-O", make<drv_kvr_raven_o_t>()},
        {"Raven-P", make<drv_kvr_raven_p_t>()},
        {"Wren-A", make<drv_kvr_wren_a_t>()},
        {"Wren-B", make<drv_kvr_wren_b_t>()},
        {"Wren-C", make<drv_kvr_wren_c_t>()},
    };
    return table;
}

} // namespace

std::unique_ptr<drv_kvr_base_t> drv_create_driver(remote_if_t* premote, const std::string& model)
{
    // The series check comes before the map, so a code listed in the map but classed NONE or
    // RESERVED still gets no driver.
    const plib_kvr_series_t series = plib_model_table_t::instance().series_of_model(model);
    if (series == PLIB_KVR_SERIES_NONE || series == PLIB_KVR_SERIES_RESERVED) {
        return nullptr;
    }
    // For example, "Orca-B" and any other Orca-series code build drv_kvr_orca_b_t here, while
    // "Orca-A" falls through to the map.
    if (series == PLIB_KVR_SERIES_ORCA && model != "Orca-A") {
        return std::make_unique<drv_kvr_orca_b_t>(premote);
    }
    // Different codes can share a driver type: "Lynx-A-V" builds the same drv_kvr_lynx_a_t as
    // "Lynx-A".
    const auto it = factories().find(model);
    return it == factories().end() ? nullptr : it->second(premote);
}

drv_if_t::drv_if_t(remote_if_t* premote, const std::string& model)
    : m_model(model)
    , m_pkvr_base(drv_create_driver(premote, model))
{
    // This check runs only where assertions are compiled in, that is when NDEBUG is not defined.
    assert(m_pkvr_base != nullptr);
}

// Destroying the facade destroys its driver through the base's virtual destructor.
drv_if_t::~drv_if_t() = default;
