/*
 * Tests the process-wide timer by counting timer ticks instead of reading wall time. A
 * tick_counter_t task is created first in each test; it counts ticks and runs chosen actions on
 * the timer thread. A firing_log_t records the tick, argument and thread name seen by each
 * callback. A task_guard_t is declared after the objects its callback uses, so it is destroyed
 * first and removes the task before that state goes away. The checks cover lower bounds on periods
 * in ticks, repeat counts and restarts, enabling and disabling, removal from inside callbacks,
 * unknown ids, and process exit while tasks keep firing.
 */
#include "nsp_src/lib/lib_timer/lib_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nsp_src/lib/thd/lib_thd_common.h"

namespace {

using namespace std::chrono_literals;
using nsp::timer::lib_timer_t;

// Every test shares this one timer, so each test must remove its tasks before it ends or they keep
// firing into the next test.
lib_timer_t& timer()
{
    return lib_timer_t::instance();
}

// Generous: a loaded two-core machine under a sanitizer can be slow.
constexpr auto patience = 20s;

// Counts timer ticks with a task that fires on every tick, and runs actions
// on the timer thread at chosen ticks. Created first in each test, so its
// callback runs before those of later tasks in the same tick: a later task
// that reads ticks() from its callback reads the number of its own tick.
class tick_counter_t {
public:
    using action_t = std::function<void(int tick)>;

    tick_counter_t()
    {
        // With period 0, endless count and enabled, this task fires on every tick. It captures
        // this, so the destructor must remove it before the members go away.
        m_id = timer().add_task([this](int) { on_tick(); }, 0, lib_timer_t::COUNT_ENDLESS, true);
    }
    // remove_task waits for a running callback (see
    // remove_waits_for_a_running_callback_and_destroys_it), so on_tick cannot still be running on
    // members that are being destroyed.
    ~tick_counter_t() { timer().remove_task(m_id); }

    int ticks()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ticks;
    }

    // Runs the action on the timer thread, n ticks from now.
    void after(int n, action_t action)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The key is an absolute tick number. For example, at tick 4, after(1) stores key 5 and
        // the action runs in the on_tick that raises m_ticks to 5. Actions with equal keys run in
        // the order they were added.
        m_actions.emplace(m_ticks + n, std::move(action));
    }

    // Waits until the predicate, checked after every tick, holds.
    bool wait_until(const std::function<bool()>& done)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate runs with m_mutex held. It is unlocked around done() because done()
        // usually calls ticks(), which locks the same non-recursive mutex. The wait gives up and
        // returns false after patience.
        return m_cond.wait_for(lock, patience, [&] {
            lock.unlock();
            const bool result = done();
            lock.lock();
            return result;
        });
    }

    bool wait_ticks(int n)
    {
        // The target is fixed before waiting. If ticks() is 7 and n is 10, the wait ends once the
        // count reaches 17.
        const int target = ticks() + n;
        return wait_until([&] { return ticks() >= target; });
    }

private:
    void on_tick()
    {
        // Due actions are moved out under the lock and run after it is released. Actions may call
        // after() themselves, as the nested ones in the enable tests do, and that would deadlock
        // if the lock were still held.
        std::vector<std::pair<int, action_t>> due;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_ticks;
            // upper_bound(m_ticks) covers every key up to and including the current tick, so an
            // action whose tick has already passed still runs now.
            const auto end = m_actions.upper_bound(m_ticks);
            for (auto it = m_actions.begin(); it != end; ++it) {
                due.emplace_back(it->first, std::move(it->second));
            }
            m_actions.erase(m_actions.begin(), end);
        }
        for (auto& [tick, action] : due) {
            action(tick);
        }
        // The notify comes after the actions have run, so a waiter's predicate sees their effects.
        m_cond.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_cond;
    int m_ticks = 0;
    std::multimap<int, action_t> m_actions;
    // The id of this counter's own task, which the destructor removes.
    std::uint32_t m_id = 0;
};

// The ticks at which a task fired, recorded from its callback.
class firing_log_t {
public:
    explicit firing_log_t(tick_counter_t& counter) : m_counter(counter) {}

    // The callback reads the counter's tick first. The counter's task was created earlier, so it
    // already ran in this tick and the value is the callback's own tick number.
    lib_timer_t::callback_t callback()
    {
        return [this](int argument) {
            // The counter's lock is taken and released inside ticks() before m_mutex is locked, so
            // the two locks are never held together.
            const int tick = m_counter.ticks();
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ticks.push_back(tick);
            m_arguments.push_back(argument);
            m_thread_names.push_back(nsp::thd::get_name());
        };
    }
    std::vector<int> ticks()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ticks;
    }
    std::size_t count() { return ticks().size(); }
    std::vector<int> arguments()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_arguments;
    }
    std::vector<std::string> thread_names()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_thread_names;
    }

private:
    tick_counter_t& m_counter;
    std::mutex m_mutex;
    std::vector<int> m_ticks;
    std::vector<int> m_arguments;
    std::vector<std::string> m_thread_names;
};

// Removes its task when the test ends, before the state its callback uses.
class task_guard_t {
public:
    task_guard_t() = default;
    explicit task_guard_t(std::uint32_t id) { set(id); }
    // An unset guard removes nothing, so a test whose action never ran does not touch an id of 0.
    ~task_guard_t()
    {
        if (m_set) {
            timer().remove_task(m_id.load());
        }
    }
    void set(std::uint32_t id)
    {
        m_id = id;
        m_set = true;
    }
    std::uint32_t id() const { return m_id.load(); }

private:
    // These are atomic because set() runs on the timer thread inside an action while id() is read
    // from the test thread and from callbacks.
    std::atomic<std::uint32_t> m_id{0};
    std::atomic<bool> m_set{false};
};

TEST(lib_timer, task_fires_no_earlier_than_its_period_in_ticks)
{
    tick_counter_t counter;
    firing_log_t log(counter);
    task_guard_t task;
    std::atomic<int> added_at{-1};

    counter.after(1, [&](int tick) {
        // Adding from an action puts the task in during a tick, after that tick's due tasks were
        // scanned, so counting starts from the next tick.
        task.set(timer().add_task(log.callback(), 50, 1, true));
        added_at = tick;
    });
    ASSERT_TRUE(counter.wait_until([&] { return log.count() == 1; }));
    // Added after the scan of its tick: five later ticks of at least 10 ms each.
    EXPECT_GE(log.ticks()[0] - added_at.load(), 5);
    EXPECT_EQ(log.arguments(), std::vector<int>{0});
    // Callbacks run on the timer's own thread, which reports this name.
    EXPECT_EQ(log.thread_names(), std::vector<std::string>{"nsp.timer"});
}

TEST(lib_timer, counted_task_goes_idle_and_restart_reloads_its_count)
{
    tick_counter_t counter;
    firing_log_t log(counter);
    // The task has a period of 20 and fires at most 3 times before it goes idle.
    task_guard_t task(timer().add_task(log.callback(), 20, 3, true));

    ASSERT_TRUE(counter.wait_until([&] { return log.count() >= 3; }));
    // Ten more ticks with no fourth firing show that the count of 3 has run out.
    ASSERT_TRUE(counter.wait_ticks(10));
    EXPECT_EQ(log.count(), 3u);
    // Idle, not removed and not disabled.
    EXPECT_TRUE(timer().is_task_enabled(task.id()));

    // The restart reloads the count of 3, so three more firings follow.
    timer().restart_task(task.id(), lib_timer_t::KEEP_PERIOD, true);
    ASSERT_TRUE(counter.wait_until([&] { return log.count() >= 6; }));
    ASSERT_TRUE(counter.wait_ticks(10));
    EXPECT_EQ(log.count(), 6u);

    const auto ticks = log.ticks();
    // With at least 10 ms per tick, a 20 ms period means consecutive firings are at least 2 ticks
    // apart.
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        EXPECT_GE(ticks[i] - ticks[i - 1], 2) << "firing " << i;
    }
}

TEST(lib_timer, restart_with_the_keep_value_leaves_the_period_and_others_replace_it)
{
    tick_counter_t counter;
    firing_log_t log(counter);
    task_guard_t task(timer().add_task(log.callback(), 100, 1, true));
    ASSERT_TRUE(counter.wait_until([&] { return log.count() == 1; }));

    std::atomic<int> restarted_at{-1};
    counter.after(1, [&](int tick) {
        // The restart keeps the period of 100, so the next firing comes at least 10 ticks later.
        timer().restart_task(task.id(), lib_timer_t::KEEP_PERIOD, true);
        restarted_at = tick;
    });
    ASSERT_TRUE(counter.wait_until([&] { return log.count() == 2; }));
    EXPECT_GE(log.ticks()[1] - restarted_at.load(), 10);

    counter.after(1, [&](int tick) {
        // A new period of 30 replaces 100. The firing is expected 3 ticks later, with one extra
        // tick allowed.
        timer().restart_task(task.id(), 30, true);
        restarted_at = tick;
    });
    ASSERT_TRUE(counter.wait_until([&] { return log.count() == 3; }));
    EXPECT_GE(log.ticks()[2] - restarted_at.load(), 3);
    EXPECT_LE(log.ticks()[2] - restarted_at.load(), 3 + 1);
}

TEST(lib_timer, re_enabling_a_disabled_task_restarts_its_elapsed_time)
{
    tick_counter_t counter;
    firing_log_t log(counter);
    task_guard_t task;
    std::atomic<int> re_enabled_at{-1};

    counter.after(1, [&](int) {
        task.set(timer().add_task(log.callback(), 100, 1, true));
        counter.after(6, [&](int tick) {
            // Disabling and then enabling within the same action, 6 ticks after adding, must
            // restart the elapsed time, so the firing comes at least 10 ticks after this one.
            timer().set_task_enabled(task.id(), false);
            EXPECT_FALSE(timer().is_task_enabled(task.id()));
            timer().set_task_enabled(task.id(), true);
            re_enabled_at = tick;
        });
    });
    ASSERT_TRUE(counter.wait_until([&] { return log.count() == 1; }));
    EXPECT_GE(log.ticks()[0] - re_enabled_at.load(), 10);
}

TEST(lib_timer, enabling_an_enabled_task_keeps_its_elapsed_time)
{
    tick_counter_t counter;
    firing_log_t log(counter);
    task_guard_t task;
    std::atomic<int> added_at{-1};

    counter.after(1, [&](int tick) {
        task.set(timer().add_task(log.callback(), 100, 1, true));
        added_at = tick;
        // Enabling a task that is already enabled must not reset its elapsed time, so it still
        // fires within 10 ticks of being added.
        counter.after(6, [&](int) { timer().set_task_enabled(task.id(), true); });
    });
    ASSERT_TRUE(counter.wait_until([&] { return log.count() == 1; }));
    // Every tick adds at least 10 ms: the tenth tick after adding reaches 100.
    EXPECT_LE(log.ticks()[0] - added_at.load(), 10);
}

TEST(lib_timer, disabled_task_does_not_fire)
{
    tick_counter_t counter;
    firing_log_t log(counter);
    // The task is created disabled. It would fire on every tick if enabled, so 5 ticks with no
    // firing show that it is off.
    task_guard_t task(timer().add_task(log.callback(), 0, lib_timer_t::COUNT_ENDLESS, false));
    EXPECT_FALSE(timer().is_task_enabled(task.id()));
    ASSERT_TRUE(counter.wait_ticks(5));
    EXPECT_EQ(log.count(), 0u);

    timer().set_task_enabled(task.id(), true);
    EXPECT_TRUE(timer().is_task_enabled(task.id()));
    ASSERT_TRUE(counter.wait_until([&] { return log.count() >= 2; }));
}

TEST(lib_timer, task_ids_are_distinct_and_increasing)
{
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 5; ++i) {
        // Disabled tasks with a long period, so none of them fires before they are removed.
        ids.push_back(timer().add_task([](int) {}, 1000, 1, false));
    }
    for (std::size_t i = 1; i < ids.size(); ++i) {
        EXPECT_EQ(ids[i], ids[i - 1] + 1);
    }
    for (auto id : ids) {
        timer().remove_task(id);
    }
}

TEST(lib_timer, callback_may_remove_its_own_task)
{
    tick_counter_t counter;
    std::atomic<int> calls{0};
    task_guard_t task;
    task.set(timer().add_task(
        [&](int) {
            // On its second call the callback removes its own task. Ten further ticks then confirm
            // there is no third call.
            if (++calls == 2) {
                timer().remove_task(task.id());
            }
        },
        10, lib_timer_t::COUNT_ENDLESS, true));
    ASSERT_TRUE(counter.wait_until([&] { return calls.load() >= 2; }));
    ASSERT_TRUE(counter.wait_ticks(10));
    EXPECT_EQ(calls.load(), 2);
}

TEST(lib_timer, task_removed_by_an_earlier_callback_of_the_same_tick_does_not_run)
{
    tick_counter_t counter;
    std::atomic<int> victim_calls{0};
    std::atomic<int> remover_calls{0};
    task_guard_t remover;
    task_guard_t victim;

    counter.after(1, [&](int) {
        // Both period 0, added together: both are due on the very next tick.
        remover.set(timer().add_task(
            [&](int) {
                // The remover was added first, so it runs before the victim in the shared tick.
                // Removing the victim on that first call must stop the victim from running even in
                // that same tick.
                if (remover_calls++ == 0) {
                    timer().remove_task(victim.id());
                }
            },
            0, lib_timer_t::COUNT_ENDLESS, true));
        victim.set(timer().add_task([&](int) { ++victim_calls; }, 0, lib_timer_t::COUNT_ENDLESS, true));
    });
    ASSERT_TRUE(counter.wait_until([&] { return remover_calls.load() >= 3; }));
    EXPECT_EQ(victim_calls.load(), 0);
}

TEST(lib_timer, remove_waits_for_a_running_callback_and_destroys_it)
{
    tick_counter_t counter;
    std::atomic<bool> running{false};
    std::atomic<bool> finished{false};
    std::atomic<int> calls{0};
    // The lambda holds the only other copy of token. Once the local copy is reset, expiry of
    // token_alive shows that the timer destroyed the callback.
    auto token = std::make_shared<int>(1);
    std::weak_ptr<int> token_alive = token;

    const auto id = timer().add_task(
        [&, token](int) {
            ++calls;
            running = true;
            std::this_thread::sleep_for(300ms);
            finished = true;
        },
        10, lib_timer_t::COUNT_ENDLESS, true);
    token.reset();

    ASSERT_TRUE(counter.wait_until([&] { return running.load(); }));
    // This is called while the callback sleeps for 300 ms. finished being true afterwards shows
    // that remove_task waited for the callback to return.
    timer().remove_task(id);
    EXPECT_TRUE(finished.load());
    EXPECT_TRUE(token_alive.expired());

    const int calls_at_removal = calls.load();
    ASSERT_TRUE(counter.wait_ticks(10));
    EXPECT_EQ(calls.load(), calls_at_removal);
}

TEST(lib_timer, removing_an_unknown_task_does_nothing)
{
    timer().remove_task(0xFFFF0000u);
    const auto id = timer().add_task([](int) {}, 10, 1, false);
    timer().remove_task(id);
    timer().remove_task(id);
}

TEST(lib_timer_death, operations_on_an_unknown_task_fail_the_assertion)
{
    const char* expected = "nsp_src/lib/lib_timer/lib_timer.*Assertion .0. failed";
    // Unlike remove_task, these operations abort on an unknown id through an assertion in the
    // timer source.
    EXPECT_DEATH(timer().set_task_enabled(12345, true), expected);
    EXPECT_DEATH(timer().restart_task(12345, 10, true), expected);
    EXPECT_DEATH(timer().is_task_enabled(12345), expected);
}

// Destroyed last at exit, and slowly, as a program's other exit work may be.
struct slow_exit_t {
    // Constructed before samples, so at exit it is destroyed after samples is freed. Its 200 ms
    // sleep leaves a window in which a timer still ticking would write into the freed vector.
    ~slow_exit_t() { std::this_thread::sleep_for(200ms); }
};

// Tasks keep firing into a static while the process exits: the timer must be
// stopped before its service and the objects its callbacks use are gone, or
// its thread goes on ticking over freed memory during the rest of the exit.
void exit_while_ticking(bool from_callback)
{
    static slow_exit_t slow_exit;
    static std::vector<int> samples;
    timer().add_task(
        [from_callback](int) {
            // Each firing appends to the static vector, which is the memory that exit destroys.
            samples.push_back(static_cast<int>(samples.size()));
            if (from_callback && samples.size() == 5) {
                // Here exit is called from the timer thread itself, inside a callback, and the
                // process must still end with code 3.
                std::exit(3);
            }
        },
        0, lib_timer_t::COUNT_ENDLESS, true);
    for (int i = 0; i < 10; ++i) {
        // Ten extra tasks, each sleeping 1 ms, make every tick spend about 10 ms in callbacks.
        timer().add_task([](int) { std::this_thread::sleep_for(1ms); }, 0, lib_timer_t::COUNT_ENDLESS, true);
    }
    // For the callback case the long sleep leaves the exit to the callback. Otherwise the test
    // thread exits after 100 ms of ticking.
    std::this_thread::sleep_for(from_callback ? 10s : 100ms);
    std::exit(0);
}

TEST(lib_timer_exit, process_exits_cleanly_while_tasks_are_running)
{
    // EXPECT_EXIT runs exit_while_ticking in a child process, so its statics and tasks do not
    // reach later tests.
    EXPECT_EXIT(exit_while_ticking(false), ::testing::ExitedWithCode(0), "");
}

TEST(lib_timer_exit, exit_called_from_a_callback_ends_the_process)
{
    EXPECT_EXIT(exit_while_ticking(true), ::testing::ExitedWithCode(3), "");
}

}  // namespace
