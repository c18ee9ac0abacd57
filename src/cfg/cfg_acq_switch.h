#pragma once
// Switches an instrument's polling on and off: on only while it is connected.

#include <cstdint>

class acq_main_t;
class cfg_main_t;

class cfg_acq_switch_t {
public:
    // Neither is owned; pacq may be null (then polling is never on).
    cfg_acq_switch_t(cfg_main_t* powner, acq_main_t* pacq) : m_powner(powner), m_pacq(pacq) {}

    void on();
    void off();
    std::int32_t state() const;

private:
    cfg_main_t* m_powner;
    acq_main_t* m_pacq;
};
