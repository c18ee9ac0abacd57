// kvr_sim: plays KVR instruments over VXI-11 and raw SCPI sockets on one
// loopback address, with faults to order, for tests and demonstrations.

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "control_server.h"
#include "device.h"
#include "model_factory.h"
#include "net.h"
#include "options.h"
#include "portmapper.h"
#include "socket_server.h"
#include "vxi11_server.h"

using namespace kvr_sim;

namespace {

// Exit code 2 is for a bad command line, and usage_error returns it. Exit code 1 is for failing to
// listen or to serve the portmapper.
constexpr int exit_usage = 2;
constexpr int exit_failure = 1;

// Linear search by name, returning null when no device has that name. If two devices shared a name
// the first would win, but parse_options rejects an instrument given twice.
device_t* find_device(const std::vector<std::unique_ptr<device_t>>& devices, const std::string& name)
{
    for (const auto& device : devices) {
        if (device->name() == name) {
            return device.get();
        }
    }
    return nullptr;
}

// Prints the message and a pointer to --help on stderr, then returns exit_usage, so a caller can
// report and return in one expression.
int usage_error(const std::string& message)
{
    std::fprintf(stderr, "kvr_sim: %s\n(kvr_sim --help tells how to call it)\n", message.c_str());
    return exit_usage;
}

// Applies the --fault, --idn, --reply and --keep-output options; false after telling why.
bool configure(const options_t& options, const std::vector<std::unique_ptr<device_t>>& devices)
{
    // Runs in this order: faults, identities, keep-output, then replies. The first failure stops
    // the rest, and settings already applied stay on the devices, although main then exits.
    std::string error;
    for (const auto& [name, fault] : options.faults) {
        device_t* device = find_device(devices, name);
        if (device == nullptr || !device->apply_fault(fault, error)) {
            // A device that is not served gets its own message. Otherwise apply_fault has put into
            // error why it rejected the fault text.
            usage_error(device == nullptr ? "--fault names " + name + ", which is not served" : error);
            return false;
        }
    }
    for (const auto& [name, text] : options.identities) {
        device_t* device = find_device(devices, name);
        if (device == nullptr) {
            usage_error("--idn names " + name + ", which is not served");
            return false;
        }
        device->set_identity(text);
    }
    for (const std::string& name : options.keep_output) {
        device_t* device = find_device(devices, name);
        if (device == nullptr) {
            usage_error("--keep-output names " + name + ", which is not served");
            return false;
        }
        device->set_keep_output(true);
    }
    // Each --reply is set on every device, so one device refusing the query ends configuration for
    // all of them. set_reply's error is reported after the query.
    for (const auto& [query, answer] : options.replies) {
        for (const auto& device : devices) {
            if (!device->set_reply(query, answer, error)) {
                usage_error("--reply " + query + ": " + error);
                return false;
            }
        }
    }
    return true;
}

// Wraps listen_tcp. On failure it prints the address, port, purpose and strerror(errno), then
// returns the empty fd for the caller to test. errno still holds the cause because listen_tcp
// restores it after closing.
unique_fd_t listen_or_say(const in_addr& address, const std::string& address_text, std::uint16_t port,
                          const char* what)
{
    unique_fd_t fd = listen_tcp(address, port);
    if (!fd) {
        std::fprintf(stderr, "kvr_sim: cannot listen on %s:%u for the %s: %s\n", address_text.c_str(),
                     static_cast<unsigned>(port), what, std::strerror(errno));
    }
    return fd;
}

}  // namespace

int main(int argc, char** argv)
{
    ::signal(SIGPIPE, SIG_IGN);
    // Blocked before any thread starts, so only sigwait below receives them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    options_t options;
    std::string error;
    // parse_options keeps going after --help and fails on a later bad argument, so a bad option
    // beside --help still exits with 2.
    if (!parse_options(argc, argv, options, error)) {
        return usage_error(error);
    }
    if (options.help) {
        std::fputs(usage_text(), stdout);
        return 0;
    }
    // When both flags are given, --help wins, because it is tested first.
    if (options.list_models) {
        for (const std::string& name : model_names()) {
            std::printf("%s\n", name.c_str());
        }
        return 0;
    }

    // One steady-clock epoch, shared by every device constructed below.
    const auto epoch = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<device_t>> devices;
    std::vector<device_t*> device_pointers;
    for (const instrument_option_t& instrument : options.instruments) {
        // The factory returns null for an unknown name. The error then lists every name from
        // model_names, separated by commas.
        std::unique_ptr<instrument_t> model = make_instrument(instrument.model, instrument.index);
        if (!model) {
            std::string known;
            for (const std::string& name : model_names()) {
                known += (known.empty() ? "" : ", ") + name;
            }
            return usage_error("unknown model '" + instrument.model + "' for " + instrument.name +
                               " (kvr_sim plays: " + known + ")");
        }
        // devices owns each device_t. device_pointers holds the same devices, in the same order,
        // for the servers, and stays valid until main returns. The printing loop below relies on
        // sockets following this order too.
        devices.push_back(std::make_unique<device_t>(instrument.name, instrument.index, instrument.model,
                                                     std::move(model), epoch));
        device_pointers.push_back(devices.back().get());
    }
    if (!configure(options, devices)) {
        return exit_usage;
    }

    // The result is not checked here because parse_options already accepted options.address with
    // inet_pton.
    in_addr address {};
    parse_ipv4(options.address, address);
    unique_fd_t core_listener = listen_or_say(address, options.address, options.core_port, "VXI-11 core channel");
    if (!core_listener) {
        return exit_failure;
    }
    vxi11_server_t core(device_pointers, std::move(core_listener), options.max_recv_size);

    // The portmapper maps the core channel's port, which may be a kernel-chosen one when
    // --core-port is left at 0.
    portmapper_t portmapper(address, core.port());
    std::unique_ptr<rpcbind_registration_t> registration;
    // start returns an errno value, or 0 on success. EADDRINUSE and EACCES are survivable: the
    // core channel is registered with the running rpcbind instead. Any other error exits with 1.
    if (const int bind_error = portmapper.start(); bind_error != 0) {
        if (bind_error != EADDRINUSE && bind_error != EACCES) {
            std::fprintf(stderr, "kvr_sim: cannot serve the portmapper on %s:111: %s\n", options.address.c_str(),
                         std::strerror(bind_error));
            return exit_failure;
        }
        std::fprintf(stderr, "kvr_sim: port 111 of %s is taken (%s); registering the core channel (port %u) "
                             "with the running rpcbind instead\n",
                     options.address.c_str(), std::strerror(bind_error), static_cast<unsigned>(core.port()));
        // The registration lives until main returns. registered() being false is only a warning;
        // clients must then be given the port directly.
        registration = std::make_unique<rpcbind_registration_t>(address, core.port());
        if (!registration->registered()) {
            std::fprintf(stderr, "kvr_sim: no rpcbind took the registration; VXI-11 clients must be given "
                                 "port %u directly\n",
                         static_cast<unsigned>(core.port()));
        }
    }

    std::vector<std::unique_ptr<socket_server_t>> sockets;
    for (device_t* device : device_pointers) {
        // The raw socket port is socket_port_base plus the instrument index. For example, base
        // 5025 and inst3 give 5028. parse_options already rejects sums above 65535, so this cast
        // cannot wrap.
        const auto port = static_cast<std::uint16_t>(options.socket_port_base + device->index());
        unique_fd_t listener = listen_or_say(address, options.address, port, "raw SCPI socket");
        if (!listener) {
            return exit_failure;
        }
        // Apart from the portmapper, no server starts until every listener is open, so a failure
        // here exits before any instrument is served.
        sockets.push_back(std::make_unique<socket_server_t>(*device, std::move(listener)));
    }
    unique_fd_t control_listener = listen_or_say(address, options.address, options.control_port, "control channel");
    if (!control_listener) {
        return exit_failure;
    }
    control_server_t control(device_pointers, std::move(control_listener));

    core.start();
    for (auto& server : sockets) {
        server->start();
    }
    control.start();

    // For each instrument this prints an INSTR resource string by device name and a SOCKET string
    // by the socket server's port. Then come the control endpoint and "ready". sockets[i] belongs
    // to devices[i] because both were filled in device order. The flush makes the lines visible at
    // once to a process reading a pipe.
    for (std::size_t i = 0; i < devices.size(); ++i) {
        std::printf("TCPIP0::%s::%s::INSTR\n", options.address.c_str(), devices[i]->name().c_str());
        std::printf("TCPIP0::%s::%u::SOCKET\n", options.address.c_str(), static_cast<unsigned>(sockets[i]->port()));
    }
    std::printf("CONTROL %s:%u\n", options.address.c_str(), static_cast<unsigned>(control.port()));
    std::printf("ready\n");
    std::fflush(stdout);
    std::fprintf(stderr, "kvr_sim: VXI-11 core channel on %s:%u\n", options.address.c_str(),
                 static_cast<unsigned>(core.port()));

    // sigwait returns 0 once SIGTERM or SIGINT arrives, and nonzero returns are retried. Shutdown
    // then runs in reverse start order: control, sockets, core, and the portmapper last.
    int signal_number = 0;
    while (sigwait(&stop_signals, &signal_number) != 0) {
    }
    control.stop();
    for (auto& server : sockets) {
        server->stop();
    }
    core.stop();
    portmapper.stop();
    return 0;
}
