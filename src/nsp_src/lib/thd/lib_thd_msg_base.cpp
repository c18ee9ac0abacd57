/*
 * Carries a message's requests to its manager's queue and, in send mode, hands the worker's result
 * back. A send holds the manager's send mutex, so only one request per manager is outstanding. It
 * queues a record pointing at a local result and this message's done flag and condition variable,
 * spins up to REPLY_SPIN, then sleeps until reply sets done. A post queues a record owning its
 * argument copies and returns at once.
 */
#include "nsp_src/lib/thd/lib_thd_msg_base.h"

#include <cassert>
#include <chrono>
#include <thread>

#include "nsp_src/lib/thd/lib_thd_msg_manager.h"

namespace nsp::thd {

bool msg_base_t::wait_until_registered() const
{
    // Polls every 1 ms up to REGISTRATION_POLLS times, about 10 s, so a request made before
    // register_msg still gets through; a message still unregistered then yields false.
    for (int poll = 0; !is_registered(); ++poll) {
        if (poll == REGISTRATION_POLLS) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int msg_base_t::send_request(std::uint32_t index, std::vector<void*>&& args)
{
    int result = 0;
    if (!wait_until_registered() || !is_enabled()) {
        return MSG_NOT_DELIVERED;
    }

    // One outstanding request per manager, whichever message it is for.
    std::lock_guard<std::mutex> send_lock(*m_psend_mutex);
    // Cleared under the send lock, so the flag can only be set by the reply to this request.
    m_done.store(false, std::memory_order_relaxed);

    msg_data request;
    request.header.mode = MSG_MODE_SEND;
    request.header.index = index;
    // The worker writes the result here; the local outlives the request because this function
    // returns only after done is set.
    request.header.pret = &result;
    request.header.pdata_cond = &m_reply_cond;
    request.header.pdone = &m_done;
    request.header.pmsg_addr = this;
    request.args = std::move(args);
    m_pmanager->enqueue(std::move(request));

    // Most answers come quickly: watch for a while before sleeping.
    const auto spin_until = std::chrono::steady_clock::now() + REPLY_SPIN;
    while (!m_done.load(std::memory_order_acquire)) {
        if (std::chrono::steady_clock::now() >= spin_until) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_reply_cond.wait(lock, [this] { return m_done.load(std::memory_order_acquire); });
            break;
        }
        std::this_thread::yield();
    }
    return result;
}

int msg_base_t::post_request(std::vector<void*>&& args, std::shared_ptr<void> owned_args)
{
    if (!wait_until_registered() || !is_enabled()) {
        return MSG_NOT_DELIVERED;
    }
    msg_data request;
    request.header.mode = MSG_MODE_POST;
    request.header.pmsg_addr = this;
    request.args = std::move(args);
    request.owned_args = std::move(owned_args);
    m_pmanager->enqueue(std::move(request));
    return 0;
}

void msg_base_t::reply(msg_data& msg_data, int result)
{
    *msg_data.header.pret = result;
    {
        // Set under the mutex, so a requester that is about to sleep sees it first.
        std::lock_guard<std::mutex> lock(m_mutex);
        msg_data.header.pdone->store(true, std::memory_order_release);
    }
    msg_data.header.pdata_cond->notify_one();
}

}  // namespace nsp::thd
