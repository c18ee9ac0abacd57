#pragma once
// One served instrument: its model, faults and command log, and the links
// and connections that use it.
// Shared: by every server thread; the model and the link, lock and
// connection books are guarded by m_mutex, faults and log by their own locks.

#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "command_log.h"
#include "connection.h"
#include "fault_state.h"
#include "instrument.h"
#include "output_queue.h"

namespace kvr_sim {

class device_t {
public:
    using clock_t = std::chrono::steady_clock;

    device_t(std::string name, int index, std::string model, std::unique_ptr<instrument_t> instrument,
             clock_t::time_point epoch);
    device_t(const device_t&) = delete;
    device_t& operator=(const device_t&) = delete;
    ~device_t() = default;

    const std::string& name() const { return m_name; }
    int index() const { return m_index; }
    const std::string& model() const { return m_model; }

    // Runs one whole message through the model. Its answers land in output,
    // readable after the delay fault, and not at all while muted.
    void handle_message(std::string_view message, const std::string& source, output_queue_t& output);

    faults_t faults() const { return m_faults.get(); }
    // drop also aborts every connection that uses the instrument now.
    bool apply_fault(std::string_view spec, std::string& error);
    command_log_t& log() { return m_log; }
    // Each program message as received: a VXI-11 message up to its END, a socket line with its line feed.
    command_log_t& raw_log() { return m_raw_log; }
    void set_identity(std::string identity);
    bool set_reply(const std::string& query, const std::string& answer, std::string& error);
    bool set_load(int channel, double ohms, std::string& error);
    void advance_clock(std::chrono::milliseconds by);

    // A connection starts using the instrument; false while it is dropped.
    bool attach(connection_t& connection);
    void detach(connection_t& connection);

    void link_opened();
    void link_closed();
    int links() const;
    // The device lock of VXI-11: one link at a time holds it.
    bool try_lock(int lid);
    bool unlock(int lid);

private:
    std::string m_name;
    int m_index;
    std::string m_model;
    fault_state_t m_faults;
    command_log_t m_log;
    command_log_t m_raw_log;
    mutable std::mutex m_mutex;
    std::unique_ptr<instrument_t> m_pinstrument;
    std::chrono::milliseconds m_answer_delay;
    std::set<connection_t*> m_connections;
    int m_links = 0;
    int m_lock_owner = -1;
};

}  // namespace kvr_sim
