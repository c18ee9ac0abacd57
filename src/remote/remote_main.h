#pragma once
// The only door to the VISA layer. Each instance runs every VISA call on its
// own worker thread, "remote"; callers on any other thread block until their
// call is done and get the VISA status: negative on error, else 0 or a
// completion code such as "more data follows" or "termination character read".

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nsp_src/lib/thd/lib_thd_msg_manager.h"
#include "plib/plib_types.h"
#include "remote/remote_msg.h"

class remote_if_t {
public:
    using notify_t = std::function<void(plib_remote_notify_t)>;

    // Consecutive failed writes (or reads) after which the owner is told.
    static constexpr int FAILURES_BEFORE_NOTIFY = 6;
    static constexpr std::size_t READ_SIZE = 300;
    static constexpr std::uint32_t WORKER_TIMEOUT_MS = 200;

    remote_if_t();
    ~remote_if_t();
    remote_if_t(const remote_if_t&) = delete;
    remote_if_t& operator=(const remote_if_t&) = delete;

    int open(const std::string& name, remote_session_t& session);
    int close(remote_session_t session);
    // Writes the text as it is: the caller supplies any line terminator.
    int write(remote_session_t session, const std::string& data);
    // One read of at most 300 bytes; the reply holds exactly the bytes received.
    int read(remote_session_t session, std::string& reply);
    // Write, wait delay_ms if positive, read. A failed write is returned without reading.
    int query(remote_session_t session, const std::string& command, std::string& reply, int delay_ms);
    int set_timeout(remote_session_t session, int timeout_ms);
    int get_timeout(remote_session_t session, int& timeout_ms);
    // Appends the openable USB and TCPIP instruments to names (not cleared first).
    int find_resource(std::vector<std::string>& names);
    // 1 if the resource can be opened, else 0.
    int resource_available(const std::string& name);
    // Called on the worker thread with 0 after the sixth consecutive failed
    // write or read of this instance. Set it before the first I/O.
    void set_notify(notify_t notify);
    // True for the status of a read that filled its buffer before the answer ended.
    static bool more_follows(int status);

private:
    friend class remote_msg_timeout_t;
    friend class remote_msg_find_resource_t;
    friend class remote_msg_open_t;
    friend class remote_msg_close_t;
    friend class remote_msg_write_t;
    friend class remote_msg_read_t;
    friend class remote_msg_query_t;
    friend class remote_msg_resource_available_t;

    // Run on the worker thread only.
    int do_open(const std::string& name, remote_session_t& session);
    int do_close(remote_session_t session);
    int do_write(remote_session_t session, const std::string& data);
    int do_read(remote_session_t session, std::string& reply);
    int do_query(remote_session_t session, const std::string& command, std::string& reply, int delay_ms);
    int do_set_timeout(remote_session_t session, int timeout_ms);
    int do_get_timeout(remote_session_t session, int& timeout_ms);
    int do_find_resource(std::vector<std::string>& names);
    int do_resource_available(const std::string& name);

    void count_result(std::atomic<int>& failures, int status);

    std::uint32_t m_rm_session = 0;
    std::mutex m_notify_mutex;
    notify_t m_notify;

    remote_msg_timeout_t m_timeout_msg;
    remote_msg_find_resource_t m_find_resource_msg;
    remote_msg_open_t m_open_msg;
    remote_msg_close_t m_close_msg;
    remote_msg_write_t m_write_msg;
    remote_msg_read_t m_read_msg;
    remote_msg_query_t m_query_msg;
    remote_msg_resource_available_t m_resource_available_msg;

    nsp::thd::msg_manager_t m_msg_manager;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;

    // Counted per instance: with two instruments, one's successes must not
    // hide the other's pulled cable.
    std::atomic<int> m_write_failures{0};
    std::atomic<int> m_read_failures{0};
};

// The line logged after setting a time-out, without its line feed.
std::string remote_status_log_line(int status);
