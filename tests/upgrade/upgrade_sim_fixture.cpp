/*
 * Builds the fixture that the header declares and reads the simulated instrument back. The
 * constructor starts the simulator and creates a temporary folder unique to this process and this
 * fixture. It then builds the driver and the upgrade interface, whose resource callback reads
 * m_resource on each call, so set_resource takes effect on the next upgrade. Progress reports are
 * gathered through a callback and cleared when each upgrade starts. The command log, the kept
 * image and the running mode come back as replies to simulator control strings.
 */
#include "upgrade_sim_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

namespace {

std::filesystem::path make_temp_dir()
{
    // The static counter gives each fixture in one process its own folder; the process id keeps
    // parallel test processes apart.
    static std::atomic<int> counter{0};
    const std::filesystem::path dir = std::filesystem::temp_directory_path()
        / ("corvane-upgrade-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace

upgrade_waits_t test_waits()
{
    upgrade_waits_t waits;
    waits.query_ms = 5;
    waits.restart_ms = 700;
    waits.packet_ms = 1;
    waits.status_ms = 0;
    waits.io_timeout_ms = 1000;
    return waits;
}

// Members are built in declaration order, so m_sim exists before instr_resource is read into
// m_resource.
upgrade_sim_fixture_t::upgrade_sim_fixture_t(const std::string& sim_model, const std::string& driver_model)
    : m_sim({"inst0=" + sim_model})
    , m_dir(make_temp_dir())
    , m_resource(m_sim.instr_resource())
    , m_drv(&m_remote, driver_model)
    , m_upgrade_if(&m_drv, [this] {
        return upgrade_resource_t{m_resource, 1, 0, 0};
    })
{
    // A simulator that failed to start gets no settings here; ready() lets tests detect that case.
    if (m_sim.running()) {
        EXPECT_EQ(m_sim.control("restart-time inst0 100"), "ok");
    }
    // ads_v1 may return null, and the short waits are set only when it does not.
    if (upgrade_ads_v1_t* pads = m_upgrade_if.ads_v1()) {
        pads->engine().set_waits(test_waits());
    }
    m_upgrade_if.set_progress_callback(
        [this](int progress, const std::string& text) { m_reports.emplace_back(progress, text); });
}

upgrade_sim_fixture_t::~upgrade_sim_fixture_t()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

std::string upgrade_sim_fixture_t::write_file(const std::string& name, const bytes_t& bytes)
{
    const std::filesystem::path path = m_dir / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

bool upgrade_sim_fixture_t::upgrade(const std::string& path)
{
    // Cleared first, so reports() and texts() cover only this upgrade.
    m_reports.clear();
    return m_upgrade_if.upgrade(path);
}

std::vector<std::string> upgrade_sim_fixture_t::texts() const
{
    std::vector<std::string> texts;
    for (const auto& [progress, text] : m_reports) {
        if (!text.empty()) {
            texts.push_back(text);
        }
    }
    return texts;
}

std::vector<std::string> upgrade_sim_fixture_t::commands()
{
    std::vector<std::string> commands;
    std::istringstream lines(m_sim.control("log inst0"));
    std::string line;
    while (std::getline(lines, line)) {
        // "<ms> <source> <command>"
        const std::size_t first = line.find(' ');
        // Splits at the first two spaces, so "15 src ABC" gives "ABC"; a line with fewer than two
        // spaces is skipped, and a final line of "." is dropped.
        const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        if (second != std::string::npos) {
            commands.push_back(line.substr(second + 1));
        }
    }
    if (!commands.empty() && commands.back() == ".") {
        commands.pop_back();
    }
    return commands;
}

upgrade_sim_fixture_t::bytes_t upgrade_sim_fixture_t::image()
{
    const std::filesystem::path path = m_dir / "received.bin";
    // Each call overwrites received.bin in the fixture's folder, and the file is read only after
    // the simulator has answered.
    EXPECT_EQ(m_sim.control("image-save inst0 " + path.string()), "ok");
    std::ifstream in(path, std::ios::binary);
    return bytes_t((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool upgrade_sim_fixture_t::wait_for_mode(const std::string& mode)
{
    // steady_clock does not move with changes to the wall clock; the mode is asked for again every
    // 10 ms.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        if (m_sim.control("mode inst0") == mode) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

upgrade_sim_fixture_t::bytes_t upgrade_sim_fixture_t::random_bytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    bytes_t bytes(size);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(random());
    }
    return bytes;
}
