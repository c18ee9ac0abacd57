#pragma once
// One served instrument: its model (and the model's boot loader), faults and
// command log, and the links and connections that use it.
// Shared: by every server thread and the restart thread; the models, the
// running firmware and the link, lock and connection books are guarded by
// m_mutex, faults and log by their own locks.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bootloader_instrument.h"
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
    ~device_t();

    enum class firmware_t { main, bootloader, restarting };
    // A restart begins this long after the message that asked for it, so its reply still goes out.
    static constexpr std::chrono::milliseconds going_down_after {100};
    static constexpr std::chrono::milliseconds default_restart_time {1500};

    const std::string& name() const { return m_name; }
    int index() const { return m_index; }
    const std::string& model() const { return m_model; }

    // Runs one whole message through the model. Its answers land in output,
    // readable after the delay fault, and not at all while muted.
    void handle_message(std::string_view message, const std::string& source, output_queue_t& output);

    faults_t faults() const { return m_faults.get(); }
    // Unread answers stay queued for the reader when its next message comes,
    // as instruments without query-interrupted handling do; by default they are dropped.
    void set_keep_output(bool keep) { m_keep_output = keep; }
    bool keeps_output() const { return m_keep_output; }
    // drop also aborts every connection that uses the instrument now.
    bool apply_fault(std::string_view spec, std::string& error);
    command_log_t& log() { return m_log; }
    // Each program message as received: a VXI-11 message up to its END, a socket line with its line feed.
    command_log_t& raw_log() { return m_raw_log; }
    // The identity of the main firmware.
    void set_identity(std::string identity);
    // To the firmware running now.
    bool set_reply(const std::string& query, const std::string& answer, std::string& error);
    bool set_product_id(std::optional<int> product_id, std::string& error);
    bool set_load(int channel, double ohms, std::string& error);
    void advance_clock(std::chrono::milliseconds by);

    firmware_t firmware() const;
    // While restarting the instrument takes no calls and no connections.
    bool reachable() const;
    // How long a restart keeps the instrument away (0 to 600000 ms).
    void set_restart_time(std::chrono::milliseconds time);
    // Straight into the boot loader, as if it had been left there: connections
    // go down; false when the model has none.
    bool enter_bootloader(std::string& error);
    // Boot loader faults and what it received; false when the model has none.
    bool refuse_block(std::uint32_t index, int times, std::string& error);
    bool drop_at_block(std::uint32_t index, std::string& error);
    bool image(bootloader_instrument_t::image_info_t& info, std::vector<std::uint8_t>* bytes, std::string& error);

    // A connection starts using the instrument; false while it is dropped or restarting.
    bool attach(connection_t& connection);
    void detach(connection_t& connection);

    void link_opened();
    void link_closed();
    int links() const;
    // The device lock of VXI-11: one link at a time holds it.
    bool try_lock(int lid);
    bool unlock(int lid);

private:
    instrument_t& running_instrument();
    // m_mutex held.
    void abort_connections();
    void start_bootloader();
    void begin_restart(bool into_bootloader);
    void run_restart(bool into_bootloader);

    std::string m_name;
    int m_index;
    std::string m_model;
    fault_state_t m_faults;
    std::atomic<bool> m_keep_output {false};
    command_log_t m_log;
    command_log_t m_raw_log;
    mutable std::mutex m_mutex;
    std::unique_ptr<instrument_t> m_pinstrument;
    std::unique_ptr<bootloader_instrument_t> m_pbootloader;  // null: the model has none
    firmware_t m_firmware = firmware_t::main;
    bool m_restart_pending = false;
    std::chrono::milliseconds m_restart_time = default_restart_time;
    std::thread m_restart_thread;
    std::condition_variable m_restart_cv;
    bool m_stopping = false;
    std::set<connection_t*> m_connections;
    int m_links = 0;
    int m_lock_owner = -1;
};

}  // namespace kvr_sim
