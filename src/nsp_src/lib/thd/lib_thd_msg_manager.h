#pragma once
// The request queue of one worker thread. Requesters queue from any thread;
// wait_and_dispatch runs on the worker thread only.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "nsp_src/lib/thd/lib_thd_msg_base.h"
#include "nsp_src/lib/thd/lib_thd_msg_data.h"

namespace nsp::thd {

class msg_manager_t {
public:
    // A time-out of 0 given to wait_and_dispatch stands for this (a day).
    static constexpr std::uint32_t DEFAULT_TIMEOUT_MS = 8640000;
    // How long an idle worker watches for the next request before it sleeps:
    // requests often come in quick succession.
    static constexpr std::chrono::microseconds QUEUE_SPIN{100};

    msg_manager_t() = default;
    msg_manager_t(const msg_manager_t&) = delete;
    msg_manager_t& operator=(const msg_manager_t&) = delete;

    // Registers each message once, normally before the worker starts.
    void register_msg(msg_base_t& msg);
    // Waits up to timeout_ms for one request and runs it on the calling thread.
    void wait_and_dispatch(std::uint32_t timeout_ms);

private:
    friend class msg_base_t;
    void enqueue(msg_data&& request);

    std::mutex m_queue_mutex;
    std::condition_variable m_queue_cond;
    std::deque<msg_data> m_queue;
    std::atomic<std::size_t> m_queued{0};  // m_queue's size, readable without the lock
    std::vector<msg_base_t*> m_msgs;
    std::mutex m_send_mutex;
};

}  // namespace nsp::thd
