/*
 * Starts the instrument simulator as a child process with its standard output on a pipe, reads its
 * start-up lines until "ready", and keeps the resource lines and control port it printed. The
 * constructor forks and execs the child, then parses that output. stop, which the destructor also
 * runs, terminates and reaps the child and records its exit status and how long that took. control
 * opens a short TCP connection to the control port on the child's own loopback address, sends one
 * line and reads back one line, or a block ended by ".". Every wait is bounded by a deadline.
 */
#include "support/kvr_sim_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <thread>

namespace {

using clock_type = std::chrono::steady_clock;

int remaining_ms(clock_type::time_point deadline)
{
    // A deadline already passed gives 0, so poll returns at once instead of getting a negative
    // timeout, which would mean waiting forever.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Reads one line (without its "\n") from fd by the deadline; false on end,
// error or time out. Bytes after the line stay in pending.
bool read_line(int fd, std::string& pending, std::string& line, clock_type::time_point deadline)
{
    for (;;) {
        const std::size_t end = pending.find('\n');
        if (end != std::string::npos) {
            line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return true;
        }
        // Each pass recomputes the time left, so retries after EINTR never extend the overall
        // deadline.
        pollfd pfd {fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, remaining_ms(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // 0 from poll means the deadline ran out with nothing to read.
        if (ready <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // 0 from read means the writer closed its end, so no further line can arrive.
        if (n <= 0) {
            return false;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
    }
}

// A child ended by SIGTERM (15) gives 128 + 15 = 143. A status that is neither a normal exit nor a
// signal gives -1.
int decode_status(int status)
{
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

}  // namespace

std::string unique_loopback_address()
{
    static std::atomic<unsigned> counter {0};
    // 254 * 256 * 254 addresses with neither 127.0.x.x nor a .0 or .255 host part;
    // pid and counter give each running test process its own.
    constexpr unsigned long space = 254UL * 256UL * 254UL;
    const unsigned long key = (static_cast<unsigned long>(::getpid()) * 8UL + (counter++ % 8U)) % space;
    const unsigned long x = 1 + key / (256UL * 254UL);
    const unsigned long y = (key / 254UL) % 256UL;
    const unsigned long z = 1 + key % 254UL;
    return "127." + std::to_string(x) + "." + std::to_string(y) + "." + std::to_string(z);
}

kvr_sim_process_t::kvr_sim_process_t(std::vector<std::string> args) : address_(unique_loopback_address())
{
    std::vector<std::string> argv_text = {KVR_SIM_PATH, "--address", address_};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    // argv points into the buffers of argv_text, so argv_text must not change after this loop.
    std::vector<char*> argv;
    for (std::string& arg : argv_text) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    int out[2];
    // O_CLOEXEC keeps both ends out of any other program this process starts. The child's dup2
    // onto stdout gives a copy without that flag, so the simulator still writes to the pipe.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "kvr_sim: pipe2 failed";
        return;
    }
    // The parent pid is taken before fork so the child can tell whether the parent already died
    // before the death signal was armed.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls from here to exec. The simulator must not
        // outlive a test that was killed.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent exited between fork and prctl, no death signal would ever come, so the
        // child quits instead of running on.
        if (::getppid() != parent) {
            ::_exit(127);
        }
        ::dup2(out[1], STDOUT_FILENO);
        // The child reads nothing from the test's stdin. close_range below then closes every
        // descriptor above stderr, including both original pipe ends.
        const int null_fd = ::open("/dev/null", O_RDONLY);
        if (null_fd >= 0) {
            ::dup2(null_fd, STDIN_FILENO);
        }
        ::close_range(3, ~0U, 0);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // The parent closed the write end just above in every case. That lets read_line see end of
    // file as soon as the child exits, instead of waiting out the deadline.
    if (pid_ < 0) {
        ::close(out[0]);
        ADD_FAILURE() << "kvr_sim: fork failed";
        return;
    }
    stdout_fd_ = out[0];

    const auto deadline = clock_type::now() + std::chrono::seconds(10);
    std::string pending;
    std::string line;
    // Lines before "ready" that start with "TCPIP" are stored as resources. For a "CONTROL " line,
    // the port is the text after its last colon, so "CONTROL host:7000" gives 7000. Any other line
    // is ignored. If the pipe ends or time runs out, the child is stopped and reaped.
    while (read_line(stdout_fd_, pending, line, deadline)) {
        if (line == "ready") {
            running_ = true;
            return;
        }
        if (line.rfind("TCPIP", 0) == 0) {
            resources_.push_back(line);
        } else if (line.rfind("CONTROL ", 0) == 0) {
            // atoi yields 0 when the text after the colon is not a number.
            control_port_ = std::atoi(line.substr(line.rfind(':') + 1).c_str());
        }
    }
    ADD_FAILURE() << "kvr_sim did not get ready on " << address_ << " within 10 s";
    stop();
}

kvr_sim_process_t::~kvr_sim_process_t()
{
    stop();
}

void kvr_sim_process_t::stop()
{
    // After a run, pid_ and the descriptor are -1, so a second call (the destructor after an
    // explicit stop) does nothing more and keeps the recorded exit status and time.
    running_ = false;
    if (pid_ > 0) {
        const auto start = clock_type::now();
        ::kill(pid_, SIGTERM);
        int status = 0;
        pid_t done = 0;
        const auto deadline = start + std::chrono::seconds(5);
        // The child is checked every 5 ms without blocking, for at most 5 s after SIGTERM.
        while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 && clock_type::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Only a child still running after 5 s gets SIGKILL and a blocking wait. If waitpid failed
        // (-1), the code goes straight to recording -1.
        if (done == 0) {
            ::kill(pid_, SIGKILL);
            done = ::waitpid(pid_, &status, 0);
        }
        exit_status_ = done == pid_ ? decode_status(status) : -1;
        stop_seconds_ = std::chrono::duration<double>(clock_type::now() - start).count();
        pid_ = -1;
    }
    if (stdout_fd_ >= 0) {
        ::close(stdout_fd_);
        stdout_fd_ = -1;
    }
}

bool kvr_sim_process_t::running() const
{
    return running_;
}

const std::string& kvr_sim_process_t::address() const
{
    return address_;
}

const std::vector<std::string>& kvr_sim_process_t::resources() const
{
    return resources_;
}

std::string kvr_sim_process_t::instr_resource(const std::string& device) const
{
    return "TCPIP0::" + address_ + "::" + device + "::INSTR";
}

int kvr_sim_process_t::socket_port(int index) const
{
    // Each instrument's SOCKET line follows its INSTR line.
    const std::string instr = "::inst" + std::to_string(index) + "::INSTR";
    // Pairs of neighbouring lines are scanned. The needle starts with "::", so inst1 does not
    // match a line for inst11. For example, "...::inst0::INSTR" followed by
    // "TCPIP0::a::5026::SOCKET" gives 5026 for index 0.
    for (std::size_t i = 0; i + 1 < resources_.size(); ++i) {
        const std::string& line = resources_[i];
        const std::string& next = resources_[i + 1];
        if (line.size() >= instr.size() && line.compare(line.size() - instr.size(), instr.size(), instr) == 0 &&
            next.size() > 8 && next.compare(next.size() - 8, 8, "::SOCKET") == 0) {
            const std::size_t end = next.size() - 8;
            // The search starts at end - 1 so it finds the "::" before the port, not the one that
            // begins "::SOCKET".
            const std::size_t start = next.rfind("::", end - 1) + 2;
            return std::atoi(next.substr(start, end - start).c_str());
        }
    }
    return 0;
}

std::string kvr_sim_process_t::socket_resource(int index) const
{
    const int port = socket_port(index);
    // When no port was printed, index 2 falls back to 5025 + 2 = 5027.
    return "TCPIP0::" + address_ + "::" + std::to_string(port != 0 ? port : 5025 + index) + "::SOCKET";
}

std::string kvr_sim_process_t::control(const std::string& command)
{
    const auto deadline = clock_type::now() + std::chrono::seconds(10);
    // The socket is non-blocking so that connect is bounded by the poll below and its deadline.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        ADD_FAILURE() << "control: socket failed";
        return {};
    }
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(control_port_));
    ::inet_pton(AF_INET, address_.c_str(), &sa.sin_addr);
    std::string reply;
    bool ok = false;
    // A non-blocking connect usually reports EINPROGRESS. Completion is then seen as POLLOUT, and
    // its result is read from SO_ERROR.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 || errno == EINPROGRESS) {
        pollfd pfd {fd, POLLOUT, 0};
        int error = 0;
        socklen_t len = sizeof error;
        if (::poll(&pfd, 1, remaining_ms(deadline)) == 1 &&
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0) {
            const std::string line = command + "\n";
            // MSG_NOSIGNAL makes a closed peer show up as a failed send rather than SIGPIPE. A
            // partial send counts as failure.
            ok = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
        }
    }
    std::string pending;
    std::string line;
    // No reply is read when connecting or sending failed.
    ok = ok && read_line(fd, pending, line, deadline);
    if (ok) {
        reply = line;
        // For "log " and "log-raw " commands whose first line does not start with "error", lines
        // are read up to a lone ".", which is left out. "a", "b", "." gives "a\nb", and a first
        // line "." gives an empty reply.
        const bool block =
            (command.rfind("log ", 0) == 0 || command.rfind("log-raw ", 0) == 0) && line.rfind("error", 0) != 0;
        if (block) {
            reply.clear();
            while (line != ".") {
                reply += (reply.empty() ? "" : "\n") + line;
                if (!read_line(fd, pending, line, deadline)) {
                    ok = false;
                    break;
                }
            }
        }
    }
    ::close(fd);
    // On failure the caller still gets whatever lines were collected before the read stopped.
    if (!ok) {
        ADD_FAILURE() << "control '" << command << "' got no reply from kvr_sim on " << address_;
    }
    return reply;
}
