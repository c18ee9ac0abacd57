/*
 * Timer helpers that run on any driver's set_list and set_output, so a model with the five-step
 * timer only forwards to them.
 */
#include "drv/drv_timer_list.h"

#include "drv/drv_list_control.h"

int drv_timer_clear_steps(drv_kvr_base_t& driver, plib_ch_t ch, std::uint16_t steps)
{
    if (steps >= DRV_TIMER_STEPS) {
        return 0;
    }
    int result = 0;
    // With steps 2 this writes all-zero steps 5, 4 and 3, in that order.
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
    return drv_control_list(
        driver, ch, command, [&driver, ch] { return driver.set_output(ch, PLIB_SWITCH_ON); },
        [&driver, ch] { return driver.set_output(ch, PLIB_SWITCH_OFF); });
}
