#include "cfg/cfg_resource_mngr.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "nsp_src/lib/lib_timer/lib_timer.h"
#include "remote/remote_main.h"

namespace {

using nsp::timer::lib_timer_t;

// At most max_bytes of a regular file; false when there is none to read.
// A FIFO or device under that name must not hold up start-up.
bool read_regular_file(const std::string& path, std::size_t max_bytes, std::string& content, bool& cut)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat status { };
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return false;
    }
    content.clear();
    cut = false;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        const std::size_t room = max_bytes - content.size();
        if (static_cast<std::size_t>(got) > room) {
            content.append(buffer, room);
            cut = true;
            break;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return true;
}

bool write_all(int fd, const std::string& content)
{
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// The new text goes to a fresh file beside the old one, which it then
// replaces in one rename: a crash at any point leaves the old or the new file
// whole, never a truncated one.
bool replace_file(const std::string& path, const std::string& content)
{
    std::string name = path + ".XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat old { };
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 0777) : 0644;
    const bool written = ::fchmod(fd, mode) == 0 && write_all(fd, content) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (written && closed && std::rename(name.c_str(), path.c_str()) == 0) {
        return true;
    }
    ::unlink(name.c_str());
    return false;
}

} // namespace

cfg_resource_mngr_t& cfg_resource_mngr_t::instance()
{
    static cfg_resource_mngr_t mngr;
    return mngr;
}

std::string& cfg_resource_mngr_t::folder()
{
    static std::string folder;
    return folder;
}

void cfg_resource_mngr_t::set_folder(const std::string& path)
{
    folder() = path;
}

cfg_resource_mngr_t::cfg_resource_mngr_t()
    : m_file_path(folder().empty() ? std::string(FILE_NAME) : folder() + "/" + FILE_NAME)
{
    load();
    // The id is stored under the lock the task takes, so its first call finds it.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scan_task = static_cast<std::int32_t>(
        lib_timer_t::instance().add_task([this](int) { scan(); }, SCAN_PERIOD_MS, lib_timer_t::COUNT_ENDLESS, true));
}

cfg_resource_mngr_t::~cfg_resource_mngr_t()
{
    save();
    stop_scan();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_change_callback = nullptr;
    m_saved.clear();
    m_scanned.clear();
}

bool cfg_resource_mngr_t::add_resource(const std::string& resource)
{
    bool inserted = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        inserted = m_saved.insert(resource).second;
    }
    if (inserted) {
        save();
    }
    return inserted;
}

bool cfg_resource_mngr_t::remove_resource(const std::string& resource)
{
    bool erased = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        erased = m_saved.erase(resource) > 0;
    }
    if (erased) {
        save();
    }
    return erased;
}

void cfg_resource_mngr_t::append_list_locked(std::vector<std::string>& resources) const
{
    resources.insert(resources.end(), m_saved.begin(), m_saved.end());
    resources.insert(resources.end(), m_scanned.begin(), m_scanned.end());
}

void cfg_resource_mngr_t::list_resources(std::vector<std::string>& resources)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    append_list_locked(resources);
}

void cfg_resource_mngr_t::list_resources_and_rearm(std::vector<std::string>& resources)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    append_list_locked(resources);
    // Under the lock, so stop_scan cannot remove the task in between; enabling
    // never waits for a callback.
    if (m_scan_task >= 0) {
        lib_timer_t::instance().set_task_enabled(static_cast<std::uint32_t>(m_scan_task), true);
    }
}

void cfg_resource_mngr_t::set_change_callback(change_callback_t callback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_change_callback = std::move(callback);
}

void cfg_resource_mngr_t::stop_scan()
{
    std::int32_t task = -1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        task = m_scan_task;
        m_scan_task = -1;
    }
    // Outside the lock: removing waits for a search under way, which takes it.
    if (task >= 0) {
        lib_timer_t::instance().remove_task(static_cast<std::uint32_t>(task));
    }
}

void cfg_resource_mngr_t::load()
{
    std::string content;
    bool cut = false;
    if (!read_regular_file(m_file_path, MAX_FILE_BYTES, content, cut)) {
        return;
    }
    if (cut) {
        // A line cut in the middle is no resource name.
        const std::size_t last_newline = content.rfind('\n');
        content.erase(last_newline == std::string::npos ? 0 : last_newline + 1);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            end = content.size();
        }
        m_saved.insert(content.substr(start, end - start));
        start = end + 1;
    }
}

void cfg_resource_mngr_t::save()
{
    std::lock_guard<std::mutex> saving(m_save_mutex);
    std::string content;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::string& resource : m_saved) {
            content += resource;
            content += '\n';
        }
    }
    // Failing to write is silent: the names stay listed for this run.
    replace_file(m_file_path, content);
}

void cfg_resource_mngr_t::scan()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_scan_task < 0) {
            return;
        }
        // Disarmed before the search, not after: a request for a fresh list
        // that comes while it runs must get a search of its own.
        lib_timer_t::instance().set_task_enabled(static_cast<std::uint32_t>(m_scan_task), false);
    }

    std::vector<std::string> found;
    {
        remote_if_t remote;
        remote.find_resource(found);
    }

    change_callback_t callback;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_scanned.clear();
        m_scanned.insert(found.begin(), found.end());
        if (m_scan_task >= 0) {
            callback = m_change_callback;
        }
    }
    if (callback) {
        callback();
    }
}
