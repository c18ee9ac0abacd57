/*
 * Builds one device's back-end in dependency order. The remote service comes first, then the
 * driver on it, the upgrade and the acquisition on the driver, and the configuration on
 * acquisition, driver and remote. The destructor resets them explicitly, configuration first and
 * remote last.
 */
#include "ui/mngr/backend_mngr.h"

#include "acq/acq_main.h"
#include "cfg/cfg_main.h"
#include "drv/drv_if.h"
#include "remote/remote_main.h"
#include "upgrade/upgrade_if.h"

backend_mngr_t::backend_mngr_t(const std::string& model, const pugi::xml_node& cfg_data)
    : m_premote(std::make_unique<remote_if_t>()),
      m_pdriver(std::make_unique<drv_if_t>(m_premote.get(), model))
{
    // The upgrade reads the resource when it starts, by then the configuration exists.
    m_pupgrade = std::make_unique<upgrade_if_t>(m_pdriver.get(), [this] {
        // m_pcfg is only created further down, so this callback relies on being called after the
        // constructor has finished.
        const cfg_resource_snapshot_t snapshot = m_pcfg->get_resource_snapshot();
        return upgrade_resource_t {snapshot.resource, snapshot.opened, snapshot.connected, snapshot.session};
    });
    m_pacq = std::make_unique<acq_main_t>(m_pdriver.get());
    m_pcfg = std::make_unique<cfg_main_t>(m_pacq.get(), m_pdriver.get(), m_premote.get(), model);
    m_pcfg->set_model(model);
    // An empty pugi node tests false, so a new device skips the restore.
    if (cfg_data) {
        m_pcfg->restore_from_setup(cfg_data);
    }
}

backend_mngr_t::~backend_mngr_t()
{
    // Configuration goes first because it uses the acquisition, driver and remote that are reset
    // after it.
    m_pcfg.reset();
    m_pacq.reset();
    m_pupgrade.reset();
    m_pdriver.reset();
    m_premote.reset();
}

std::string backend_mngr_t::get_model() const
{
    return m_pcfg->get_model();
}

bool backend_mngr_t::save(const std::string& path) const
{
    return m_pcfg->append_to_setup_file(path);
}
