/*
 * Builds one device's upgraders from its driver and sends each upgrade request to one of them by
 * the file's extension. The configuration upgrader exists only when the driver supports it, so
 * m_pcfg may stay null, and upgrade() treats that null as a refusal.
 */
#include "upgrade/upgrade_if.h"

#include <cassert>

#include "upgrade/upgrade_file.h"
#include "upgrade/upgrade_log.h"

upgrade_if_t::upgrade_if_t(drv_if_t* pdrv, upgrade_t::resource_source_t resource_source)
{
    assert(pdrv != nullptr);
    const int ads_version = pdrv->get_ads_version();
    // Versions 2 and 3 share one upgrader, and without asserts any other version also gets it.
    assert(ads_version >= 1 && ads_version <= 3);
    if (ads_version == 1) {
        m_pfirmware = std::make_unique<upgrade_ads_v1_t>(resource_source);
    } else {
        m_pfirmware = std::make_unique<upgrade_ads_v2_t>(resource_source);
    }
    if (pdrv->support_cfg_upgrade()) {
        const int cfg_sersion = pdrv->get_cfg_version();
        assert(cfg_sersion == 1);
        static_cast<void>(cfg_sersion);
        m_pcfg = std::make_unique<upgrade_cfg_t>(resource_source);
    }
}

void upgrade_if_t::set_progress_callback(upgrade_t::progress_callback_t callback)
{
    // Copied into the configuration upgrader first, because the firmware upgrader then takes it by
    // move.
    if (m_pcfg) {
        m_pcfg->set_progress_callback(callback);
    }
    m_pfirmware->set_progress_callback(std::move(callback));
}

bool upgrade_if_t::upgrade(const std::string& path)
{
    upgrade_t* pupgrader = nullptr;
    switch (upgrade_file_kind(path)) {
    case upgrade_file_kind_t::firmware:
        pupgrader = m_pfirmware.get();
        break;
    case upgrade_file_kind_t::configuration:
        pupgrader = m_pcfg.get();
        break;
    case upgrade_file_kind_t::none:
        break;
    }
    if (pupgrader == nullptr) {
        upgrade_log("upgrade", "the file is no kind this device takes: " + path);
        // The user waits for a final word about the upgrade.
        m_pfirmware->report(0, "Upgrade failure!");
        return false;
    }
    return pupgrader->upgrade(path);
}
