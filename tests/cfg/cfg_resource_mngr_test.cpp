// The resource manager in a temporary working directory of its own, with the
// VISA search pointed at a simulated instrument or at nothing. The manager is
// one per process, so each case needs its own (CTest runs them that way);
// cases about the file at start-up or about crashes run in forked children.

#include "cfg/cfg_resource_mngr.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cfg/cfg_remote.h"
#include "nsp_src/lib/lib_timer/lib_timer.h"
#include "support/kvr_sim_process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;
using names_t = std::vector<std::string>;
using nsp::timer::lib_timer_t;

const std::string FILE_NAME = cfg_resource_mngr_t::FILE_NAME;

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void write_file(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// Everything in the working directory but the resource file itself.
names_t stray_files()
{
    names_t names;
    for (const auto& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (name != FILE_NAME) {
            names.push_back(name);
        }
    }
    return names;
}

names_t listed()
{
    names_t names;
    cfg_resource_mngr_t::instance().list_resources(names);
    return names;
}

// Numbers the timer's ticks: added before any other task, it runs first in
// every tick (each tick is at least one period of 10 ms long).
class tick_counter_t {
public:
    tick_counter_t()
        : m_task(lib_timer_t::instance().add_task(
            [this](int) { ++m_ticks; }, lib_timer_t::TICK_MS, lib_timer_t::COUNT_ENDLESS, true))
    {
    }
    ~tick_counter_t() { lib_timer_t::instance().remove_task(m_task); }
    std::uint64_t now() const { return m_ticks.load(); }

private:
    std::atomic<std::uint64_t> m_ticks{0};
    std::uint32_t m_task;
};

// Counts the change callbacks, that is the completed searches, with the tick
// each came in and what the list held then.
class search_probe_t {
public:
    cfg_resource_mngr_t::change_callback_t callback(const tick_counter_t* pticks = nullptr)
    {
        return [this, pticks] {
            names_t seen;
            // The callback runs without the manager's lock, so it may list.
            cfg_resource_mngr_t::instance().list_resources(seen);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ticks.push_back(pticks != nullptr ? pticks->now() : 0);
            m_seen.push_back(std::move(seen));
            m_changed.notify_all();
        };
    }
    bool wait_for(std::size_t count, std::chrono::milliseconds limit = 20s)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_ticks.size() >= count; });
    }
    std::size_t count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ticks.size();
    }
    std::uint64_t tick_of(std::size_t index)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ticks.at(index);
    }
    names_t seen_by(std::size_t index)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen.at(index);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::uint64_t> m_ticks;
    std::vector<names_t> m_seen;
};

// Holds the timer thread inside a task of its own, so that tasks armed while
// it is held all count their time from the same tick.
class timer_gate_t {
public:
    timer_gate_t()
        : m_task(lib_timer_t::instance().add_task(
            [this](int) {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_entered = true;
                m_changed.notify_all();
                m_changed.wait_for(lock, 20s, [this] { return m_released; });
            },
            lib_timer_t::TICK_MS, 1, false))
    {
    }
    ~timer_gate_t()
    {
        release();
        lib_timer_t::instance().remove_task(m_task);
    }
    // Returns once the timer thread waits in the gate.
    void hold()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_entered = false;
            m_released = false;
        }
        lib_timer_t::instance().restart_task(m_task, lib_timer_t::KEEP_PERIOD, true);
        std::unique_lock<std::mutex> lock(m_mutex);
        EXPECT_TRUE(m_changed.wait_for(lock, 20s, [this] { return m_entered; })) << "the timer never ticked";
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_released = false;
    std::uint32_t m_task;
};

// A task of the scan's period that notes the tick it fires in: the timer's
// own measure of "one period after arming".
class period_twin_t {
public:
    explicit period_twin_t(const tick_counter_t& ticks)
        : m_task(lib_timer_t::instance().add_task(
            [this, &ticks](int) { m_fired_at = ticks.now(); }, cfg_resource_mngr_t::SCAN_PERIOD_MS, 1, false))
    {
    }
    ~period_twin_t() { lib_timer_t::instance().remove_task(m_task); }
    void arm()
    {
        m_fired_at = 0;
        lib_timer_t::instance().restart_task(m_task, lib_timer_t::KEEP_PERIOD, true);
    }
    std::uint64_t fired_at() const { return m_fired_at.load(); }

private:
    std::atomic<std::uint64_t> m_fired_at{0};
    std::uint32_t m_task;
};

// Runs body in a forked child, which ends with _exit(0) when body returns
// (no destructors, no exit handlers) unless body ends it first. Returns the
// raw wait status; a child that outlives the limit is killed.
int run_in_child(const std::function<void()>& body, std::chrono::seconds limit = 30s)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    EXPECT_GT(pid, 0) << "fork failed";
    if (pid < 0) {
        return -1;
    }
    int status = 0;
    const auto deadline = steady::now() + limit;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (steady::now() > deadline) {
            ADD_FAILURE() << "child still running after " << limit.count() << " s";
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(5ms);
    }
    return status;
}

// Each case in a fresh temporary working directory, the VISA search
// confined to what the case lists.
class cfg_resource_mngr : public ::testing::Test {
protected:
    void SetUp() override
    {
        static bool used_in_this_process = false;
        if (used_in_this_process) {
            GTEST_SKIP() << "the manager is one per process: run each case alone (ctest does)";
        }
        used_in_this_process = true;

        std::string pattern = (fs::temp_directory_path() / "cfg_resource_mngr.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        ASSERT_EQ(::chdir(m_folder.c_str()), 0);
        search_for("");
        // Relative names of nothing: no configured file, no USB devices.
        ::setenv("CORVANE_VISA_RESOURCE_FILE", "no-visa-resources", 1);
        ::setenv("CORVANE_VISA_SYSFS_ROOT", "no-sysfs", 1);
        ::setenv("CORVANE_VISA_DEV_ROOT", "no-dev", 1);
    }

    void TearDown() override
    {
        if (m_manager_used) {
            cfg_resource_mngr_t::instance().stop_scan();
            cfg_resource_mngr_t::instance().set_change_callback(nullptr);
        }
        // The working directory goes with the folder: the write at exit then
        // fails quietly instead of leaving a file behind.
        if (!m_folder.empty()) {
            std::error_code ignored;
            fs::remove_all(m_folder, ignored);
        }
    }

    // Set before the manager exists: the search reads it on the timer thread.
    static void search_for(const std::string& resources) { ::setenv("CORVANE_VISA_RESOURCES", resources.c_str(), 1); }

    cfg_resource_mngr_t& manager()
    {
        m_manager_used = true;
        return cfg_resource_mngr_t::instance();
    }

    std::string m_folder;
    bool m_manager_used = false;
    // Members, so they outlive the searches that TearDown stops.
    search_probe_t m_probe;
    std::unique_ptr<tick_counter_t> m_ticks;
};

TEST_F(cfg_resource_mngr, adding_twice_keeps_one_name_and_writes_it_at_once)
{
    cfg_resource_mngr_t& mngr = manager();
    cfg_remote_t entry(nullptr, nullptr);
    const std::string name = "TCPIP0::127.0.0.9::inst0::INSTR";
    EXPECT_TRUE(mngr.add_resource(name));
    EXPECT_EQ(read_file(FILE_NAME), name + "\n");
    EXPECT_FALSE(mngr.add_resource(name));
    EXPECT_FALSE(entry.add_resource(name));
    EXPECT_EQ(listed(), names_t{name});
    EXPECT_EQ(read_file(FILE_NAME), name + "\n");

    // The entry forwards to the same list.
    EXPECT_TRUE(entry.add_resource("TCPIP0::127.0.0.8::inst0::INSTR"));
    names_t through_entry;
    entry.list_resources(through_entry);
    EXPECT_EQ(through_entry, (names_t{"TCPIP0::127.0.0.8::inst0::INSTR", name}));
    EXPECT_EQ(read_file(FILE_NAME), "TCPIP0::127.0.0.8::inst0::INSTR\n" + name + "\n");
    EXPECT_EQ(stray_files(), names_t{});
}

TEST_F(cfg_resource_mngr, removing_rewrites_the_file_and_only_saved_names_go)
{
    cfg_resource_mngr_t& mngr = manager();
    cfg_remote_t entry(nullptr, nullptr);
    ASSERT_TRUE(mngr.add_resource("b"));
    ASSERT_TRUE(mngr.add_resource("a"));
    ASSERT_TRUE(mngr.add_resource("c"));
    EXPECT_EQ(read_file(FILE_NAME), "a\nb\nc\n");
    EXPECT_TRUE(mngr.remove_resource("b"));
    EXPECT_EQ(read_file(FILE_NAME), "a\nc\n");
    EXPECT_FALSE(mngr.remove_resource("b"));
    EXPECT_TRUE(entry.remove_resource("a"));
    EXPECT_FALSE(entry.remove_resource("never added"));
    EXPECT_EQ(listed(), names_t{"c"});
    EXPECT_EQ(read_file(FILE_NAME), "c\n");
    EXPECT_TRUE(mngr.remove_resource("c"));
    EXPECT_EQ(read_file(FILE_NAME), "");
    EXPECT_EQ(stray_files(), names_t{});
}

TEST_F(cfg_resource_mngr, only_listing_with_re_arm_searches_once_one_period_later)
{
    search_probe_t& probe = m_probe;
    m_ticks = std::make_unique<tick_counter_t>();
    const tick_counter_t& ticks = *m_ticks;
    period_twin_t twin(ticks);
    timer_gate_t gate;

    // Created (which arms the first search) while the twin is armed too.
    gate.hold();
    cfg_resource_mngr_t& mngr = manager();
    mngr.set_change_callback(probe.callback(&ticks));
    twin.arm();
    gate.release();
    ASSERT_TRUE(probe.wait_for(1));
    EXPECT_NE(twin.fired_at(), 0u);
    EXPECT_EQ(probe.tick_of(0), twin.fired_at());

    const auto period = std::chrono::milliseconds(cfg_resource_mngr_t::SCAN_PERIOD_MS);
    for (int i = 0; i < 5; ++i) {
        names_t names;
        mngr.list_resources(names);
    }
    std::this_thread::sleep_for(5 * period);
    EXPECT_EQ(probe.count(), 1u) << "listing alone searched";

    gate.hold();
    names_t names;
    mngr.list_resources_and_rearm(names);
    twin.arm();
    gate.release();
    ASSERT_TRUE(probe.wait_for(2));
    // The very tick in which a task of the same period, armed with it, fires.
    EXPECT_NE(twin.fired_at(), 0u);
    EXPECT_EQ(probe.tick_of(1), twin.fired_at());
    std::this_thread::sleep_for(5 * period);
    EXPECT_EQ(probe.count(), 2u) << "one re-arm, more than one search";

    // Stopped, nothing searches or calls back any more.
    mngr.stop_scan();
    mngr.list_resources_and_rearm(names);
    std::this_thread::sleep_for(5 * period);
    EXPECT_EQ(probe.count(), 2u);
}

TEST_F(cfg_resource_mngr, a_name_both_saved_and_found_is_listed_twice)
{
    kvr_sim_process_t sim({"inst0=Orca-B"});
    ASSERT_TRUE(sim.running());
    const std::string found = sim.instr_resource();
    search_for(found);
    search_probe_t& probe = m_probe;
    {
        // Callback and names in place before the first search.
        timer_gate_t gate;
        gate.hold();
        cfg_resource_mngr_t& mngr = manager();
        mngr.set_change_callback(probe.callback());
        ASSERT_TRUE(mngr.add_resource(found));
        ASSERT_TRUE(mngr.add_resource("TCPIP0::127.0.0.9::inst0::INSTR"));
    }
    ASSERT_TRUE(probe.wait_for(1));
    const names_t both{"TCPIP0::127.0.0.9::inst0::INSTR", found, found};
    // The callback comes after the found names are in place.
    EXPECT_EQ(probe.seen_by(0), both);

    cfg_resource_mngr_t& mngr = manager();
    names_t names{"kept"};
    mngr.list_resources(names);
    EXPECT_EQ(names, (names_t{"kept", "TCPIP0::127.0.0.9::inst0::INSTR", found, found}));
    names.clear();
    mngr.list_resources_and_rearm(names);
    EXPECT_EQ(names, both);
    ASSERT_TRUE(probe.wait_for(2));
    EXPECT_EQ(probe.seen_by(1), both);

    // Removing takes the saved name only; the found one stays until a search misses it.
    EXPECT_TRUE(mngr.remove_resource(found));
    EXPECT_EQ(listed(), (names_t{"TCPIP0::127.0.0.9::inst0::INSTR", found}));
    EXPECT_FALSE(mngr.remove_resource(found));
    EXPECT_EQ(listed(), (names_t{"TCPIP0::127.0.0.9::inst0::INSTR", found}));
    EXPECT_EQ(read_file(FILE_NAME), "TCPIP0::127.0.0.9::inst0::INSTR\n");

    sim.stop();
    names.clear();
    mngr.list_resources_and_rearm(names);
    ASSERT_TRUE(probe.wait_for(3));
    EXPECT_EQ(probe.seen_by(2), names_t{"TCPIP0::127.0.0.9::inst0::INSTR"});
}

TEST_F(cfg_resource_mngr, a_request_during_a_search_gets_a_search_of_its_own)
{
    // A hung instrument holds the search in its open for the VISA layer's 2 s.
    kvr_sim_process_t sim({"inst0=Puma-A"});
    ASSERT_TRUE(sim.running());
    ASSERT_EQ(sim.control("fault inst0 hang"), "ok");
    const std::string found = sim.instr_resource();
    search_for(found);
    search_probe_t& probe = m_probe;
    m_ticks = std::make_unique<tick_counter_t>();
    period_twin_t twin(*m_ticks);
    timer_gate_t gate;

    gate.hold();
    cfg_resource_mngr_t& mngr = manager();
    mngr.set_change_callback(probe.callback());
    twin.arm();
    gate.release();
    // The twin fires in the search's tick, just before it.
    const auto limit = steady::now() + 20s;
    while (twin.fired_at() == 0 && steady::now() < limit) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_NE(twin.fired_at(), 0u);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(probe.count(), 0u) << "the search did not wait for the hung instrument";

    names_t names;
    mngr.list_resources_and_rearm(names);
    ASSERT_EQ(sim.control("fault inst0 clear"), "ok");
    ASSERT_TRUE(probe.wait_for(1));
    EXPECT_EQ(probe.seen_by(0), names_t{});
    ASSERT_TRUE(probe.wait_for(2)) << "the request made during the search was lost";
    EXPECT_EQ(probe.seen_by(1), names_t{found});
}

TEST_F(cfg_resource_mngr, concurrent_callers_while_searches_run)
{
    kvr_sim_process_t sim({"inst0=Lynx-A"});
    ASSERT_TRUE(sim.running());
    const std::string found = sim.instr_resource();
    search_for(found);
    search_probe_t& probe = m_probe;
    cfg_resource_mngr_t& mngr = manager();
    mngr.set_change_callback(probe.callback());

    constexpr int THREADS = 4;
    constexpr int ROUNDS = 200;
    const auto deadline = steady::now() + 20s;
    std::atomic<int> bad_lists{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < THREADS; ++t) {
        callers.emplace_back([&, t] {
            const std::string own = "own-" + std::to_string(t);
            for (int round = 0; round < ROUNDS && steady::now() < deadline; ++round) {
                names_t names;
                if (round % 2 == 0) {
                    mngr.list_resources_and_rearm(names);
                } else {
                    mngr.list_resources(names);
                }
                // Saved names first, then at most the one found name.
                std::size_t saved = 0;
                while (saved < names.size() && names[saved].rfind("own-", 0) == 0) {
                    ++saved;
                }
                const bool ordered = std::is_sorted(names.begin(), names.begin() + static_cast<long>(saved));
                const std::size_t rest = names.size() - saved;
                if (!ordered || rest > 1 || (rest == 1 && names.back() != found)) {
                    ++bad_lists;
                }
                if (round % 3 == 0) {
                    mngr.add_resource(own);
                } else if (round % 3 == 1) {
                    mngr.remove_resource(own);
                }
                std::this_thread::sleep_for(1ms);
            }
            mngr.add_resource(own);
        });
    }
    for (auto& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(bad_lists.load(), 0);
    // Each re-arm postpones the search by a period, so the last one may still
    // be pending when the callers are done.
    EXPECT_TRUE(probe.wait_for(1));
    EXPECT_EQ(read_file(FILE_NAME), "own-0\nown-1\nown-2\nown-3\n");
    EXPECT_EQ(stray_files(), names_t{});
}

// Start-up reads: a child process per file, since the file is read once per process.
TEST(cfg_resource_mngr_file, is_read_line_by_line_at_start)
{
    std::string pattern = (fs::temp_directory_path() / "cfg_resource_mngr_file.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;

    std::string big;
    names_t big_names;
    for (int i = 0; i < 2000; ++i) {
        std::string line = std::to_string(10000 + i) + std::string(995, 'x'); // 1000 characters
        big += line + "\n";
        if ((i + 1) * 1001 <= static_cast<int>(cfg_resource_mngr_t::MAX_FILE_BYTES)) {
            big_names.push_back(line);
        }
    }
    std::sort(big_names.begin(), big_names.end());

    const struct {
        const char* name;
        std::function<void()> make; // in the child's folder, before the manager exists
        names_t names;
    } rows[] = {
        {"no file", [] {}, {}},
        {"an empty file", [] { write_file(FILE_NAME, ""); }, {}},
        {"one name a line, sorted", [] { write_file(FILE_NAME, "b\na\nc\n"); }, {"a", "b", "c"}},
        {"an empty line in the middle", [] { write_file(FILE_NAME, "b\n\na\n"); }, {"", "a", "b"}},
        {"a last line without newline", [] { write_file(FILE_NAME, "a\nb"); }, {"a", "b"}},
        {"only a newline", [] { write_file(FILE_NAME, "\n"); }, {""}},
        {"twice the same name", [] { write_file(FILE_NAME, "a\na\n"); }, {"a"}},
        {"lines taken whole", [] { write_file(FILE_NAME, " a \r\nb\t\n"); }, {" a \r", "b\t"}},
        {"a folder of that name", [] { fs::create_directory(FILE_NAME); }, {}},
        {"a FIFO of that name", [] { ::mkfifo(FILE_NAME.c_str(), 0600); }, {}},
        {"beyond the size limit only whole lines", [&big] { write_file(FILE_NAME, big); }, big_names},
    };
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path folder = root / std::to_string(index++);
        fs::create_directory(folder);
        const std::string result = (folder / "listed").string();
        const int status = run_in_child([&] {
            if (::chdir(folder.c_str()) != 0) {
                ::_exit(2);
            }
            ::setenv("CORVANE_VISA_RESOURCES", "", 1);
            ::setenv("CORVANE_VISA_RESOURCE_FILE", "no-visa-resources", 1);
            ::setenv("CORVANE_VISA_SYSFS_ROOT", "no-sysfs", 1);
            row.make();
            std::string out;
            for (const std::string& name : listed()) {
                out += name + '\0';
            }
            write_file(result, out);
        });
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
        names_t names;
        const std::string out = read_file(result);
        for (std::size_t start = 0; start < out.size();) {
            const std::size_t end = out.find('\0', start);
            names.push_back(out.substr(start, end - start));
            start = end + 1;
        }
        if (row.names.size() < 10) {
            EXPECT_EQ(names, row.names);
        } else {
            EXPECT_EQ(names.size(), row.names.size());
            EXPECT_TRUE(names == row.names);
        }
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

// A process killed right after its changes, and one that ends normally.
TEST(cfg_resource_mngr_file, survives_a_crash_and_is_written_at_exit)
{
    std::string pattern = (fs::temp_directory_path() / "cfg_resource_mngr_crash.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    const std::string file = (folder / FILE_NAME).string();
    write_file(file, "old\n");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);

    const auto prepare = [&folder] {
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(2);
        }
        ::setenv("CORVANE_VISA_RESOURCES", "", 1);
        ::setenv("CORVANE_VISA_RESOURCE_FILE", "no-visa-resources", 1);
        ::setenv("CORVANE_VISA_SYSFS_ROOT", "no-sysfs", 1);
    };

    int status = run_in_child([&] {
        prepare();
        cfg_resource_mngr_t& mngr = cfg_resource_mngr_t::instance();
        mngr.add_resource("TCPIP0::127.0.0.7::inst0::INSTR");
        mngr.add_resource("gone");
        mngr.remove_resource("gone");
        ::raise(SIGKILL);
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "wait status " << status;
    EXPECT_EQ(read_file(file), "TCPIP0::127.0.0.7::inst0::INSTR\nold\n");
    // The file that replaces the old one keeps its permissions.
    struct stat file_status { };
    ASSERT_EQ(::stat(file.c_str(), &file_status), 0);
    EXPECT_EQ(file_status.st_mode & 0777, 0640u);

    // A normal exit writes the list again, here over a file removed behind its back.
    status = run_in_child([&] {
        prepare();
        cfg_resource_mngr_t& mngr = cfg_resource_mngr_t::instance();
        mngr.remove_resource("old");
        ::unlink(FILE_NAME.c_str());
        std::exit(0);
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_EQ(read_file(file), "TCPIP0::127.0.0.7::inst0::INSTR\n");

    names_t left;
    for (const auto& entry : fs::directory_iterator(folder)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, names_t{FILE_NAME});
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

} // namespace
