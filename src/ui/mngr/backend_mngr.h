#pragma once
// The back-end of one device window (or of the add page): its remote session
// service, driver, upgrade interface, acquisition and configuration, created
// in that order and destroyed in the reverse order of use (configuration
// first, which closes the session; then acquisition, upgrade, driver, remote).
//
// Threads: created on the GUI thread; its parts run their own threads. It may
// be destroyed on another thread (the registry's reaper) once nothing of the
// user interface can reach it any more.

#include <memory>
#include <string>

#include <pugixml.hpp>

class acq_main_t;
class cfg_main_t;
class drv_if_t;
class remote_if_t;
class upgrade_if_t;

class backend_mngr_t {
public:
    // model must be a code of the model table. A non-empty cfg_data restores
    // the device's settings from a set-up file (nothing is sent to the instrument).
    backend_mngr_t(const std::string& model, const pugi::xml_node& cfg_data);
    ~backend_mngr_t();
    backend_mngr_t(const backend_mngr_t&) = delete;
    backend_mngr_t& operator=(const backend_mngr_t&) = delete;

    std::string get_model() const;
    // Appends this device's set-up to the file at path; false when it could not.
    bool save(const std::string& path) const;

    remote_if_t* remote() const { return m_premote.get(); }
    drv_if_t* driver() const { return m_pdriver.get(); }
    upgrade_if_t* upgrade() const { return m_pupgrade.get(); }
    acq_main_t* acq() const { return m_pacq.get(); }
    cfg_main_t* cfg() const { return m_pcfg.get(); }

private:
    std::unique_ptr<remote_if_t> m_premote;
    std::unique_ptr<drv_if_t> m_pdriver;
    std::unique_ptr<upgrade_if_t> m_pupgrade;
    std::unique_ptr<acq_main_t> m_pacq;
    std::unique_ptr<cfg_main_t> m_pcfg;
};
