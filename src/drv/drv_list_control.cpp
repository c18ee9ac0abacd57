/*
 * Holds the shared run, pause and stop dispatch and the slope-step sender. Both drive a series
 * only through its drv_kvr_base_t virtuals and the callbacks it passes in.
 */
#include "drv/drv_list_control.h"

#include "drv/drv_text.h"
#include "plib/plib_text.h"

int drv_control_list(drv_kvr_base_t& driver, plib_ch_t ch, int command, const std::function<int()>& resume,
    const std::function<int()>& pause)
{
    switch (command) {
    case DRV_LIST_RUN: {
        plib_switch_t running = PLIB_SWITCH_OFF;
        // A failed state query returns 1 without sending anything. A list reported on gets
        // resume(); any other state gets a fresh start through set_list_run.
        if (driver.get_list_run(ch, running) != 0) {
            return 1;
        }
        return running == PLIB_SWITCH_ON ? resume() : driver.set_list_run(ch, PLIB_SWITCH_ON);
    }
    case DRV_LIST_PAUSE:
        return pause();
    case DRV_LIST_STOP:
        return driver.set_list_run(ch, PLIB_SWITCH_OFF);
    // Any command other than run, pause or stop returns 1 and sends nothing.
    default:
        return 1;
    }
}

int drv_send_slope_list_step(drv_kvr_base_t& driver, plib_ch_t ch, const drv_list_step_t& step,
    const std::string& header_prefix, const std::string& argument_prefix)
{
    const std::string& h = header_prefix;
    const std::string& a = argument_prefix;
    const std::string commands[] = {
        h + "VOLTAGE " + a + drv_format_number(step.voltage) + "\n",
        h + "CURRENT " + a + drv_format_number(step.current) + "\n",
        h + "WIDTH " + a + drv_format_number(step.width) + "\n",
        h + "DELAY " + a + drv_format_number(step.delay) + "\n",
        h + "SLOPE:MODE " + a + plib_slope_mode_to_text(step.slope_mode) + "\n",
    };
    for (const auto& command : commands) {
        if (driver.write(command) != 0) {
            return 1;
        }
    }
    // Any mode other than slope finishes here with 0 after the five common commands.
    if (step.slope_mode != PLIB_SLOPE_MODE_SLOPE) {
        return 0;
    }
    plib_priority_t priority = PLIB_PRIORITY_CV;
    if (driver.get_priority_mode(ch, priority) != 0) {
        return 1;
    }
    // Any priority other than CV selects the current slopes. Because of the short-circuit ||, the
    // fall slope is written only after the rise slope succeeds.
    const std::string quantity = priority == PLIB_PRIORITY_CV ? "VOLTAGE" : "CURRENT";
    if (driver.write(h + quantity + ":RISE:SLOPE " + a + drv_format_number(step.rise_slope) + "\n") != 0
        || driver.write(h + quantity + ":FALL:SLOPE " + a + drv_format_number(step.fall_slope) + "\n") != 0) {
        return 1;
    }
    return 0;
}
