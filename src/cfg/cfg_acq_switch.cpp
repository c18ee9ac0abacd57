/*
 * Polling goes on only when the owner's resource snapshot reports a connection, and off
 * unconditionally; without an acquisition object nothing happens and state reads 0.
 */
#include "cfg/cfg_acq_switch.h"

#include "acq/acq_main.h"
#include "cfg/cfg_main.h"

void cfg_acq_switch_t::on()
{
    if (m_pacq != nullptr) {
        m_pacq->set_enable(m_powner->get_resource_snapshot().connected != 0 ? 1 : 0);
    }
}

void cfg_acq_switch_t::off()
{
    if (m_pacq != nullptr) {
        m_pacq->set_enable(0);
    }
}

std::int32_t cfg_acq_switch_t::state() const
{
    return m_pacq != nullptr ? m_pacq->get_enable() : 0;
}
