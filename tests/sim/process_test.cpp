// kvr_sim as a program: its command line, its start-up lines and its exit.

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sim_test_client.h"
#include "support/kvr_sim_process.h"
#include "visa/vxi11_codes.h"

using namespace sim_test;

// Runs the simulator as a program and checks its command line, the resource lines and control port
// it reports at start-up, and its exit behaviour. Most tests go through `kvr_sim_process_t`, which
// starts the program and waits for it to become ready, or through `run_kvr_sim` for runs that end
// by themselves. Bad command lines must exit with status 2, print a message on stderr and print
// nothing on stdout. SIGTERM and SIGINT must end the program with status 0 within two seconds,
// even while a VXI-11 read is pending. The last test launches the program by hand after taking
// port 111 itself, to see the rpcbind fallback.
TEST(kvr_sim_program, prints_its_resources_and_control_port_before_ready)
{
    kvr_sim_process_t sim({"inst0=generic", "inst2=generic", "--control-port", "6200"});
    ASSERT_TRUE(sim.running());
    const std::string a = sim.address();
    // Each instrument yields an INSTR resource and a SOCKET resource. The socket port is 5025 plus
    // the instrument number, so inst0 gets 5025 and inst2 gets 5027.
    const std::vector<std::string> expected = {
        "TCPIP0::" + a + "::inst0::INSTR",
        "TCPIP0::" + a + "::5025::SOCKET",
        "TCPIP0::" + a + "::inst2::INSTR",
        "TCPIP0::" + a + "::5027::SOCKET",
    };
    EXPECT_EQ(sim.resources(), expected);
    EXPECT_EQ(sim.control_port(), 6200);
    EXPECT_EQ(sim.instr_resource("inst2"), expected[2]);
    EXPECT_EQ(sim.socket_resource(2), expected[3]);
    EXPECT_EQ(sim.control("ping"), "pong");
}

TEST(kvr_sim_program, plays_inst0_generic_when_given_no_instrument)
{
    kvr_sim_process_t sim(std::vector<std::string> {});
    ASSERT_TRUE(sim.running());
    // With no instrument given, the program plays inst0 as generic, which gives exactly one INSTR
    // and one SOCKET resource.
    ASSERT_EQ(sim.resources().size(), 2U);
    EXPECT_EQ(sim.resources()[0], sim.instr_resource("inst0"));
    vxi11_client_t client(sim.address());
    EXPECT_EQ(client.query(client.link("inst0"), "*OPC?"), "1\n");
}

TEST(kvr_sim_program, takes_identity_and_replies_from_the_command_line)
{
    // `--idn` sets the identity of inst1 only, while each `--reply` applies to every instrument.
    kvr_sim_process_t sim({"inst0=generic", "inst1=generic", "--idn", "inst1=Corvane Sim,Bench,7,0.9",
                           "--reply", "MEAS:CURR?=0.5", "--reply", "TEMP?=21 C"});
    ASSERT_TRUE(sim.running());
    vxi11_client_t client(sim.address());
    const int first = client.link("inst0");
    const int second = client.link("inst1");
    EXPECT_EQ(client.query(second, "*IDN?"), "Corvane Sim,Bench,7,0.9\n");
    EXPECT_EQ(client.query(first, "*IDN?"), "Corvane Sim,Generic,SIM00000,1.0.0.0\n");
    for (const int lid : {first, second}) {
        // The query is sent in lower case but still matches the reply given as MEAS:CURR?, so
        // queries match without regard to case.
        EXPECT_EQ(client.query(lid, "meas:curr?"), "0.5\n");
        EXPECT_EQ(client.query(lid, "TEMP?"), "21 C\n");
    }
}

TEST(kvr_sim_program, lists_the_models_it_plays)
{
    const run_result_t result = run_kvr_sim({"--list-models"});
    EXPECT_EQ(result.exit_status, 0);
    // The model tests check the whole list; generic leads it.
    EXPECT_EQ(result.out.rfind("generic\ncommander\nLynx-A\n", 0), 0U) << result.out;
    const run_result_t help = run_kvr_sim({"--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_NE(help.out.find("--fault"), std::string::npos);
}

TEST(kvr_sim_program, refuses_a_bad_command_line_with_exit_code_2)
{
    const std::string address = unique_loopback_address();
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"inst0=Nonesuch"}, "unknown model 'Nonesuch' for inst0 (kvr_sim plays: generic, commander, Lynx-A, "},
        {{"inst0=generic", "inst1=orca-b"}, "unknown model 'orca-b'"},
        {{"inst0=Orca-C"}, "unknown model 'Orca-C'"},
        {{"inst0=generic", "inst0=generic"}, "inst0 is given twice"},
        {{"dev0=generic"}, "instruments are given as inst<N>=<model>"},
        {{"--frobnicate", "1"}, "unknown option --frobnicate"},
        {{"--control-port"}, "needs a value"},
        {{"--control-port", "70000"}, "port number from 0 to 65535"},
        {{"--fault", "inst0=sideways"}, "unknown fault 'sideways'"},
        {{"--fault", "inst3=mute"}, "inst3, which is not served"},
        {{"--idn", "inst3=x"}, "inst3, which is not served"},
        {{"--keep-output", "inst3"}, "inst3, which is not served"},
        {{"--keep-output", "all"}, "--keep-output takes an instrument"},
        {{"--max-recv-size", "63"}, "--max-recv-size takes bytes from 64 to 67108864"},
        {{"--max-recv-size", "67108865"}, "--max-recv-size takes bytes from 64 to 67108864"},
        {{"--reply", "VOLT 1=x"}, "only queries"},
        {{"--reply", "noequals"}, "takes <left>=<right>"},
        {{"--socket-port-base", "65535", "inst1=generic"}, "beyond 65535"},
    };
    for (const auto& c : cases) {
        // `--address` with a unique loopback address goes ahead of every case's own arguments, so
        // each case differs only in the part it tests.
        std::vector<std::string> args = {"--address", address};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const run_result_t result = run_kvr_sim(args);
        EXPECT_EQ(result.exit_status, 2) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "") << c.message;
    }
    // These are a non-loopback address, a host name and an incomplete dotted address. Each must
    // also exit with status 2.
    for (const char* bad : {"10.1.2.3", "localhost", "127.0.0"}) {
        const run_result_t result = run_kvr_sim({"--address", bad});
        EXPECT_EQ(result.exit_status, 2) << bad;
    }
}

TEST(kvr_sim_program, the_test_helper_reports_a_simulator_that_cannot_start)
{
    // `EXPECT_NONFATAL_FAILURE` passes only if the block records a non-fatal failure containing
    // "did not get ready". Here that failure is raised by the helper itself when the simulator
    // exits on an unknown model.
    EXPECT_NONFATAL_FAILURE(
        {
            kvr_sim_process_t sim({"inst0=Nonesuch"});
            EXPECT_FALSE(sim.running());
        },
        "did not get ready");
}

TEST(kvr_sim_program, sigterm_ends_it_quickly_and_cleanly_even_mid_read)
{
    for (const int sig : {SIGTERM, SIGINT}) {
        kvr_sim_process_t sim({"inst0=generic"});
        ASSERT_TRUE(sim.running());
        // The RPC timeout of 30 s is longer than the 20 s read below, so the client does not give
        // up before the simulator does.
        vxi11_client_t client(sim.address(), 30000);
        const int lid = client.link();
        // Open raw-socket and control connections are held across the shutdown, since the program
        // must stop even with them open.
        tcp_client_t raw(sim.address(), static_cast<std::uint16_t>(sim.socket_port(0)));
        tcp_client_t control(sim.address(), static_cast<std::uint16_t>(sim.control_port()));
        read_result_t waiting;
        // The read waits up to 20 s for output that never comes. The 200 ms sleep lets it reach
        // the server before the signal, so shutdown happens mid-read.
        std::thread reader([&] { waiting = client.read(lid, 1024, 20000); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto start = std::chrono::steady_clock::now();
        if (sig == SIGINT) {
            ::kill(sim.pid(), SIGINT);
        }
        sim.stop();
        EXPECT_EQ(sim.exit_status(), 0) << "signal " << sig;
        EXPECT_LT(sim.stop_seconds(), 2.0);
        reader.join();
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 3.0);
        // The pending read must come back with an RPC error, and within 3 s of the signal, rather
        // than waiting out its 20 s.
        EXPECT_NE(waiting.status, RPC_SUCCESS);
        EXPECT_FALSE(sim.running());
    }
}

TEST(kvr_sim_program, falls_back_to_rpcbind_when_port_111_is_taken)
{
    const std::string address = unique_loopback_address();
    // A listening socket on port 111 of the address keeps the simulator from binding its
    // portmapper there.
    const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(taken, 0);
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(111);
    ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    ASSERT_EQ(::bind(taken, reinterpret_cast<const sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(taken, 1), 0);

    // Started by hand on the taken address; the raw socket must still serve.
    std::vector<std::string> args = {"--address", address, "inst0=generic"};
    std::vector<std::string> argv_text = {KVR_SIM_PATH};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    int err[2];
    int out[2];
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    std::vector<char*> argv;
    for (std::string& arg : argv_text) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    // In the child, stdout and stderr are moved onto the pipes and every descriptor from 3 upward
    // is closed before exec. That includes the port-111 socket, so the simulator cannot inherit
    // it. Exit code 127 marks a failed exec.
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::close_range(3, ~0U, 0);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(err[1]);
    ::close(out[1]);
    ASSERT_GT(pid, 0);
    std::string stdout_text;
    char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Reads stdout until "ready" appears, polling every 100 ms, and gives up after 10 s or at end
    // of file.
    while (stdout_text.find("ready\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd pfd {out[0], POLLIN, 0};
        if (::poll(&pfd, 1, 100) == 1) {
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            stdout_text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    bool socket_answered = false;
    if (stdout_text.find("ready\n") != std::string::npos) {
        tcp_client_t raw(address, 5025);
        // The raw SCPI socket on 5025 must still answer *OPC? with "1" while the portmapper is
        // unavailable.
        socket_answered = raw.send(std::string("*OPC?\n")) && raw.read_line().value_or("") == "1";
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    // Waits up to 500 × 10 ms = 5 s for the SIGTERM to end the process, then kills it so the test
    // never leaves it running.
    for (int i = 0; i < 500 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    std::string stderr_text;
    // Stderr is read only after the child has been reaped. Its write end is closed, so the loop
    // ends at end of file.
    for (ssize_t n = 0; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) {
        stderr_text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(err[0]);
    ::close(out[0]);
    ::close(taken);

    EXPECT_NE(stdout_text.find("ready\n"), std::string::npos) << stderr_text;
    EXPECT_TRUE(socket_answered);
    EXPECT_NE(stderr_text.find("port 111 of " + address + " is taken"), std::string::npos) << stderr_text;
    EXPECT_NE(stderr_text.find("rpcbind"), std::string::npos) << stderr_text;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << stderr_text;
}
