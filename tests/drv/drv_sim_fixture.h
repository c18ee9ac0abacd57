#pragma once
// A driver connected to a simulated instrument of its model, and the exact
// program messages the instrument received.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "drv/drv_if.h"
#include "remote/remote_main.h"
#include "support/kvr_sim_process.h"

class drv_sim_fixture_t {
public:
    explicit drv_sim_fixture_t(const std::string& model, std::vector<std::string> extra_args = {});
    ~drv_sim_fixture_t();

    drv_if_t& drv() { return m_drv; }
    kvr_sim_process_t& sim() { return m_sim; }
    bool ready() const { return m_ready; }

    // The messages received since the last call, each exactly as sent.
    std::vector<std::string> take_sent();

private:
    kvr_sim_process_t m_sim;
    remote_if_t m_remote;
    drv_if_t m_drv;
    bool m_ready = false;
};

// One driver operation, what it must return and the messages it must send.
struct drv_text_row_t {
    const char* name;
    std::function<int(drv_if_t&)> operation;
    int result;
    std::vector<std::string> sent;
};

// Runs each row on a fresh log and compares result and messages.
void expect_texts(drv_sim_fixture_t& fixture, const std::vector<drv_text_row_t>& rows);

drv_list_step_t make_step(std::uint32_t step, double voltage, double current, double width, double delay = 0,
                          plib_slope_mode_t mode = PLIB_SLOPE_MODE_FAST, double rise = 0, double fall = 0);
