#pragma once
// A device's upgrade interface wired as the application wires it (remote
// service, driver facade, upgrade interface) to a simulated instrument, with
// short waits, files in a temporary folder of its own, and what was reported.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "drv/drv_if.h"
#include "remote/remote_main.h"
#include "support/kvr_sim_process.h"
#include "upgrade/upgrade_if.h"

class upgrade_sim_fixture_t {
public:
    using bytes_t = std::vector<std::uint8_t>;

    // The simulator plays sim_model as inst0 (restart time 100 ms); the device has a driver for driver_model.
    explicit upgrade_sim_fixture_t(const std::string& sim_model, const std::string& driver_model = "Orca-B");
    ~upgrade_sim_fixture_t();

    kvr_sim_process_t& sim() { return m_sim; }
    upgrade_if_t& upgrade_if() { return m_upgrade_if; }
    upgrade_engine_t& engine() { return m_upgrade_if.ads_v1()->engine(); }
    bool ready() const { return m_sim.running(); }

    // The resource the device is connected to; inst0 unless changed.
    void set_resource(const std::string& resource) { m_resource = resource; }
    // Writes bytes into the temporary folder; the path.
    std::string write_file(const std::string& name, const bytes_t& bytes);
    bool upgrade(const std::string& path);

    const std::vector<std::pair<int, std::string>>& reports() const { return m_reports; }
    // The non-empty texts reported, in order.
    std::vector<std::string> texts() const;
    // The commands the instrument received (both firmwares), as its log shows them.
    std::vector<std::string> commands();
    // The image the boot loader kept.
    bytes_t image();
    // Waits (bounded, 5 s) until the instrument runs that firmware.
    bool wait_for_mode(const std::string& mode);

    static bytes_t random_bytes(std::size_t size, unsigned seed);

private:
    kvr_sim_process_t m_sim;
    std::filesystem::path m_dir;
    std::string m_resource;
    remote_if_t m_remote;
    drv_if_t m_drv;
    upgrade_if_t m_upgrade_if;
    std::vector<std::pair<int, std::string>> m_reports;
};

// The short waits of the tests: the instrument restarts within 200 ms.
upgrade_waits_t test_waits();
