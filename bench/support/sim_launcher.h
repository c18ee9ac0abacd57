#pragma once
// Starts kvr_sim for a benchmark program and stops it again.

#include <string>
#include <sys/types.h>
#include <vector>

class sim_launcher_t {
public:
    // Serves the instruments on address; waits (bounded) for it to be ready.
    sim_launcher_t(const std::string& address, const std::vector<std::string>& instruments);
    ~sim_launcher_t();
    sim_launcher_t(const sim_launcher_t&) = delete;
    sim_launcher_t& operator=(const sim_launcher_t&) = delete;

    bool ready() const { return m_ready; }

private:
    pid_t m_pid = -1;
    bool m_ready = false;
};

// A loopback address of this process's own, never 127.0.0.1.
std::string bench_loopback_address();
