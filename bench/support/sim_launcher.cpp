/*
 * Launches the simulator executable at KVR_SIM_PATH as a child process with its stdout piped back,
 * and waits up to ten seconds for it to print "ready". ready() reports whether that line arrived.
 * The destructor sends SIGTERM to any started child and reaps it. bench_loopback_address derives a
 * 127.201.x.y address from the process id, so concurrent benchmark programs usually serve on
 * different addresses.
 */
#include "support/sim_launcher.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

sim_launcher_t::sim_launcher_t(const std::string& address, const std::vector<std::string>& instruments)
{
    int out[2];
    // If the pipe cannot be made, m_pid stays -1 and m_ready false.
    if (::pipe(out) != 0) {
        return;
    }
    std::vector<std::string> args{KVR_SIM_PATH, "--address", address};
    args.insert(args.end(), instruments.begin(), instruments.end());
    // On a failed fork m_pid is -1, the wait loop is skipped and the launcher reports not ready.
    m_pid = ::fork();
    // In the child, stdout becomes the pipe's write end; 127 is the exit code when execv fails.
    if (m_pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string seen;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m_pid > 0 && std::chrono::steady_clock::now() < give_up && seen.find("ready\n") == std::string::npos) {
        pollfd entry{out[0], POLLIN, 0};
        // The 100 ms poll keeps the ten-second deadline checked even while the child prints
        // nothing.
        if (::poll(&entry, 1, 100) <= 0) {
            continue;
        }
        char buffer[512];
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        // End of stream or an error means the child closed stdout or exited, so waiting longer is
        // pointless.
        if (got <= 0) {
            break;
        }
        seen.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    m_ready = seen.find("ready\n") != std::string::npos;
    if (!m_ready) {
        std::fprintf(stderr, "kvr_sim did not start on %s\n", address.c_str());
    }
}

sim_launcher_t::~sim_launcher_t()
{
    // Only a child that was forked is signalled and reaped.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

std::string bench_loopback_address()
{
    const unsigned pid = static_cast<unsigned>(::getpid());
    // Both varying octets fall in 1..250. For example, pid 12345 gives 1 + 49 and 1 + 95, so
    // 127.201.50.96.
    return "127.201." + std::to_string(1 + (pid / 250) % 250) + "." + std::to_string(1 + pid % 250);
}
