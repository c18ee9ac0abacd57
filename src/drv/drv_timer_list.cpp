#include "drv/drv_timer_list.h"

int drv_timer_clear_steps(drv_kvr_base_t& driver, plib_ch_t ch, std::uint16_t steps)
{
    if (steps >= DRV_TIMER_STEPS) {
        return 0;
    }
    int result = 0;
    for (std::uint32_t step = DRV_TIMER_STEPS; step > steps; --step) {
        drv_list_step_t cleared;
        cleared.step = step;
        result = driver.set_list(ch, cleared);
        if (result != 0) {
            return result;
        }
    }
    return result;
}

int drv_timer_control(drv_kvr_base_t& driver, plib_ch_t ch, int command)
{
    switch (command) {
    case DRV_LIST_RUN: {
        plib_switch_t running = PLIB_SWITCH_OFF;
        if (driver.get_list_run(ch, running) != 0) {
            return 1;
        }
        return running == PLIB_SWITCH_ON ? driver.set_output(ch, PLIB_SWITCH_ON)
                                         : driver.set_list_run(ch, PLIB_SWITCH_ON);
    }
    case DRV_LIST_PAUSE:
        return driver.set_output(ch, PLIB_SWITCH_OFF);
    case DRV_LIST_STOP:
        return driver.set_list_run(ch, PLIB_SWITCH_OFF);
    default:
        return 1;
    }
}
