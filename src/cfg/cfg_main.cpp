/*
 * Wires the instrument's parts together from the non-owned pointers and the model, and in the
 * destructor switches the connection off while every member still exists.
 */
#include "cfg/cfg_main.h"

#include "acq/acq_main.h"

cfg_main_t::cfg_main_t(acq_main_t* pacq, drv_if_t* pdriver, remote_if_t* premote, const std::string& model)
    : m_pacq(pacq), m_pdriver(pdriver), m_premote(premote), m_remote_cfg(pdriver, premote),
      m_acq_switch(this, pacq), m_home(this, pdriver), m_list(this, pdriver, &m_home), m_wave(pacq),
      m_software_version(SOFTWARE_VERSION),
      m_setup_file(pdriver, &m_remote_cfg, &m_home, &m_list, &m_wave, m_software_version)
{
    m_remote_cfg.set_model(model);
}

cfg_main_t::~cfg_main_t()
{
    m_remote_cfg.connect(PLIB_SWITCH_OFF);
}
