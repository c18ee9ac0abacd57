#pragma once
// The process-wide timer service: periodic and counted tasks on one thread,
// "nsp.timer", with a 10 ms tick. Every operation may be called from any
// thread, callbacks included; callbacks run on the timer thread, one after
// another, outside the service's lock.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace nsp::timer {

class lib_timer_t {
public:
    using callback_t = std::function<void(int)>;

    static constexpr std::uint32_t COUNT_ENDLESS = 0xFFFFFFFF;  // fire without end
    static constexpr std::uint32_t KEEP_PERIOD = 0xFFFFFFFF;  // restart_task keeps the period
    static constexpr std::uint32_t TICK_MS = 10;

    // Created, with its thread, on first use; stopped and destroyed at exit.
    static lib_timer_t& instance();

    // The task fires each time period_ms have elapsed, count times per run;
    // the callback is always called with 0.
    std::uint32_t add_task(callback_t callback, std::uint32_t period_ms, std::uint32_t count, bool enabled);
    // Enabling a disabled task restarts its elapsed time.
    void set_task_enabled(std::uint32_t id, bool enabled);
    // Restarts elapsed time and the count of firings; KEEP_PERIOD keeps the period.
    void restart_task(std::uint32_t id, std::uint32_t period_ms, bool enabled);
    bool is_task_enabled(std::uint32_t id);
    // After this returns the callback is destroyed and will not run again. Off the
    // timer thread it also waits for a call of the callback already under way,
    // so do not hold a lock that the callback takes while removing its task.
    // Unknown ids are ignored.
    void remove_task(std::uint32_t id);

    lib_timer_t(const lib_timer_t&) = delete;
    lib_timer_t& operator=(const lib_timer_t&) = delete;
    ~lib_timer_t();

private:
    struct task_t {
        std::uint32_t id;
        bool enabled;
        std::uint32_t period_ms;
        std::uint32_t elapsed_ms;
        std::uint32_t count;
        std::uint32_t remaining;
        std::shared_ptr<callback_t> callback;
    };
    struct due_t {
        std::uint32_t id;
        std::weak_ptr<callback_t> callback;  // expires when the task is removed
    };

    lib_timer_t();
    void run();
    std::vector<due_t> collect_due_tasks(std::uint32_t elapsed_ms);
    void call_due_tasks(const std::vector<due_t>& due);
    task_t& find_task(std::uint32_t id);  // asserts that the task exists
    bool on_timer_thread() const;

    std::uint32_t m_next_id = 0;
    const std::uint32_t m_tick_ms = TICK_MS;
    std::vector<task_t> m_tasks;
    std::mutex m_mutex;

    // A callback under way; remove_task waits for it to return.
    bool m_calling = false;
    std::uint32_t m_calling_id = 0;
    std::condition_variable m_call_done;

    bool m_stop = false;
    std::condition_variable m_stop_cond;
    std::thread m_thread;
};

}  // namespace nsp::timer
