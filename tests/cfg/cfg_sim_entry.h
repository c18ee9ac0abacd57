#pragma once
// An instrument entry wired as the application wires it (remote service,
// driver facade, identification object) to a simulated instrument, and the
// exact program messages that instrument received.

#include <string>
#include <vector>

#include "cfg/cfg_remote.h"
#include "drv/drv_if.h"
#include "remote/remote_main.h"
#include "support/kvr_sim_process.h"

class cfg_sim_entry_t {
public:
    // The simulator plays sim_model (with sim_args after it); the entry holds a
    // driver for driver_model and expects that model.
    cfg_sim_entry_t(const std::string& sim_model, const std::string& driver_model,
        const std::vector<std::string>& sim_args = {});

    kvr_sim_process_t& sim() { return m_sim; }
    remote_if_t& remote() { return m_remote; }
    drv_if_t& drv() { return m_drv; }
    cfg_remote_t& entry() { return m_entry; }
    bool ready() const { return m_sim.running(); }

    // The instrument answers query with answer (a line feed follows).
    void set_reply(const std::string& query, const std::string& answer);
    // The messages received since the last call, each exactly as sent.
    std::vector<std::string> take_sent();
    // connect(on) with standard output captured into console.
    int connect_capturing(std::string& console);

private:
    kvr_sim_process_t m_sim;
    remote_if_t m_remote;
    drv_if_t m_drv;
    cfg_remote_t m_entry; // last: it closes its session while the others still stand
};
