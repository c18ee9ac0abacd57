#pragma once
// The upgrade interface of one device: the firmware upgrader its driver's
// format version asks for, the configuration upgrader when the driver offers
// one, and the dispatch of a file to them by its extension.
// Thread: created on the GUI thread; upgrade() runs on the upgrade worker.

#include <memory>
#include <string>

#include "drv/drv_if.h"
#include "upgrade/upgrade.h"

class upgrade_if_t {
public:
    // Asks the driver (not kept) for its versions; a version no upgrader
    // serves is a programming error.
    upgrade_if_t(drv_if_t* pdrv, upgrade_t::resource_source_t resource_source);

    // ".ads", ".ADS", ".ugf" to the firmware upgrader, ".cfg", ".CFG" to the
    // configuration upgrader; any other file is refused without touching the instrument.
    bool upgrade(const std::string& path);
    // Into every upgrader, so each upgrade ends with a word to the user.
    void set_progress_callback(upgrade_t::progress_callback_t callback);

    upgrade_t* firmware_upgrader() { return m_pfirmware.get(); }
    upgrade_t* cfg_upgrader() { return m_pcfg.get(); }
    // The version 1 firmware upgrader, null for other versions.
    upgrade_ads_v1_t* ads_v1() { return dynamic_cast<upgrade_ads_v1_t*>(m_pfirmware.get()); }

private:
    std::unique_ptr<upgrade_t> m_pfirmware;
    std::unique_ptr<upgrade_t> m_pcfg;
};
