/*
 * Keeps each back-end bundle in one of two places. m_unbound holds bundles not yet tied to a
 * resource, in creation order; m_bound holds those bound to a resource, keyed by it. create_mngr
 * adds to m_unbound, bind_mngr moves a bundle to m_bound and unbind_mngr moves it back. Bundles
 * leave both through retire, which queues their deletion for a reaper thread started on first use.
 * The reaper runs the tasks one at a time, in order. The two containers are used only from the GUI
 * thread, while the task queue and the busy and stop flags are shared with the reaper under
 * m_reaper_mutex.
 */
#include "ui/mngr/ui_connect_mngr.h"

#include <pthread.h>

#include <algorithm>
#include <cassert>

#include "cfg/cfg_main.h"
#include "cfg/cfg_setup_all.h"
#include "nsp_src/lib/lib_timer/lib_timer.h"
#include "ui/mngr/backend_mngr.h"
#include "ui/mngr/ui_io_runner.h"
#include "ui/ui_log.h"

ui_connect_mngr& ui_connect_mngr::instance()
{
    // Built on first call, which is also when the constructor first creates the timer service.
    static ui_connect_mngr mngr;
    return mngr;
}

ui_connect_mngr::ui_connect_mngr()
{
    // The bundles' acquisitions hold timer tasks: the timer service must be
    // destroyed after this registry, so it is created before it.
    nsp::timer::lib_timer_t::instance();
}

ui_connect_mngr::~ui_connect_mngr()
{
    // Every retired deletion has finished before the reaper is told to stop and joined.
    destroy_all();
    {
        std::lock_guard<std::mutex> lock(m_reaper_mutex);
        m_reaper_stop = true;
    }
    m_reaper_wake.notify_all();
    if (m_reaper.joinable()) {
        m_reaper.join();
    }
}

backend_mngr_t* ui_connect_mngr::create_mngr(const std::string& model, const pugi::xml_node& cfg_data)
{
    assert(!model.empty());
    // From here the registry holds the raw pointer until a retire task deletes it.
    auto* pmngr = new backend_mngr_t(model, cfg_data);
    m_unbound.emplace_back(model, pmngr);
    return pmngr;
}

bool ui_connect_mngr::bind_mngr(const std::string& res, backend_mngr_t* pmngr)
{
    assert(!res.empty() && pmngr);
    // Checked first, so the bundle stays in m_unbound when its resource is already taken.
    if (m_bound.count(res) != 0) {
        qCInfo(ui_log).noquote() << QString::fromStdString(res + " already bound other mngr!");
        return false;
    }
    const auto found = std::find_if(m_unbound.begin(), m_unbound.end(),
                                    [pmngr](const auto& entry) { return entry.second == pmngr; });
    // A bundle that is already bound, or was never made by create_mngr, is refused here.
    if (found == m_unbound.end()) {
        qCInfo(ui_log).noquote() << QString::fromStdString(res + " mngr is not created by create_mngr function!");
        return false;
    }
    m_bound.emplace(res, pmngr);
    m_unbound.erase(found);
    return true;
}

backend_mngr_t* ui_connect_mngr::unbind_mngr(const std::string& res)
{
    assert(!res.empty());
    const auto found = m_bound.find(res);
    if (found == m_bound.end()) {
        return nullptr;
    }
    backend_mngr_t* pmngr = found->second;
    // Appended to the end of m_unbound, so save_all now writes it after bundles created later.
    m_unbound.emplace_back(pmngr->get_model(), pmngr);
    m_bound.erase(found);
    return pmngr;
}

bool ui_connect_mngr::is_bound(const std::string& res) const
{
    assert(!res.empty());
    return m_bound.count(res) != 0;
}

void ui_connect_mngr::destroy_mngr(backend_mngr_t* pmngr, const std::string& res,
                                   std::unique_ptr<ui_io_runner_t> prunner)
{
    assert(pmngr);
    backend_mngr_t* pgone = nullptr;
    // Looked up by pointer in m_unbound first. res is used only when the bundle is not there, and
    // then whatever is bound to res is taken.
    const auto found = std::find_if(m_unbound.begin(), m_unbound.end(),
                                    [pmngr](const auto& entry) { return entry.second == pmngr; });
    if (found != m_unbound.end()) {
        pgone = pmngr;
        m_unbound.erase(found);
    } else if (!res.empty()) {
        const auto bound = m_bound.find(res);
        if (bound != m_bound.end()) {
            pgone = bound->second;
            m_bound.erase(bound);
        }
    }
    // An unknown bundle without a runner is ignored. With a runner but no bundle found, only the
    // runner is retired.
    if (pgone == nullptr && prunner == nullptr) {
        return;
    }
    // std::function needs a copyable callable: the runner travels as a raw pointer.
    ui_io_runner_t* prunner_raw = prunner.release();
    // The runner goes first because its destructor joins its worker, so the bundle's last I/O ends
    // before the bundle is deleted. Deleting a null pointer does nothing.
    retire([pgone, prunner_raw] {
        delete prunner_raw;
        delete pgone;
    });
}

void ui_connect_mngr::destroy_bound(const std::string& res)
{
    assert(!res.empty());
    const auto found = m_bound.find(res);
    if (found == m_bound.end()) {
        return;
    }
    backend_mngr_t* pmngr = found->second;
    m_bound.erase(found);
    // Unlike destroy_mngr, this has no runner to delete first.
    retire([pmngr] { delete pmngr; });
}

bool ui_connect_mngr::save_all(const std::string& path)
{
    std::vector<cfg_main_t*> devices;
    // Unbound bundles come first in creation order, then bound ones in the map's resource-key
    // order.
    for (const auto& entry : m_unbound) {
        devices.push_back(entry.second->cfg());
    }
    for (const auto& entry : m_bound) {
        devices.push_back(entry.second->cfg());
    }
    // The generic models are skipped there.
    return cfg_save_setup(path, devices);
}

void ui_connect_mngr::destroy_all()
{
    for (const auto& entry : m_unbound) {
        backend_mngr_t* pmngr = entry.second;
        retire([pmngr] { delete pmngr; });
    }
    m_unbound.clear();
    for (const auto& entry : m_bound) {
        backend_mngr_t* pmngr = entry.second;
        retire([pmngr] { delete pmngr; });
    }
    m_bound.clear();
    // Blocks until the queue is empty and no task is mid-run. m_reaper_busy covers a task that has
    // been popped but has not yet finished.
    std::unique_lock<std::mutex> lock(m_reaper_mutex);
    m_reaper_idle.wait(lock, [this] { return m_retired.empty() && !m_reaper_busy; });
}

void ui_connect_mngr::retire(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_reaper_mutex);
        m_retired.push_back(std::move(task));
        // The thread is started on the first retire, under the lock, so only one reaper thread is
        // started.
        if (!m_reaper.joinable()) {
            m_reaper = std::thread([this] { reaper(); });
        }
    }
    m_reaper_wake.notify_one();
}

void ui_connect_mngr::reaper()
{
    pthread_setname_np(pthread_self(), "ui.reaper");
    std::unique_lock<std::mutex> lock(m_reaper_mutex);
    for (;;) {
        // Wakes for a task or for stop. With stop set it still drains the queue, because it
        // returns only when the queue is empty.
        m_reaper_wake.wait(lock, [this] { return m_reaper_stop || !m_retired.empty(); });
        if (m_retired.empty()) {
            return;
        }
        std::function<void()> task = std::move(m_retired.front());
        m_retired.pop_front();
        m_reaper_busy = true;
        // The lock is released while a deletion runs, so a slow one does not block retire on the
        // GUI thread.
        lock.unlock();
        task();
        lock.lock();
        m_reaper_busy = false;
        // Idle is signalled only once the queue is empty, which matches the predicate destroy_all
        // waits on.
        if (m_retired.empty()) {
            m_reaper_idle.notify_all();
        }
    }
}
