// The "*IDN?" query round trip through the remote service, our VISA layer and
// VXI-11 to kvr_sim on loopback, against liblxi's own benchmark on the same
// simulator and against a bare TCP ping-pong on loopback (the floor).

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "remote/remote_main.h"
#include "support/ratio_report.h"
#include "support/sim_launcher.h"
#include "visa/visa.h"

namespace {

// Set once in main before any benchmark runs; every benchmark in this file addresses the simulator
// through it.
std::string sim_address;

// The session is opened once per run and closed after it, so only the queries are timed.
void bm_remote_idn_query(benchmark::State& state)
{
    remote_if_t remote;
    remote_session_t session = 0;
    if (remote.open("TCPIP0::" + sim_address + "::inst0::INSTR", session) != VI_SUCCESS) {
        state.SkipWithError("cannot open the simulated instrument");
        return;
    }
    std::string reply;
    for (auto _ : state) {
        // A failed query stops the run with an error instead of timing failures.
        if (remote.query(session, "*IDN?\n", reply, 0) != VI_SUCCESS) {
            state.SkipWithError("query failed");
            break;
        }
    }
    remote.close(session);
}
BENCHMARK(bm_remote_idn_query)->UseRealTime();

// liblxi's figure from its own loop: the time per request it reports.
void bm_liblxi_idn_query(benchmark::State& state)
{
    // The number of requests lxi runs in one invocation.
    constexpr int requests = 2000;
    const std::string command =
        "lxi benchmark --address " + sim_address + " --count " + std::to_string(requests) + " 2>&1";
    for (auto _ : state) {
        // pclose is the deleter; if popen fails, pipe is null, the read loop is skipped and the
        // empty output fails the regex below.
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
        std::string output;
        char buffer[256];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) {
            output += buffer;
        }
        std::smatch match;
        // Matches a rate such as "1234.5 req/s" or "80 requests/s" in any case; 1234.5 gives an
        // iteration time of 1/1234.5 s, about 0.81 ms.
        static const std::regex rate("([0-9]+(\\.[0-9]+)?) *req(uests)?/s", std::regex::icase);
        if (!std::regex_search(output, match, rate) || std::stod(match[1]) <= 0) {
            state.SkipWithError(("no rate in lxi's output: " + output).c_str());
            break;
        }
        state.SetIterationTime(1.0 / std::stod(match[1]));
    }
}
// One iteration per repetition, because each one already runs the full lxi loop; the reported time
// is taken from lxi's own rate.
BENCHMARK(bm_liblxi_idn_query)->UseManualTime()->Iterations(1);

// One line out and one line back over a loopback TCP connection.
void bm_tcp_ping_pong_floor(benchmark::State& state)
{
    // The zeroed address leaves port 0, so bind takes a free loopback port and getsockname reads
    // it back into address for connect.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

    // The server takes a single connection and answers every recv with one fixed line.
    std::thread server([listener] {
        const int peer = ::accept(listener, nullptr, nullptr);
        const int on = 1;
        ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // The trailing NUL is not sent (sizeof answer - 1).
        const char answer[] = "Corvane,KVR,0,0\n";
        char buffer[64];
        // recv returns 0 once the client closes its socket, which ends the loop and the thread.
        while (::recv(peer, buffer, sizeof buffer, 0) > 0) {
            ::send(peer, answer, sizeof answer - 1, MSG_NOSIGNAL);
        }
        ::close(peer);
    });

    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    char buffer[64];
    for (auto _ : state) {
        ::send(client, "*IDN?\n", 6, MSG_NOSIGNAL);
        ::recv(client, buffer, sizeof buffer, 0);
    }
    ::close(client);
    // Joining after closing the client lets the server's recv see end of stream.
    server.join();
    ::close(listener);
}
BENCHMARK(bm_tcp_ping_pong_floor)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // The simulator is started before any benchmark and stays up until main returns.
    sim_address = bench_loopback_address();
    sim_launcher_t sim(sim_address, {"inst0=generic"});
    if (!sim.ready()) {
        return 1;
    }
    // The remote query is compared twice: with liblxi against the same simulator and with bare
    // loopback TCP.
    return run_benchmarks_with_ratios(argc, argv,
                                      {{"bm_remote_idn_query", "bm_liblxi_idn_query", 1.0},
                                       {"bm_remote_idn_query", "bm_tcp_ping_pong_floor", 3.0}});
}
