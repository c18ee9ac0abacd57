/*
 * Tests the thread message layer. msg_t subclasses are registered with a msg_manager_t and served
 * on a worker thread by serve_messages. send blocks the caller until the worker has run handle or
 * handle_alt, then returns its result with the output arguments filled in. post queues copies of
 * its arguments and returns at once. The helpers build workers, handlers that record the thread
 * they ran on or the concurrency they saw, and an event log with gates that fix the order of
 * events across threads. The checks cover mode selection, one outstanding request per manager,
 * late registration, undelivered requests, disabling, freeing of posted copies, and wait
 * time-outs.
 */
#include "nsp_src/lib/thd/lib_thd_msg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nsp_src/lib/thd/lib_thd_common.h"
#include "nsp_src/lib/thd/lib_thd_msg_manager.h"
#include "nsp_src/lib/thd/lib_thd_worker.h"

namespace {

using namespace std::chrono_literals;
using nsp::thd::MSG_HANDLE;
using nsp::thd::MSG_HANDLE_ALT;
using nsp::thd::MSG_NOT_DELIVERED;
using steady = std::chrono::steady_clock;

// A worker thread serving one manager, stopped and joined on destruction.
class worker_t {
public:
    // Messages are registered before the thread starts serving. timeout_ms bounds each wait, which
    // is how quickly the worker notices stop.
    explicit worker_t(std::initializer_list<nsp::thd::msg_base_t*> msgs, std::uint32_t timeout_ms = 50)
    {
        for (auto* msg : msgs) {
            manager.register_msg(*msg);
        }
        thread = std::thread(nsp::thd::serve_messages, std::ref(manager), std::ref(stop), "worker", timeout_ms);
    }
    ~worker_t()
    {
        // After stop is set, the worker ends within one time-out, so join does not hang.
        stop = true;
        thread.join();
    }

    nsp::thd::msg_manager_t manager;
    std::atomic<bool> stop{false};
    std::thread thread;
};

// handle appends "!" to the text, handle_alt reverses it; both report the thread they ran on.
class echo_msg_t : public nsp::thd::msg_t<const std::string, std::string> {
public:
    std::string handled_on;

protected:
    // The return value is the output's size, so "abc" gives "abc!" and 4. This lets a test tell a
    // real answer from the -7 of handle_alt.
    int handle(const std::string& in, std::string& out) override
    {
        handled_on = nsp::thd::get_name();
        out = in + "!";
        return static_cast<int>(out.size());
    }
    int handle_alt(const std::string& in, std::string& out) override
    {
        handled_on = nsp::thd::get_name();
        out.assign(in.rbegin(), in.rend());
        return -7;
    }
};

// Offers handle only.
class double_msg_t : public nsp::thd::msg_t<int> {
public:
    std::atomic<int> in_handler{0};
    std::atomic<int> max_in_handler{0};

protected:
    int handle(int& value) override
    {
        // in_handler counts callers inside the handler at once. The compare-exchange loop raises
        // max_in_handler to the highest count seen, retrying if another thread changed it
        // meanwhile. The yield widens the window in which an overlap would show.
        const int now = ++in_handler;
        int seen = max_in_handler.load();
        while (seen < now && !max_in_handler.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::yield();
        --in_handler;
        value *= 2;
        // The value is doubled in place and returned, so 5 becomes 10 both in the argument and in
        // the result.
        return value;
    }
};

// A shared log of what handlers did, in order.
class event_log_t {
public:
    void add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
        m_cond.notify_all();
    }
    // The wait returns true once the event is in the log, even if it was added before the call. It
    // returns false after the time-out.
    bool wait_for(const std::string& event, std::chrono::milliseconds timeout = 10s)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, timeout, [&] {
            return std::find(m_events.begin(), m_events.end(), event) != m_events.end();
        });
    }
    std::vector<std::string> events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<std::string> m_events;
};

// A one-shot gate a handler can wait on.
class gate_t {
public:
    // The gate never closes again, so every wait() after open() returns at once.
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cond.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cond.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_open = false;
};

// Logs "<name> start", waits for its gate if it has one, logs "<name> end".
class logged_msg_t : public nsp::thd::msg_t<int> {
public:
    logged_msg_t(std::string name, event_log_t& log, gate_t* gate = nullptr)
        : m_name(std::move(name)), m_log(log), m_gate(gate)
    {
    }

protected:
    int handle(int& value) override
    {
        m_log.add(m_name + " start");
        // A null gate means the handler logs start and end with no wait in between.
        if (m_gate) {
            m_gate->wait();
        }
        m_log.add(m_name + " end");
        return value;
    }

private:
    std::string m_name;
    event_log_t& m_log;
    gate_t* m_gate;
};

TEST(msg_send, runs_handle_on_the_worker_and_fills_the_callers_arguments)
{
    echo_msg_t echo;
    worker_t worker({&echo});

    std::string reply = "old";
    // The reply is overwritten with the worker's output, and the return value is handle's result.
    EXPECT_EQ(echo.send(MSG_HANDLE, "abc", reply), 4);
    EXPECT_EQ(reply, "abc!");
    EXPECT_EQ(echo.handled_on, "worker");
}

TEST(msg_send, index_one_runs_the_second_operation)
{
    echo_msg_t echo;
    worker_t worker({&echo});

    std::string reply;
    // MSG_HANDLE_ALT selects handle_alt, which gives the reversed text and -7.
    EXPECT_EQ(echo.send(MSG_HANDLE_ALT, "abc", reply), -7);
    EXPECT_EQ(reply, "cba");
}

TEST(msg_send_death, second_operation_that_is_not_offered_fails_its_assertion)
{
    EXPECT_DEATH(
        {
            double_msg_t msg;
            worker_t worker({&msg});
            int value = 1;
            msg.send(MSG_HANDLE_ALT, value);
        },
        "nsp_src/lib/thd/lib_thd_msg.*Assertion .0. failed");
}

TEST(msg_send, request_to_a_busy_worker_waits_even_for_another_message)
{
    event_log_t log;
    gate_t gate;
    logged_msg_t first("first", log, &gate);
    logged_msg_t second("second", log);
    worker_t worker({&first, &second});

    auto first_result = std::async(std::launch::async, [&] {
        int value = 1;
        return first.send(MSG_HANDLE, value);
    });
    // Waiting for "first start" guarantees the worker is busy inside the first handler before the
    // second send begins.
    ASSERT_TRUE(log.wait_for("first start"));
    auto second_result = std::async(std::launch::async, [&] {
        int value = 2;
        return second.send(MSG_HANDLE, value);
    });

    // The second request cannot even be queued while the first is outstanding.
    EXPECT_EQ(second_result.wait_for(200ms), std::future_status::timeout);
    EXPECT_EQ(log.events(), std::vector<std::string>{"first start"});

    gate.open();
    // Opening the gate lets the first handler finish. The log then shows the two handlers ran one
    // after the other, never interleaved.
    EXPECT_EQ(first_result.get(), 1);
    EXPECT_EQ(second_result.get(), 2);
    EXPECT_EQ(log.events(), (std::vector<std::string>{"first start", "first end", "second start", "second end"}));
}

TEST(msg_send, many_requesters_each_get_their_own_answer_one_at_a_time)
{
    double_msg_t a;
    double_msg_t b;
    worker_t worker({&a, &b});

    constexpr int threads = 6;
    constexpr int requests = 300;
    std::atomic<int> wrong{0};
    std::vector<std::thread> requesters;
    for (int t = 0; t < threads; ++t) {
        requesters.emplace_back([&, t] {
            for (int i = 0; i < requests; ++i) {
                // Every sent value is unique (t * 300 + i), so a reply that came back to the wrong
                // requester would not equal 2 * sent.
                const int sent = t * requests + i;
                int value = sent;
                auto& msg = (i % 2 == 0) ? a : b;
                if (msg.send(MSG_HANDLE, value) != 2 * sent || value != 2 * sent) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& requester : requesters) {
        requester.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    // A maximum of 1 for each message shows that no two handler calls ever overlapped.
    EXPECT_EQ(a.max_in_handler.load(), 1);
    EXPECT_EQ(b.max_in_handler.load(), 1);
}

TEST(msg_send, request_before_registration_is_served_once_registered)
{
    echo_msg_t echo;
    nsp::thd::msg_manager_t manager;
    std::atomic<bool> stop{false};
    std::thread thread(nsp::thd::serve_messages, std::ref(manager), std::ref(stop), "worker", 50);

    auto result = std::async(std::launch::async, [&] {
        std::string reply;
        const int status = echo.send(MSG_HANDLE, "late", reply);
        return std::make_pair(status, reply);
    });
    // With no message registered, the send waits instead of failing.
    EXPECT_EQ(result.wait_for(100ms), std::future_status::timeout);
    // Registration while the send is waiting lets the request be served: "late" becomes "late!"
    // with 5.
    manager.register_msg(echo);
    const auto [status, reply] = result.get();
    EXPECT_EQ(status, 5);
    EXPECT_EQ(reply, "late!");

    stop = true;
    thread.join();
}

TEST(msg_send, request_for_a_message_never_registered_gives_up_after_about_ten_seconds)
{
    echo_msg_t echo;
    std::string reply = "untouched";
    const auto start = steady::now();
    // Nothing ever serves this message, so send returns MSG_NOT_DELIVERED after at least 9 s and
    // leaves the reply and handler untouched.
    EXPECT_EQ(echo.send(MSG_HANDLE, "x", reply), MSG_NOT_DELIVERED);
    const auto waited = steady::now() - start;
    EXPECT_GE(waited, 9s);
    EXPECT_LT(waited, 60s);
    EXPECT_EQ(reply, "untouched");
    EXPECT_EQ(echo.handled_on, "");
}

TEST(msg_send, disabled_message_refuses_at_once_and_serves_again_when_enabled)
{
    echo_msg_t echo;
    worker_t worker({&echo});

    echo.set_enabled(false);
    std::string reply = "untouched";
    const auto start = steady::now();
    // A disabled message is refused at once, well under a second, without reaching the handler.
    EXPECT_EQ(echo.send(MSG_HANDLE, "x", reply), MSG_NOT_DELIVERED);
    EXPECT_LT(steady::now() - start, 1s);
    EXPECT_EQ(reply, "untouched");
    EXPECT_EQ(echo.handled_on, "");

    echo.set_enabled(true);
    EXPECT_EQ(echo.send(MSG_HANDLE, "x", reply), 2);
    EXPECT_EQ(reply, "x!");
}

// Counts live instances, so tests can see that posted copies are freed.
struct counted_t {
    static std::atomic<int> alive;
    int value = 0;
    explicit counted_t(int v) : value(v) { ++alive; }
    // The copy constructor increments alive, so copies made by post are counted. Copy assignment
    // leaves the count unchanged.
    counted_t(const counted_t& other) : value(other.value) { ++alive; }
    counted_t& operator=(const counted_t&) = default;
    ~counted_t() { --alive; }
};
std::atomic<int> counted_t::alive{0};

class counted_msg_t : public nsp::thd::msg_t<const counted_t, int> {
public:
    explicit counted_msg_t(event_log_t& log) : m_log(log) {}

protected:
    int handle(const counted_t& counted, int& extra) override
    {
        m_log.add("handled " + std::to_string(counted.value + extra));
        return 0;
    }

private:
    event_log_t& m_log;
};

TEST(msg_post, handler_gets_copies_that_are_freed_after_it_ran)
{
    event_log_t log;
    counted_msg_t msg(log);
    {
        worker_t worker({&msg});
        {
            counted_t original(40);
            // The original is destroyed before the handler runs, so the handler sees a copy, and
            // 40 + 2 is logged as "handled 42".
            EXPECT_EQ(msg.post(original, 2), 0);
        }
        ASSERT_TRUE(log.wait_for("handled 42"));
    }
    // Once the worker has stopped, every copy that post made has been destroyed.
    EXPECT_EQ(counted_t::alive.load(), 0);
}

TEST(msg_post, copies_still_queued_at_stop_are_freed_with_the_manager)
{
    event_log_t log;
    counted_msg_t msg(log);
    {
        // No thread serves this manager, so both posts stay queued.
        nsp::thd::msg_manager_t manager;
        manager.register_msg(msg);
        EXPECT_EQ(msg.post(counted_t(1), 1), 0);
        EXPECT_EQ(msg.post(counted_t(2), 2), 0);
        // The temporaries are gone by now, so the 2 live instances are the queued copies.
        EXPECT_EQ(counted_t::alive.load(), 2);
    }
    // Destroying the manager frees the queued copies without running the handler.
    EXPECT_EQ(counted_t::alive.load(), 0);
    EXPECT_TRUE(log.events().empty());
}

TEST(msg_dispatch_death, unknown_mode_fails_its_assertion)
{
    EXPECT_DEATH(
        {
            double_msg_t msg;
            nsp::thd::msg_data request;
            request.header.mode = 7;
            request.header.pmsg_addr = &msg;
            msg.dispatch(request);
        },
        "Assertion .0. failed");
}

TEST(msg_manager, wait_and_dispatch_returns_after_its_time_out_on_an_empty_queue)
{
    nsp::thd::msg_manager_t manager;
    const auto start = steady::now();
    // The argument is a time-out in milliseconds. On an empty queue the call returns after at
    // least 60 ms.
    manager.wait_and_dispatch(60);
    const auto waited = steady::now() - start;
    EXPECT_GE(waited, 60ms);
    EXPECT_LT(waited, 5s);
}

TEST(msg_manager, time_out_zero_waits_until_a_request_arrives)
{
    echo_msg_t echo;
    nsp::thd::msg_manager_t manager;
    manager.register_msg(echo);

    std::atomic<bool> returned{false};
    std::thread worker([&] {
        // A time-out of 0 means no time limit: the call returns only after it has dispatched a
        // request.
        manager.wait_and_dispatch(0);
        returned = true;
    });
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(returned.load());

    std::string reply;
    // Serving this single request is what lets wait_and_dispatch(0) return.
    EXPECT_EQ(echo.send(MSG_HANDLE, "go", reply), 3);
    worker.join();
    EXPECT_TRUE(returned.load());
}

TEST(msg_worker, stop_flag_ends_an_idle_worker_within_its_time_out)
{
    echo_msg_t echo;
    nsp::thd::msg_manager_t manager;
    manager.register_msg(echo);
    std::atomic<bool> stop{false};
    // The worker is named "remote", and the handler reports that name as the thread it ran on.
    std::thread thread(nsp::thd::serve_messages, std::ref(manager), std::ref(stop), "remote", 200);

    std::string reply;
    EXPECT_EQ(echo.send(MSG_HANDLE, "a", reply), 2);
    EXPECT_EQ(echo.handled_on, "remote");

    const auto start = steady::now();
    stop = true;
    thread.join();
    // One time-out of 200 ms, with room for a loaded machine.
    EXPECT_LT(steady::now() - start, 3s);
}

}  // namespace
