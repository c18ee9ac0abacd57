#pragma once
// Runs kvr_sim, the instrument simulator, as a real child process for a test,
// on a loopback address of its own so tests run side by side. The child ends
// with the thread that started it (even when a test is killed), so start it on
// a thread that outlives it, normally the test's own.

#include <sys/types.h>

#include <string>
#include <vector>

class kvr_sim_process_t {
public:
    // Starts kvr_sim on a loopback address of its own (unique per test process, never 127.0.0.1),
    // with these arguments after --address (for example {"inst0=generic", "--fault", "inst0=mute"}),
    // and waits (bounded, 10 s) until it printed "ready". Fails the test (ADD_FAILURE) and leaves
    // running() false if it could not start.
    explicit kvr_sim_process_t(std::vector<std::string> args = {"inst0=generic"});
    kvr_sim_process_t(const kvr_sim_process_t&) = delete;
    kvr_sim_process_t& operator=(const kvr_sim_process_t&) = delete;
    ~kvr_sim_process_t();  // SIGTERM, wait up to 5 s, then SIGKILL; reaps the child

    bool running() const;
    const std::string& address() const;                // e.g. "127.45.12.3"
    const std::vector<std::string>& resources() const;  // the resource lines it printed
    std::string instr_resource(const std::string& device = "inst0") const;  // "TCPIP0::<addr>::<device>::INSTR"
    std::string socket_resource(int index = 0) const;                       // "TCPIP0::<addr>::<port>::SOCKET"
    // One control command, its reply (block joined with "\n"), bounded 10 s.
    std::string control(const std::string& command);
    void stop();  // SIGTERM and wait, as the destructor does

    // The raw socket port of inst<index>, 0 when it printed none.
    int socket_port(int index = 0) const;
    int control_port() const { return control_port_; }
    pid_t pid() const { return pid_; }
    // After stop(): the exit code, 128 + the signal that ended it, or -1.
    int exit_status() const { return exit_status_; }
    // How long stop() took to see the child gone.
    double stop_seconds() const { return stop_seconds_; }

private:
    std::string address_;
    std::vector<std::string> resources_;
    int control_port_ = 0;
    pid_t pid_ = -1;
    int stdout_fd_ = -1;
    bool running_ = false;
    int exit_status_ = -1;
    double stop_seconds_ = 0;
};

// A loopback address unique to this process and call (pid and a counter), never 127.0.0.1.
std::string unique_loopback_address();
