#pragma once
// Base of every message object. Requesters call from any thread but the worker;
// the worker's manager runs dispatch on the worker thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <climits>
#include <cstdint>
#include <mutex>
#include <vector>

#include "nsp_src/lib/thd/lib_thd_msg_data.h"

namespace nsp::thd {

class msg_manager_t;

// Result of a request that was never carried out: the message was not
// registered within the registration wait, or it is disabled. No handler
// returns it, so callers can tell it from any answer of the worker.
constexpr int MSG_NOT_DELIVERED = INT_MIN;

class msg_base_t {
public:
    msg_base_t() = default;
    virtual ~msg_base_t() = default;
    msg_base_t(const msg_base_t&) = delete;
    msg_base_t& operator=(const msg_base_t&) = delete;

    // Runs one request record on the worker thread.
    virtual void dispatch(msg_data& msg_data) = 0;

    bool is_registered() const { return m_registered.load(std::memory_order_acquire); }
    bool is_enabled() const { return m_enabled.load(); }
    // A disabled message refuses new requests at once with MSG_NOT_DELIVERED.
    void set_enabled(bool enabled) { m_enabled.store(enabled); }

    // How long a request waits for its message to be registered: 10,000 times 1 ms.
    static constexpr int REGISTRATION_POLLS = 10000;
    // How long a requester watches for a quick answer before it sleeps: waking
    // a sleeping thread costs tens of microseconds on an idle machine.
    static constexpr std::chrono::microseconds REPLY_SPIN{200};

protected:
    // Queues a request for handle (index 0) or handle_alt (index 1) and waits
    // for the worker's result.
    int send_request(std::uint32_t index, std::vector<void*>&& args);
    // Queues a request that owns copies of its arguments and returns at once.
    int post_request(std::vector<void*>&& args, std::shared_ptr<void> owned_args);
    // Stores the result of a send-mode request and wakes its requester.
    void reply(msg_data& msg_data, int result);

private:
    friend class msg_manager_t;

    bool wait_until_registered() const;

    std::atomic<bool> m_registered{false};
    std::atomic<bool> m_enabled{true};
    msg_manager_t* m_pmanager = nullptr;
    std::mutex* m_psend_mutex = nullptr;
    std::mutex m_mutex;
    // The reply hand-over of the one request outstanding for this message
    // (the manager's send mutex allows no second one).
    std::condition_variable m_reply_cond;
    std::atomic<bool> m_done{false};
};

}  // namespace nsp::thd
