#include "nsp_src/lib/lib_timer/lib_timer.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdlib>
#include <limits>

#include "nsp_src/lib/thd/lib_thd_common.h"

namespace nsp::timer {

lib_timer_t& lib_timer_t::instance()
{
    static lib_timer_t timer;
    return timer;
}

lib_timer_t::lib_timer_t()
    : m_thread([this] { run(); })
{
}

lib_timer_t::~lib_timer_t()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_stop_cond.notify_all();
    // The thread must be gone before the service is: a detached timer thread
    // would go on ticking over freed tasks while the process exits.
    if (on_timer_thread()) {
        // exit() called from a callback: the process ends before the thread resumes.
        m_thread.detach();
    } else {
        m_thread.join();
    }
}

bool lib_timer_t::on_timer_thread() const
{
    return std::this_thread::get_id() == m_thread.get_id();
}

std::uint32_t lib_timer_t::add_task(callback_t callback, std::uint32_t period_ms, std::uint32_t count, bool enabled)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::uint32_t id = m_next_id++;
    m_tasks.push_back({id, enabled, period_ms, 0, count, count, std::make_shared<callback_t>(std::move(callback))});
    return id;
}

void lib_timer_t::set_task_enabled(std::uint32_t id, bool enabled)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    task_t& task = find_task(id);
    if (enabled && !task.enabled) {
        task.elapsed_ms = 0;
    }
    task.enabled = enabled;
}

void lib_timer_t::restart_task(std::uint32_t id, std::uint32_t period_ms, bool enabled)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    task_t& task = find_task(id);
    if (period_ms != KEEP_PERIOD) {
        task.period_ms = period_ms;
    }
    task.enabled = enabled;
    task.elapsed_ms = 0;
    task.remaining = task.count;
}

bool lib_timer_t::is_task_enabled(std::uint32_t id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return find_task(id).enabled;
}

void lib_timer_t::remove_task(std::uint32_t id)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_tasks.erase(std::remove_if(m_tasks.begin(), m_tasks.end(), [id](const task_t& task) { return task.id == id; }),
                  m_tasks.end());
    if (!on_timer_thread()) {
        m_call_done.wait(lock, [this, id] { return !(m_calling && m_calling_id == id); });
    }
}

lib_timer_t::task_t& lib_timer_t::find_task(std::uint32_t id)
{
    const auto it = std::find_if(m_tasks.begin(), m_tasks.end(), [id](const task_t& task) { return task.id == id; });
    if (it == m_tasks.end()) {
        assert(0);
        std::abort();
    }
    return *it;
}

void lib_timer_t::run()
{
    nsp::thd::set_name("nsp.timer");
    using clock = std::chrono::steady_clock;
    bool measured = false;
    clock::time_point reference;

    for (;;) {
        std::vector<due_t> due;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The whole tick is slept even when woken early: only stop cuts it short.
            const auto wake = clock::now() + std::chrono::milliseconds(m_tick_ms);
            if (m_stop_cond.wait_until(lock, wake, [this] { return m_stop; })) {
                return;
            }

            // Whole milliseconds since the previous tick; the fraction is dropped
            // with the reference, so periods run slightly long, never short.
            const auto now = clock::now();
            std::int64_t elapsed = 0;
            if (measured) {
                elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - reference).count();
            }
            reference = now;
            measured = true;
            if (elapsed >= 0) {
                const auto capped = std::min<std::int64_t>(elapsed, std::numeric_limits<std::uint32_t>::max());
                due = collect_due_tasks(static_cast<std::uint32_t>(capped));
            }
        }
        call_due_tasks(due);
    }
}

std::vector<lib_timer_t::due_t> lib_timer_t::collect_due_tasks(std::uint32_t elapsed_ms)
{
    std::vector<due_t> due;
    for (task_t& task : m_tasks) {
        if (!task.enabled || task.remaining == 0) {
            continue;
        }
        const std::uint32_t headroom = std::numeric_limits<std::uint32_t>::max() - task.elapsed_ms;
        task.elapsed_ms += std::min(elapsed_ms, headroom);
        if (task.elapsed_ms >= task.period_ms) {
            due.push_back({task.id, task.callback});
            if (task.count != COUNT_ENDLESS) {
                --task.remaining;
            }
            task.elapsed_ms = 0;
        }
    }
    return due;
}

void lib_timer_t::call_due_tasks(const std::vector<due_t>& due)
{
    for (const due_t& entry : due) {
        std::shared_ptr<callback_t> callback;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A task removed since the scan (by an earlier callback of this tick,
            // or by another thread) does not run: its owner may already be gone.
            callback = entry.callback.lock();
            if (m_stop || !callback) {
                continue;
            }
            m_calling = true;
            m_calling_id = entry.id;
        }
        (*callback)(0);
        // If the task was removed during the call, its callback dies here,
        // before remove_task is let go.
        callback.reset();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_calling = false;
        }
        m_call_done.notify_all();
    }
}

}  // namespace nsp::timer
