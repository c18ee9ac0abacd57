#pragma once
// The five-step timer that Orca-B and Lynx offer as their list.

#include <cstdint>

#include "drv/drv_kvr_base.h"

constexpr std::uint16_t DRV_TIMER_STEPS = 5;

// Clears the timer steps above the count, from the last down; nothing when the
// count leaves none. The first failure ends it with its result.
int drv_timer_clear_steps(drv_kvr_base_t& driver, plib_ch_t ch, std::uint16_t steps);

// Run or resume, pause, stop. A paused timer runs on with its output off, so
// pausing switches the output off and resuming switches it on again.
int drv_timer_control(drv_kvr_base_t& driver, plib_ch_t ch, int command);
