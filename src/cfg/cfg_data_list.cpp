/*
 * Holds each channel's list settings, step lists and per-priority slope memory behind m_mutex, and
 * runs lists either through the driver's list commands or on the PC with one timer task per
 * channel. A start, pause or stop first changes run_state under the lock; apply_run_state then
 * calls either the driver's control_list or control_on_pc, which adds, enables, disables or
 * removes the channel's timer task. Each tick of that task sends the next step's voltage and
 * current, advances step_index, counts finished cycles and restarts the task for the step's time.
 * A per-channel task guard, taken by acquire_task and given back by release_task, keeps the user
 * thread, the tick and the destructor from working on one task at once. CSV export writes one
 * block per list passed in; import reads every block before storing lists and handing their
 * priorities to the Home settings.
 */
#include "cfg/cfg_data_list.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>

#include "cfg/cfg_data_home.h"
#include "nsp_src/lib/lib_timer/lib_timer.h"

namespace {

using timer_t_ = nsp::timer::lib_timer_t;

// Only TASK_TAKEN obliges the caller to give the guard back, which is why every caller passes got
// == TASK_TAKEN to release_task.
enum : int {
    TASK_BUSY = 0, // someone else works on the task
    TASK_TAKEN = 1, // this call took the task
    TASK_NESTED = 2, // this thread already holds it (a callback of the tick)
};

// The slope memory is indexed by priority: 0 CC, 1 CV.
constexpr std::size_t SLOPE_PRIORITIES = 2;

// Accepts 0 and 1 only. set_steps and get_steps pass a plib_priority_t straight in, so any
// priority value outside that range has no slope memory and makes them fail.
bool valid_priority_index(std::int32_t index)
{
    return index >= 0 && static_cast<std::size_t>(index) < SLOPE_PRIORITIES;
}

// A step time from a file may be anything; the timer takes whole milliseconds.
std::uint32_t period_ms_of(double seconds)
{
    const double ms = seconds * 1000.0;
    // Written as !(ms > 0) so that NaN, zero and negative times all give 0.
    if (!(ms > 0)) {
        return 0;
    }
    if (ms >= static_cast<double>(std::numeric_limits<std::uint32_t>::max() - 1)) {
        return std::numeric_limits<std::uint32_t>::max() - 1; // the maximum means "keep the period"
    }
    // Truncates: 1.2345 s gives 1234 ms, and a step shorter than 1 ms gives 0.
    return static_cast<std::uint32_t>(ms);
}

std::uint16_t wire_16(std::uint32_t value)
{
    // Keeps the low 16 bits only: 70000 would go out as 4464.
    return static_cast<std::uint16_t>(value);
}

} // namespace

// import_csv matches a header line exactly, with one of the suffixes below appended when the
// driver supports list slopes.
const char* const cfg_data_list_t::HEADER = "Step,Voltage(V),Current(A),Time(s)";
const char* const cfg_data_list_t::SUFFIX_RATIO = ",Delay(s),Mode,Rslope(V/A),Fslope(V/A)";
const char* const cfg_data_list_t::SUFFIX_CURRENT = ",Delay(s),Mode,Rslope(A/s),Fslope(A/s)";
const char* const cfg_data_list_t::SUFFIX_VOLTAGE = ",Delay(s),Mode,Rslope(V/s),Fslope(V/s)";

cfg_data_list_t::cfg_data_list_t(cfg_main_t* powner, drv_if_t* pdriver, cfg_data_home_t* phome)
    : m_powner(powner)
    , m_pdriver(pdriver)
    , m_phome(phome)
    , m_slopes(SLOPE_PRIORITIES)
{
}

cfg_data_list_t::~cfg_data_list_t()
{
    // The channels are gathered under the lock first and the lock is dropped, because acquire_task
    // and release_task take m_mutex themselves.
    std::vector<plib_ch_t> channels;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& entry : m_settings) {
            channels.push_back(entry.first);
        }
        for (const auto& entry : m_task_guards) {
            // Channels that have only a task guard are included too, so every channel a tick or a
            // start could have touched is visited.
            if (m_settings.count(entry.first) == 0) {
                channels.push_back(entry.first);
            }
        }
    }
    for (const plib_ch_t ch : channels) {
        // Waits until a tick or a start, pause or stop on this channel lets go of the guard.
        // TASK_NESTED comes back when this thread already holds it, and then nothing is released.
        const int got = acquire_task(ch, true);
        std::int32_t id = -1;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // For a channel known only from its guard this inserts a default record whose task_id
            // is -1, so nothing is removed for it.
            id = settings(ch).task_id;
            // task_id is cleared before the guard is given back, so a tick that takes the guard
            // afterwards finds no task and returns.
            settings(ch).task_id = -1;
        }
        if (id >= 0) {
            timer_t_::instance().remove_task(static_cast<std::uint32_t>(id));
        }
        release_task(ch, got == TASK_TAKEN);
    }
}

cfg_list_settings_t& cfg_data_list_t::settings(plib_ch_t ch)
{
    // operator[] inserts a default record (1 step, 1 cycle, stopped, no task) for an unknown
    // channel, so every getter returns defaults instead of failing. The caller must hold m_mutex.
    return m_settings[ch];
}

std::int32_t cfg_data_list_t::get_use_on_pc(plib_ch_t ch)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return settings(ch).use_on_pc;
}

void cfg_data_list_t::set_use_on_pc(plib_ch_t ch, std::int32_t on_pc)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    settings(ch).use_on_pc = on_pc;
}

std::uint32_t cfg_data_list_t::get_steps(plib_ch_t ch)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return settings(ch).steps;
}

void cfg_data_list_t::set_steps(plib_ch_t ch, std::uint32_t steps)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    settings(ch).steps = steps;
}

std::uint32_t cfg_data_list_t::get_cycles(plib_ch_t ch)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return settings(ch).cycles;
}

void cfg_data_list_t::set_cycles(plib_ch_t ch, std::uint32_t cycles)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    settings(ch).cycles = cycles;
}

std::int32_t cfg_data_list_t::get_run_state(plib_ch_t ch)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return settings(ch).run_state;
}

void cfg_data_list_t::set_run_state(plib_ch_t ch, std::int32_t state)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    settings(ch).run_state = state;
}

cfg_list_settings_t cfg_data_list_t::get_settings(plib_ch_t ch)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return settings(ch);
}

plib_priority_t cfg_data_list_t::get_priority()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_priority;
}

// Called with m_mutex held. Replaces the channel's pairs under that priority with one rise/fall
// pair per step, in step order.
bool cfg_data_list_t::store_slopes(std::int32_t priority_index, plib_ch_t ch, const cfg_list_steps_t& steps)
{
    if (!valid_priority_index(priority_index)) {
        return false;
    }
    std::vector<slope_pair_t>& pairs = m_slopes[static_cast<std::size_t>(priority_index)][ch];
    pairs.clear();
    for (const cfg_list_step_t& step : steps) {
        pairs.emplace_back(step.rise_slope, step.fall_slope);
    }
    return true;
}

bool cfg_data_list_t::set_steps(plib_ch_t ch, const cfg_list_steps_t& steps, plib_priority_t priority)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // With an invalid priority nothing changes: neither the list nor m_priority.
    if (!store_slopes(priority, ch, steps)) {
        return false;
    }
    m_lists[ch] = steps;
    m_priority = priority;
    return true;
}

bool cfg_data_list_t::get_steps(plib_ch_t ch, plib_priority_t priority, cfg_list_steps_t& steps)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!valid_priority_index(priority)) {
        return false;
    }
    // With no stored list, steps keeps whatever the caller put in, and only its slopes are
    // overwritten below.
    const auto list = m_lists.find(ch);
    if (list != m_lists.end()) {
        steps = list->second;
    }
    const auto& memory = m_slopes[static_cast<std::size_t>(priority)];
    const auto pairs = memory.find(ch);
    // Steps without a stored pair get 0: a 5-step list with 3 stored pairs ends with steps 4 and 5
    // at rise and fall slope 0.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (pairs != memory.end() && i < pairs->second.size()) {
            steps[i].rise_slope = pairs->second[i].first;
            steps[i].fall_slope = pairs->second[i].second;
        } else {
            steps[i].rise_slope = 0;
            steps[i].fall_slope = 0;
        }
    }
    return true;
}

bool cfg_data_list_t::get_slopes(std::int32_t priority_index, plib_ch_t ch, std::vector<slope_pair_t>& slopes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!valid_priority_index(priority_index)) {
        return false;
    }
    const auto& memory = m_slopes[static_cast<std::size_t>(priority_index)];
    const auto pairs = memory.find(ch);
    // A channel with no slopes under that priority gives an empty vector and still returns true.
    slopes = pairs == memory.end() ? std::vector<slope_pair_t>() : pairs->second;
    return true;
}

cfg_list_snapshot_t cfg_data_list_t::snapshot()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return cfg_list_snapshot_t{m_lists, m_settings};
}

void cfg_data_list_t::restore(const cfg_list_snapshot_t& snapshot)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A file's task identifiers and positions mean nothing here; a run under
    // way keeps its own, so its task is neither lost nor taken for another's.
    std::map<plib_ch_t, cfg_list_settings_t> restored = snapshot.settings;
    for (auto& entry : restored) {
        const auto live = m_settings.find(entry.first);
        const cfg_list_settings_t now = live == m_settings.end() ? cfg_list_settings_t() : live->second;
        entry.second.task_id = now.task_id;
        entry.second.completed_cycles = now.completed_cycles;
        entry.second.step_index = now.step_index;
    }
    // A channel that is running on the PC but absent from the file keeps its whole record, so its
    // task can still be found, ticked and stopped.
    for (const auto& entry : m_settings) {
        if (entry.second.task_id >= 0 && restored.count(entry.first) == 0) {
            restored[entry.first] = entry.second;
        }
    }
    m_settings = restored;
    m_lists = snapshot.lists;
    // Each restored list's slopes are written under both priorities, so get_steps returns the
    // file's slopes whichever priority is chosen later. m_priority itself is left as it was.
    for (const auto& entry : m_lists) {
        store_slopes(PLIB_PRIORITY_CV, entry.first, entry.second);
        store_slopes(PLIB_PRIORITY_CC, entry.first, entry.second);
    }
}

void cfg_data_list_t::set_change_callback(change_callback_t callback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callback = std::move(callback);
}

void cfg_data_list_t::notify(plib_ch_t ch)
{
    // The callback is copied under the lock and called without it. std::mutex is not recursive, so
    // a callback that calls back into this object would otherwise deadlock.
    change_callback_t callback;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        callback = m_callback;
    }
    if (callback) {
        callback(ch);
    }
}

bool cfg_data_list_t::download(plib_ch_t ch, const cfg_list_steps_t& steps)
{
    // The step count and cycles sent come from the channel's settings, not from steps.size().
    std::uint32_t count = 0;
    std::uint32_t cycles = 0;
    plib_priority_t priority = PLIB_PRIORITY_CV;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        count = settings(ch).steps;
        cycles = settings(ch).cycles;
        priority = m_priority;
    }
    // Sent in order: step count, cycles, priority, then each step. The first nonzero driver result
    // stops the download, and whatever was already sent stays on the instrument.
    if (m_pdriver->set_list_steps(ch, wire_16(count)) != 0) {
        return false;
    }
    // Timers count no cycles and some channels have no priority to choose:
    // sending what the instrument does not offer would fail every download.
    if (m_pdriver->support_list_cycles() && m_pdriver->set_list_cycles(ch, wire_16(cycles)) != 0) {
        return false;
    }
    if (m_pdriver->support_priority(ch) && m_pdriver->set_priority_mode(ch, priority) != 0) {
        return false;
    }
    for (const cfg_list_step_t& step : steps) {
        if (m_pdriver->set_list(ch, step) != 0) {
            return false;
        }
    }
    return true;
}

bool cfg_data_list_t::toggle_start_stop(plib_ch_t ch, const cfg_list_steps_t& steps)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        cfg_list_settings_t& record = settings(ch);
        // Running or paused goes to stopped, and stopped goes to running; a paused list is stopped
        // by this toggle, not resumed.
        record.run_state = record.run_state == CFG_LIST_STOPPED ? CFG_LIST_RUNNING : CFG_LIST_STOPPED;
        if (record.use_on_pc != 0) {
            // Only an on-PC run copies the steps into m_lists, where each tick reads them.
            m_lists[ch] = steps;
        }
    }
    return apply_run_state(ch);
}

bool cfg_data_list_t::toggle_pause(plib_ch_t ch)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        cfg_list_settings_t& record = settings(ch);
        if (record.run_state == CFG_LIST_RUNNING) {
            record.run_state = CFG_LIST_PAUSED;
        } else if (record.run_state == CFG_LIST_PAUSED) {
            record.run_state = CFG_LIST_RUNNING;
        } else {
            // A stopped list has nothing to pause: true is returned with nothing sent and no
            // notification.
            return true;
        }
    }
    return apply_run_state(ch);
}

bool cfg_data_list_t::apply_run_state(plib_ch_t ch)
{
    std::int32_t on_pc = 0;
    std::int32_t state = CFG_LIST_STOPPED;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        on_pc = settings(ch).use_on_pc;
        state = settings(ch).run_state;
    }
    // The on-PC path always returns true, since control_on_pc reports nothing. An instrument-side
    // failure returns false before the change callback is called.
    if (on_pc != 0) {
        control_on_pc(ch, state);
    } else if (m_pdriver->control_list(ch, state) != 0) {
        return false;
    }
    notify(ch);
    return true;
}

int cfg_data_list_t::acquire_task(plib_ch_t ch, bool wait)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    task_guard_t& guard = m_task_guards[ch];
    // A nested call (a change callback called by tick, on the thread that holds the guard) returns
    // here instead of waiting on itself forever.
    if (guard.busy && guard.holder == std::this_thread::get_id()) {
        return TASK_NESTED;
    }
    // With wait false, only a guard held by another thread gives TASK_BUSY; otherwise the wait
    // below returns at once.
    if (guard.busy && !wait) {
        return TASK_BUSY;
    }
    m_task_free.wait(lock, [&guard] { return !guard.busy; });
    guard.busy = true;
    guard.holder = std::this_thread::get_id();
    return TASK_TAKEN;
}

void cfg_data_list_t::release_task(plib_ch_t ch, bool taken)
{
    // A nested or busy caller never took the guard and must not free the one its outer holder
    // still has.
    if (!taken) {
        return;
    }
    // Notified under the lock: a tick that ended its own run may be the last
    // to touch this object, and the destructor waits here before it goes on.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_task_guards[ch].busy = false;
    m_task_guards[ch].holder = std::thread::id();
    m_task_free.notify_all();
}

void cfg_data_list_t::control_on_pc(plib_ch_t ch, std::int32_t state)
{
    timer_t_& timer = timer_t_::instance();
    const int got = acquire_task(ch, true);
    std::int32_t id = -1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        id = settings(ch).task_id;
    }
    switch (state) {
    case CFG_LIST_RUNNING:
        m_pdriver->set_output(ch, PLIB_SWITCH_ON);
        m_pdriver->sleep_ms(m_pdriver->get_cmd_interval());
        if (id >= 0) {
            // An existing task means the run was paused: enabling it resumes from the kept
            // step_index and completed_cycles.
            timer.set_task_enabled(static_cast<std::uint32_t>(id), true);
        } else {
            // The task may fire before its identifier is stored; that tick
            // finds no task and does nothing.
            const std::uint32_t added = timer.add_task([this, ch](int) { tick(ch); }, 0, timer_t_::COUNT_ENDLESS, true);
            std::lock_guard<std::mutex> lock(m_mutex);
            settings(ch).task_id = static_cast<std::int32_t>(added);
        }
        break;
    case CFG_LIST_PAUSED:
        // Pausing only disables the task. The output stays on, and the step position is kept for
        // the resume.
        if (id >= 0) {
            timer.set_task_enabled(static_cast<std::uint32_t>(id), false);
        }
        break;
    case CFG_LIST_STOPPED:
        m_pdriver->set_output(ch, PLIB_SWITCH_OFF);
        m_pdriver->sleep_ms(m_pdriver->get_cmd_interval());
        if (id >= 0) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // The record is reset before the task is removed, so the next start adds a fresh
                // task and begins at the first step of the first cycle.
                cfg_list_settings_t& record = settings(ch);
                record.task_id = -1;
                record.completed_cycles = 0;
                record.step_index = -1;
            }
            timer.remove_task(static_cast<std::uint32_t>(id));
        }
        break;
    default:
        break;
    }
    release_task(ch, got == TASK_TAKEN);
}

void cfg_data_list_t::tick(plib_ch_t ch)
{
    // A start, pause or stop under way owns the task: this tick stands aside.
    const int got = acquire_task(ch, false);
    if (got == TASK_BUSY) {
        return;
    }
    // Gives the guard back on every return path below, and only when this tick took it.
    struct releaser_t {
        cfg_data_list_t* self;
        plib_ch_t ch;
        bool taken;
        ~releaser_t() { self->release_task(ch, taken); }
    } releaser{this, ch, got == TASK_TAKEN};

    timer_t_& timer = timer_t_::instance();
    std::int32_t id = -1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        id = settings(ch).task_id;
    }
    if (id < 0) {
        return;
    }
    const auto task = static_cast<std::uint32_t>(id);
    // Called before any step is sent. The callback runs on this thread and may start, pause or
    // stop the list; it nests on the guard instead of deadlocking.
    notify(ch);

    // The callback runs on this thread and may have stopped the list.
    auto still_ours = [this, ch, id] { return settings(ch).task_id == id; };

    // A session of 0 is taken as a lost connection. The task is disabled, not removed, and the
    // record keeps its position and run state.
    if (m_pdriver->get_session() == 0) {
        std::cout << "the connection disconnected!" << std::endl;
        bool ours = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ours = still_ours();
        }
        if (ours) {
            timer.set_task_enabled(task, false);
        }
        return;
    }

    cfg_list_step_t step;
    std::int32_t next = 0;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!still_ours()) {
            return;
        }
        cfg_list_settings_t& record = settings(ch);
        // With cycles 0 the list never ends. With cycles 2 and 3 steps, step_index goes 0, 1, 2,
        // wraps to count cycle 1, goes 0, 1, 2 again, wraps to count 2, and the following tick
        // stops the run here.
        if (record.cycles != 0 && record.completed_cycles >= 0
            && static_cast<std::uint32_t>(record.completed_cycles) >= record.cycles) {
            record.task_id = -1;
            record.completed_cycles = 0;
            record.step_index = -1;
            record.run_state = CFG_LIST_STOPPED;
            lock.unlock();
            timer.remove_task(task);
            return;
        }
        next = record.step_index + 1;
        const cfg_list_steps_t& list = m_lists[ch];
        // Past the last step, or with an empty list, the cycle is counted and the index reset. An
        // empty list sends nothing and, with cycles 1, stops on the second tick.
        if (next < 0 || static_cast<std::size_t>(next) >= list.size()) {
            record.completed_cycles += 1;
            record.step_index = -1;
            lock.unlock();
            // The wrap happens one step-time after the last step was sent, so that step keeps its
            // full time. The next step is sent on the next tick with no further wait.
            timer.restart_task(task, 0, true);
            return;
        }
        step = list[static_cast<std::size_t>(next)];
    }

    // A failed send leaves the step index alone: the next tick tries the step again.
    if (m_pdriver->set_voltage(ch, step.voltage) != 0) {
        return;
    }
    m_pdriver->sleep_ms(m_pdriver->get_cmd_interval());
    if (m_pdriver->set_current(ch, step.current) != 0) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Checked again, since the lock was dropped while the step was sent.
        if (!still_ours()) {
            return;
        }
        settings(ch).step_index = next;
    }
    // The next tick comes after this step's time: a width of 0.5 s restarts the task with 500 ms.
    timer.restart_task(task, period_ms_of(step.width), true);
}

bool cfg_data_list_t::export_csv(const std::string& path, const std::map<plib_ch_t, cfg_list_steps_t>& lists)
{
    std::ofstream file(path, std::ios::out | std::ios::trunc);
    if (!file.is_open()) {
        return false;
    }
    const bool slope = m_pdriver->support_list_slope();
    // One block per entry, in channel-key order: a header line, one row per step, then a blank
    // line that import_csv uses to end the block.
    for (const auto& entry : lists) {
        file << HEADER;
        if (slope) {
            // Without the Home settings the priority is -1, which gives the (V/A) ratio suffix.
            const std::int32_t priority = m_phome != nullptr ? m_phome->get_priority(entry.first) : -1;
            file << (priority == PLIB_PRIORITY_CC  ? SUFFIX_CURRENT
                    : priority == PLIB_PRIORITY_CV ? SUFFIX_VOLTAGE
                                                   : SUFFIX_RATIO);
        }
        file << "\n";
        for (const cfg_list_step_t& step : entry.second) {
            file << step.step << "," << step.voltage << "," << step.current << "," << step.width;
            if (slope) {
                file << "," << step.delay << "," << static_cast<std::int32_t>(step.slope_mode) << "," << step.rise_slope
                     << "," << step.fall_slope;
            }
            file << "\n";
        }
        file << "\n";
    }
    file.flush();
    // Checked after the flush, so a write that failed anywhere in the file shows up here.
    return file.good();
}

bool cfg_data_list_t::import_csv(const std::string& path, std::map<plib_ch_t, cfg_list_steps_t>& lists)
{
    std::ifstream file(path);
    if (!file.is_open()) {
        return false;
    }
    const bool slope = m_pdriver->support_list_slope();
    const std::size_t channels = m_pdriver->get_channels().size();
    const std::string header = HEADER;

    // The whole file is read before anything is sent, so a file that fails
    // half-way changes no priority on the instrument.
    struct block_t {
        cfg_list_steps_t steps;
        plib_priority_t priority;
    };
    std::vector<block_t> blocks;
    // Starts from the current priority, so a file with only (V/A) ratio headers leaves it
    // unchanged.
    plib_priority_t priority = get_priority();
    bool ok = true;
    std::string line;
    auto read_line = [&file, &line] {
        if (!std::getline(file, line)) {
            return false;
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        return true;
    };
    while (ok && read_line()) {
        if (line.empty()) {
            continue;
        }
        // When slopes are supported only the three suffixed headers are accepted; otherwise only
        // the bare header. Any other non-blank line between blocks fails the whole import.
        if (slope && line == header + SUFFIX_CURRENT) {
            priority = PLIB_PRIORITY_CC;
        } else if (slope && line == header + SUFFIX_VOLTAGE) {
            priority = PLIB_PRIORITY_CV;
        } else if (!(slope && line == header + SUFFIX_RATIO) && !(!slope && line == header)) {
            ok = false;
            break;
        }
        block_t block{cfg_list_steps_t(), priority};
        while (read_line()) {
            int number = 0;
            int mode = 0;
            cfg_list_step_t step;
            const bool parsed = slope
                ? std::sscanf(line.c_str(), "%d,%lf,%lf,%lf,%lf,%d,%lf,%lf", &number, &step.voltage, &step.current,
                      &step.width, &step.delay, &mode, &step.rise_slope, &step.fall_slope)
                    == 8
                : std::sscanf(line.c_str(), "%d,%lf,%lf,%lf", &number, &step.voltage, &step.current, &step.width) == 4;
            // The first line that does not parse, usually the blank line after a block, ends that
            // block and is consumed.
            if (!parsed) {
                break;
            }
            // Steps are numbered 1, 2, 3, ... in their block; anything else is no list we wrote.
            if (number != static_cast<int>(block.steps.size()) + 1) {
                ok = false;
                break;
            }
            step.step = static_cast<std::uint32_t>(number);
            // Without slope support, mode is never read and stays 0.
            step.slope_mode = static_cast<plib_slope_mode_t>(mode);
            block.steps.push_back(step);
        }
        if (!ok) {
            break;
        }
        if (blocks.size() >= channels) {
            ok = false; // more blocks than the instrument has channels
            break;
        }
        blocks.push_back(block);
    }

    // Blocks go to channels 0, 1, 2, ... in file order, whichever channel wrote them. Even when ok
    // is false, the blocks read so far are handed back in lists, while priorities are left
    // untouched.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        lists[static_cast<plib_ch_t>(i)] = blocks[i].steps;
    }
    if (!ok) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Ends as the priority of the last block read: a file with a CC block and then a CV block
        // leaves CV here.
        m_priority = priority;
    }
    if (m_phome != nullptr) {
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            // The Home settings store each block's priority and send it to the instrument; the
            // result is not checked.
            m_phome->set_priority(static_cast<plib_ch_t>(i), blocks[i].priority);
        }
    }
    return true;
}
