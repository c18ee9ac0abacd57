#pragma once
// The control channel: a line-based TCP service through which tests and
// scripts steer a running simulator. Each command gets one reply line, or a
// block of lines ended by a line ".".
//
//   ping                          pong
//   fault <inst> <fault>          ok       mute, hang, drop, garbage[=body|random|frame], delay=<ms>, clear
//   reply <inst> <query>=<answer> ok
//   idn <inst> <text>             ok
//   log <inst>                    block of "<ms> <source> <command>"
//   log-raw <inst>                block of "<ms> <source> <message bytes>"
//   clear-log <inst>              ok       clears both logs
//   links <inst>                  the number of open VXI-11 links
//   load <inst> <ch> <ohms>       ok       ch 1..4 or CH1..CH4; ohms above 0 or open
//   advance <inst> <ms>           ok       the instrument's clock jumps ahead
//   mode <inst>                   main, bootloader or restarting
//   restart-time <inst> <ms>      ok       how long a restart keeps the instrument away
//   product-id <inst> <n>|none    ok       what SYSTEM:PRODUCT:ID? answers; none: unanswered
//   boot <inst>                   ok       straight into the boot loader
//   refuse <inst> <block> <n>     ok       the boot loader refuses that block n times
//   drop-at <inst> <block>        ok       connections go down when that block arrives
//   image <inst>                  announced=<n> length=<n> blocks=<n> fnv1a64=<hex>
//   image-save <inst> <path>      ok       the received image into a file
//
// Anything else gets "error <reason>".
// Shared: start and stop on the main thread; each client on its own thread.

#include <cstdint>
#include <string>
#include <vector>

#include "device.h"
#include "tcp_server.h"

namespace kvr_sim {

class control_server_t {
public:
    control_server_t(std::vector<device_t*> devices, unique_fd_t listener);

    std::uint16_t port() const { return m_server.port(); }
    void start() { m_server.start(); }
    void stop() { m_server.stop(); }

    // The reply to one command line, block lines ending with "\n.\n".
    std::string execute(const std::string& line);

private:
    void serve(connection_t& connection);
    device_t* find(const std::string& name) const;

    std::vector<device_t*> m_devices;
    tcp_server_t m_server;
};

}  // namespace kvr_sim
