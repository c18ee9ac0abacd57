#pragma once
// One device as the application builds it (remote service, driver,
// acquisition, configuration aggregate), optionally connected to an
// instrument of a simulator, plus a temporary folder for its files.

#include <memory>
#include <string>

#include "acq/acq_main.h"
#include "cfg/cfg_main.h"
#include "drv/drv_if.h"
#include "remote/remote_main.h"

class cfg_device_t {
public:
    explicit cfg_device_t(const std::string& model) : m_drv(&m_remote, model), m_acq(&m_drv)
    {
        m_cfg = std::make_unique<cfg_main_t>(&m_acq, &m_drv, &m_remote, model);
    }
    // The aggregate goes first: it disconnects while the rest still stands.
    ~cfg_device_t() { m_cfg.reset(); }

    int connect(const std::string& resource)
    {
        m_cfg->set_resource(resource);
        return m_cfg->connect(PLIB_SWITCH_ON);
    }

    cfg_main_t& cfg() { return *m_cfg; }
    acq_main_t& acq() { return m_acq; }
    drv_if_t& drv() { return m_drv; }

private:
    remote_if_t m_remote;
    drv_if_t m_drv;
    acq_main_t m_acq;
    std::unique_ptr<cfg_main_t> m_cfg;
};

// A folder removed with its contents.
class cfg_temp_dir_t {
public:
    cfg_temp_dir_t();
    ~cfg_temp_dir_t();
    std::string path(const std::string& name) const { return m_path + "/" + name; }
    std::string write(const std::string& name, const std::string& content) const;
    std::string read(const std::string& name) const;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};
