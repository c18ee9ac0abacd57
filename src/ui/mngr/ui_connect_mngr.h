#pragma once
// The process-wide registry of device back-ends: creates each bundle, records
// which VISA resource each is bound to, refuses a second binding of one
// resource, and saves the set-ups of all bundles into one file.
//
// Threads: every operation runs on the GUI thread. Bundles given up by their
// windows are deleted on the registry's own "ui.reaper" thread, in the order
// given, so a window closes at once even while its instrument still answers
// a poll or a connect; destroy_all() (and the destructor) wait for them.

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <pugixml.hpp>

class backend_mngr_t;
class ui_io_runner_t;

class ui_connect_mngr {
public:
    static ui_connect_mngr& instance();
    ~ui_connect_mngr();
    ui_connect_mngr(const ui_connect_mngr&) = delete;
    ui_connect_mngr& operator=(const ui_connect_mngr&) = delete;

    backend_mngr_t* create_mngr(const std::string& model, const pugi::xml_node& cfg_data);
    bool bind_mngr(const std::string& res, backend_mngr_t* pmngr);
    // The bundle that was bound to res, now unbound; null when res was not bound.
    backend_mngr_t* unbind_mngr(const std::string& res);
    bool is_bound(const std::string& res) const;
    // Gives the bundle up (unbound, or bound to res). The runner that did its
    // I/O, if any, is deleted first, on the reaper, so its last work ends
    // before the bundle goes.
    void destroy_mngr(backend_mngr_t* pmngr, const std::string& res, std::unique_ptr<ui_io_runner_t> prunner = nullptr);
    void destroy_bound(const std::string& res);
    // Writes the set-up file: its header, then every bundle but the generic
    // ones, unbound in creation order first, then bound in resource order.
    // False when the file could not be written.
    bool save_all(const std::string& path);

    // Deletes every bundle still held and waits for the reaper (program exit).
    void destroy_all();

    std::size_t bound_count() const { return m_bound.size(); }
    std::size_t unbound_count() const { return m_unbound.size(); }

private:
    ui_connect_mngr();
    void retire(std::function<void()> task);
    void reaper();

    std::map<std::string, backend_mngr_t*> m_bound;
    std::vector<std::pair<std::string, backend_mngr_t*>> m_unbound;

    std::mutex m_reaper_mutex;
    std::condition_variable m_reaper_wake;
    std::condition_variable m_reaper_idle;
    std::deque<std::function<void()>> m_retired;
    bool m_reaper_busy = false;
    bool m_reaper_stop = false;
    std::thread m_reaper;
};
