#pragma once
// The process-wide list of VISA resources the user can connect to: the ones
// entered by hand, kept in "resource.ini" in the working directory, and the
// ones the last search found. A timer task searches once, one period after
// each request for a fresh list, and then rests until the next request.
//
// add, remove and the list operations may be called from any thread. The
// change callback runs on the timer thread after each search.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class cfg_resource_mngr_t {
public:
    using change_callback_t = std::function<void()>;

    static constexpr const char* FILE_NAME = "resource.ini";
    static constexpr std::uint32_t SCAN_PERIOD_MS = 100;
    // More than any list of hand-entered names; a larger file is read this far.
    static constexpr std::size_t MAX_FILE_BYTES = 1024 * 1024;

    // Created on first use (which loads the file and arms the first search),
    // destroyed at process exit (which writes the file).
    static cfg_resource_mngr_t& instance();
    // The folder of the file; empty (the default) is the working folder. Only
    // a call before the first instance() has an effect.
    static void set_folder(const std::string& folder);

    cfg_resource_mngr_t(const cfg_resource_mngr_t&) = delete;
    cfg_resource_mngr_t& operator=(const cfg_resource_mngr_t&) = delete;
    ~cfg_resource_mngr_t();

    // True when the name was not saved yet; the file is rewritten at once.
    bool add_resource(const std::string& resource);
    // True when the name was saved; the file is rewritten at once. Names that
    // only a search found stay listed until the next search.
    bool remove_resource(const std::string& resource);
    // Appends the saved names, then the found ones, each set in byte order; a
    // name in both sets is listed twice.
    void list_resources(std::vector<std::string>& resources);
    // The same, and a new search runs one period later.
    void list_resources_and_rearm(std::vector<std::string>& resources);
    // Replaces the callback. A search already under way may still call the old one.
    void set_change_callback(change_callback_t callback);
    // No search runs after this returns (one under way is waited for) and the
    // callback is no longer called.
    void stop_scan();

private:
    cfg_resource_mngr_t();
    static std::string& folder();
    void append_list_locked(std::vector<std::string>& resources) const;
    void load();
    void save();
    void scan();

    const std::string m_file_path;

    // Guards the sets, the callback and the task id between the timer thread
    // and the callers. Never held during the search or the callback.
    mutable std::mutex m_mutex;
    std::set<std::string> m_saved;
    std::set<std::string> m_scanned;
    change_callback_t m_change_callback;
    std::int32_t m_scan_task = -1;

    // One writer of the file at a time, so the last write holds the last change.
    std::mutex m_save_mutex;
};
