/*
 * Holds one worker's request queue: register_msg binds a message to this manager and its send
 * mutex, enqueue appends a record and wakes the worker, and wait_and_dispatch takes one record and
 * runs its message's dispatch.
 */
#include "nsp_src/lib/thd/lib_thd_msg_manager.h"

#include <cassert>
#include <algorithm>
#include <chrono>
#include <thread>

namespace nsp::thd {

void msg_manager_t::register_msg(msg_base_t& msg)
{
    assert(!msg.is_registered());
    std::lock_guard<std::mutex> lock(m_queue_mutex);
    msg.m_pmanager = this;
    msg.m_psend_mutex = &m_send_mutex;
    m_msgs.push_back(&msg);
    msg.m_registered.store(true, std::memory_order_release);
}

void msg_manager_t::enqueue(msg_data&& request)
{
    {
        std::lock_guard<std::mutex> lock(m_queue_mutex);
        m_queue.push_back(std::move(request));
        m_queued.store(m_queue.size(), std::memory_order_release);
    }
    m_queue_cond.notify_one();
}

void msg_manager_t::wait_and_dispatch(std::uint32_t timeout_ms)
{
    // A steady clock: setting the system clock must not stall or spin the worker.
    const std::chrono::milliseconds timeout(timeout_ms == 0 ? DEFAULT_TIMEOUT_MS : timeout_ms);
    // A nonzero timeout is at least 1 ms and 0 means the day-long default, so the spin always
    // lasts the full QUEUE_SPIN of 100 µs.
    const auto spin_until = std::chrono::steady_clock::now() + std::min<std::chrono::microseconds>(QUEUE_SPIN, timeout);
    while (m_queued.load(std::memory_order_acquire) == 0 && std::chrono::steady_clock::now() < spin_until) {
        std::this_thread::yield();
    }
    std::unique_lock<std::mutex> lock(m_queue_mutex);
    // The predicate re-checks the queue, so a request queued during the spin or before the wait is
    // not missed; on time-out nothing runs.
    if (!m_queue_cond.wait_for(lock, timeout, [this] { return !m_queue.empty(); })) {
        return;
    }
    msg_data msg_data = std::move(m_queue.front());
    m_queue.pop_front();
    m_queued.store(m_queue.size(), std::memory_order_release);
    // Dispatch runs unlocked so requesters can keep queuing meanwhile.
    lock.unlock();

    assert(msg_data.header.pmsg_addr != nullptr);
    msg_data.header.pmsg_addr->dispatch(msg_data);
}

}  // namespace nsp::thd
