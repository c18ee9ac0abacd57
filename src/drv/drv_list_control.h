#pragma once
// Running, pausing and stopping a list the way every series does it: run
// starts a stopped list and resumes a paused one (a paused list still counts
// as running); only how a series pauses and resumes differs.

#include <functional>

#include "drv/drv_kvr_base.h"

int drv_control_list(drv_kvr_base_t& driver, plib_ch_t ch, int command, const std::function<int()>& resume,
    const std::function<int()>& pause);

// Sends one step of a list with programmed slopes: voltage, current, width,
// delay and slope mode, then, in slope mode, the rise and fall slopes of the
// quantity the channel regulates (voltage under CV priority). The headers are
// "<header_prefix>VOLTAGE " and so on, the arguments "<argument_prefix><value>".
// 1 at the first failure, else 0.
int drv_send_slope_list_step(drv_kvr_base_t& driver, plib_ch_t ch, const drv_list_step_t& step,
    const std::string& header_prefix, const std::string& argument_prefix);
