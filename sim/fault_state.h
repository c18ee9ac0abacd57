#pragma once
// The faults an instrument plays, set from the command line or the control
// channel.
// Shared: set by the main and control threads, read by every connection
// thread; guarded by m_mutex.

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

namespace kvr_sim {

enum class garbage_t {
    none,
    body,    // a reply with the call's xid whose results cannot be decoded
    random,  // a well-framed record of random bytes
    frame,   // a fragment header promising more than follows, then the connection closes
};

struct faults_t {
    bool mute = false;
    bool hang = false;
    bool drop = false;
    bool deaf = false;  // connections using the instrument stop reading what arrives
    garbage_t garbage = garbage_t::none;
    std::chrono::milliseconds delay {0};
    // An answer goes out in two parts, the second this much later (0: at once).
    std::chrono::milliseconds stall {0};
};

class fault_state_t {
public:
    faults_t get() const;
    // Adds one fault to the others: mute, hang, drop, deaf, garbage[=body|random|frame],
    // delay=<ms>, stall=<ms> (each 0 to 600000); clear removes them all. On bad
    // text it changes nothing and says why in error.
    bool apply(std::string_view spec, std::string& error);

private:
    mutable std::mutex m_mutex;
    faults_t m_faults;
};

}  // namespace kvr_sim
