#pragma once
// The step lists and list settings of one instrument: CSV export and import,
// download into the instrument, and runs either inside the instrument or on
// the PC, where a timer task sends each step's voltage and current in turn.
//
// Start, pause, stop and the accessors are called on the user-interface
// thread; the on-PC tick runs on the timer thread. The settings and the step
// lists they share sit behind one mutex, which is never held while the
// driver, the timer service or the change callback is called.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drv/drv_if.h"
#include "drv/drv_types.h"
#include "plib/plib_types.h"

class cfg_main_t;
class cfg_data_home_t;

// A step is the driver's record: step number, voltage, current, time (width),
// delay, slope mode, rise and fall slope.
using cfg_list_step_t = drv_list_step_t;
using cfg_list_steps_t = std::vector<cfg_list_step_t>;

enum cfg_list_run_state_t : std::int32_t {
    CFG_LIST_RUNNING = 0,
    CFG_LIST_PAUSED = 1,
    CFG_LIST_STOPPED = 2,
};

struct cfg_list_settings_t {
    std::int32_t use_on_pc = 0; // 0: the instrument runs the list
    std::int32_t task_id = -1; // the on-PC timer task, -1 for none
    std::uint32_t steps = 1; // 16-bit on the wire
    std::uint32_t cycles = 1; // 16-bit on the wire; 0 runs on PC without end
    std::int32_t completed_cycles = 0;
    std::int32_t step_index = -1;
    std::int32_t run_state = CFG_LIST_STOPPED;
};

// What a set-up file keeps of the lists.
struct cfg_list_snapshot_t {
    std::map<plib_ch_t, cfg_list_steps_t> lists;
    std::map<plib_ch_t, cfg_list_settings_t> settings;
};

class cfg_data_list_t {
public:
    using change_callback_t = std::function<void(plib_ch_t)>;
    using slope_pair_t = std::pair<double, double>; // rise, fall

    static const char* const HEADER;
    static const char* const SUFFIX_RATIO; // (V/A): keeps the priority
    static const char* const SUFFIX_CURRENT; // (A/s): CC
    static const char* const SUFFIX_VOLTAGE; // (V/s): CV

    // powner may be null; pdriver and phome must outlive this object.
    cfg_data_list_t(cfg_main_t* powner, drv_if_t* pdriver, cfg_data_home_t* phome);
    // Removes the on-PC timer tasks before anything they use goes away.
    ~cfg_data_list_t();
    cfg_data_list_t(const cfg_data_list_t&) = delete;
    cfg_data_list_t& operator=(const cfg_data_list_t&) = delete;

    std::int32_t get_use_on_pc(plib_ch_t ch);
    void set_use_on_pc(plib_ch_t ch, std::int32_t on_pc);
    std::uint32_t get_steps(plib_ch_t ch);
    void set_steps(plib_ch_t ch, std::uint32_t steps);
    std::uint32_t get_cycles(plib_ch_t ch);
    void set_cycles(plib_ch_t ch, std::uint32_t cycles);
    std::int32_t get_run_state(plib_ch_t ch);
    void set_run_state(plib_ch_t ch, std::int32_t state);
    cfg_list_settings_t get_settings(plib_ch_t ch);

    plib_priority_t get_priority();

    // Keeps the slopes under that priority and makes it current; false for a
    // priority that has no slope memory.
    bool set_steps(plib_ch_t ch, const cfg_list_steps_t& steps, plib_priority_t priority);
    // The channel's current list with the slopes kept under that priority.
    bool get_steps(plib_ch_t ch, plib_priority_t priority, cfg_list_steps_t& steps);
    // The slope pairs kept for a channel under a priority index (0 CC, 1 CV);
    // false for any other index.
    bool get_slopes(std::int32_t priority_index, plib_ch_t ch, std::vector<slope_pair_t>& slopes);

    cfg_list_snapshot_t snapshot();
    void restore(const cfg_list_snapshot_t& snapshot);

    void set_change_callback(change_callback_t callback);

    bool download(plib_ch_t ch, const cfg_list_steps_t& steps);
    bool apply_run_state(plib_ch_t ch);
    bool toggle_pause(plib_ch_t ch);
    bool toggle_start_stop(plib_ch_t ch, const cfg_list_steps_t& steps);

    bool export_csv(const std::string& path, const std::map<plib_ch_t, cfg_list_steps_t>& lists);
    bool import_csv(const std::string& path, std::map<plib_ch_t, cfg_list_steps_t>& lists);

private:
    // Per channel: whoever works on the timer task (tick or user thread)
    // holds it, so a task is never removed under another's hands.
    struct task_guard_t {
        bool busy = false;
        std::thread::id holder;
    };

    cfg_list_settings_t& settings(plib_ch_t ch); // m_mutex held
    bool store_slopes(std::int32_t priority_index, plib_ch_t ch, const cfg_list_steps_t& steps);
    int acquire_task(plib_ch_t ch, bool wait); // busy, taken or nested (see the source)
    void release_task(plib_ch_t ch, bool taken);
    void control_on_pc(plib_ch_t ch, std::int32_t state);
    void tick(plib_ch_t ch);
    void notify(plib_ch_t ch);

    cfg_main_t* m_powner;
    drv_if_t* m_pdriver;
    cfg_data_home_t* m_phome;

    std::mutex m_mutex;
    std::condition_variable m_task_free;
    std::map<plib_ch_t, task_guard_t> m_task_guards;
    std::map<plib_ch_t, cfg_list_steps_t> m_lists;
    std::map<plib_ch_t, cfg_list_settings_t> m_settings;
    plib_priority_t m_priority = PLIB_PRIORITY_CV;
    std::vector<std::map<plib_ch_t, std::vector<slope_pair_t>>> m_slopes;
    change_callback_t m_callback;
};
