#pragma once
// The acquisition of one connected instrument: polls every channel on the
// timer thread, keeps the latest readings and the sample buffers, and writes
// the record file.
//
// Threads: the poll runs on "nsp.timer"; the message wrappers below are
// called from any other thread (the user interface) and run on this object's
// "acq" worker. The poll measures without any lock and then, like every
// message handler, works on the channels, the latest map and the record state
// under m_mutex. The notify callback runs on the timer thread, outside it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "acq/acq_ch.h"
#include "acq/acq_msg.h"
#include "acq/acq_record_file.h"
#include "drv/drv_if.h"
#include "nsp_src/lib/thd/lib_thd_msg_manager.h"
#include "plib/plib_acq_msgs.h"
#include "plib/plib_latest_data.h"
#include "plib/plib_types.h"

class acq_main_t {
public:
    using notify_callback_t = std::function<void(plib_acq_notify_t)>;

    static constexpr std::uint32_t DEFAULT_PERIOD_MS = 500;
    static constexpr double DEFAULT_INTERVAL = 0.5; // s
    static constexpr std::uint32_t WORKER_TIMEOUT_MS = 100;

    // Creates a channel per channel of the driver, the poll task (500 ms,
    // enabled, polling off until set_enable(1)) and the "acq" worker.
    explicit acq_main_t(drv_if_t* pdriver);
    // As above, with buffers that hold capacity + 1 samples at most.
    acq_main_t(drv_if_t* pdriver, std::size_t capacity);
    // Removes the poll task (waiting for a poll under way), then stops the worker.
    ~acq_main_t();
    acq_main_t(const acq_main_t&) = delete;
    acq_main_t& operator=(const acq_main_t&) = delete;

    // 1 polls; anything else stops polling.
    void set_enable(std::int32_t enable);
    std::int32_t get_enable() const;
    // Called on the timer thread after each poll; empty for none.
    void set_notify_callback(std::function<void(plib_acq_notify_t)> callback);
    // The poll period becomes seconds * 1000 ms, truncated.
    void set_interval(double seconds);
    // The period last given to the poll task, in ms.
    std::uint32_t get_poll_period_ms() const;

    int get_latest(std::map<plib_ch_t, plib_latest_data_t>& latest);
    // Non-zero, outputs untouched, for an unknown quantity.
    int get_latest_vector(plib_latest_vector_msg_t& msg);
    // 0 when done; an export (type 9) returns non-zero when its file could not
    // be opened or written.
    int set_record_parameter(plib_record_parameter_set_msg_t& msg);
    int get_record_run_state(plib_record_run_state_info_t& info);
    int set_parameter(plib_acq_parameter_set_msg_t& msg);
    int get_parameter(plib_acq_parameter_set_msg_t& msg);

    // What a poll does once it has measured: store, record, notify. Readings of
    // channels this object does not have are ignored.
    void take_readings(const std::map<plib_ch_t, plib_latest_data_t>& readings);

private:
    friend class acq_latest_msg_t;
    friend class acq_latest_vector_data_msg_t;
    friend class acq_record_parameter_data_msg_t;
    friend class acq_record_run_state_info_msg_t;
    friend class acq_parameter_msg_t;

    struct record_t {
        std::uint32_t destination = PLIB_RECORD_TO_MEMORY;
        std::string path;
        std::uint8_t auto_stop_enable = 0;
        std::uint32_t auto_stop_mode = PLIB_AUTO_STOP_BY_TIME;
        std::uint32_t auto_stop_time = 0; // s
        std::uint32_t auto_stop_points = 0;
        std::uint8_t file_active = 0;
        bool start_known = false; // false until CH1 has a reading
        std::uint32_t last_stamp = 0; // ms, CH1's stamp at the start, then at the last line
        double elapsed_ms = 0; // summed over the steps between CH1's stamps
        double elapsed = 0; // s
        std::uint32_t points = 0;
    };

    struct identity_t {
        std::string manufacturer;
        std::string model;
        std::string serial_number;
        std::string version;
    };

    void poll();
    void restart_poll_task(double seconds);

    // Message handlers, on the "acq" worker.
    int copy_latest(acq_latest_map_t& latest);
    int copy_window(plib_latest_vector_msg_t& msg);
    int apply_record_parameter(plib_record_parameter_set_msg_t& msg);
    int report_run_state(plib_record_run_state_info_t& info);
    int apply_parameter(plib_acq_parameter_set_msg_t& msg);
    int report_parameter(plib_acq_parameter_set_msg_t& msg);

    // m_mutex held by the callers of these.
    void run_recording(bool run);
    void stop_recording();
    void keep_record(); // the per-poll auto stop and record-file line
    acq_ch_t* first_channel();
    acq_record_header_t header() const;
    int export_samples(const std::string& path); // takes m_mutex itself

    drv_if_t* m_pdriver;
    const std::vector<plib_ch_t> m_channel_list; // the driver's, fixed at construction
    std::uint32_t m_poll_task = 0;
    std::atomic<std::int32_t> m_enable{0};

    std::mutex m_notify_mutex;
    notify_callback_t m_notify_callback;

    // Serialises interval changes, so the period the timer has is the last stored.
    std::mutex m_period_mutex;
    std::atomic<std::uint32_t> m_poll_period_ms{DEFAULT_PERIOD_MS};

    // Guards everything down to the messages.
    mutable std::mutex m_mutex;
    std::map<plib_ch_t, acq_ch_t> m_channels;
    std::map<plib_ch_t, plib_latest_data_t> m_latest;
    record_t m_record;
    double m_interval = DEFAULT_INTERVAL; // s
    identity_t m_identity;
    std::string m_software_version;
    std::uint8_t m_full_notice_armed = 1;

    acq_latest_msg_t m_latest_msg;
    acq_latest_vector_data_msg_t m_latest_vector_data_msg;
    acq_record_parameter_data_msg_t m_record_parameter_data_msg;
    acq_record_run_state_info_msg_t m_record_run_state_info_msg;
    acq_parameter_msg_t m_parameter_msg;
    nsp::thd::msg_manager_t m_msg_manager;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
