#pragma once
// The upgraders: one per kind of file a device takes. upgrade(path) reads the
// file and hands its bytes to do_upgrade.
// Thread: the upgrade worker's; the progress callback is called on it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "upgrade/upgrade_engine.h"

class upgrade_t {
public:
    using progress_callback_t = upgrade_progress_callback_t;
    // Where the device's resource is read when an upgrade starts.
    using resource_source_t = std::function<upgrade_resource_t()>;

    explicit upgrade_t(resource_source_t resource_source);
    virtual ~upgrade_t() = default;
    upgrade_t(const upgrade_t&) = delete;
    upgrade_t& operator=(const upgrade_t&) = delete;

    virtual bool do_upgrade(const std::vector<std::uint8_t>& file) = 0;
    // Reads the file (no more than one byte beyond what any firmware may
    // hold) and upgrades with it. A failure that reported nothing yet ends
    // with "Upgrade failure!", so whoever shows the progress always learns the end.
    virtual bool upgrade(const std::string& path);

    void set_progress_callback(progress_callback_t callback) { m_progress_callback = std::move(callback); }
    void report(int progress, const std::string& text);

protected:
    progress_callback_t m_progress_callback;
    resource_source_t m_resource_source;

private:
    bool m_reported_text = false;
    int m_last_progress = 0;
};

// Firmware files of format version 1: the transfer through the boot loader.
class upgrade_ads_v1_t : public upgrade_t {
public:
    explicit upgrade_ads_v1_t(resource_source_t resource_source);
    bool do_upgrade(const std::vector<std::uint8_t>& file) override;
    upgrade_engine_t& engine() { return m_engine; }

private:
    upgrade_engine_t m_engine;
};

// Firmware files of format versions 2 and 3: not taken yet.
class upgrade_ads_v2_t : public upgrade_t {
public:
    using upgrade_t::upgrade_t;
    bool do_upgrade(const std::vector<std::uint8_t>&) override { return false; }
};

// Configuration files: not taken yet.
class upgrade_cfg_t : public upgrade_t {
public:
    using upgrade_t::upgrade_t;
    bool do_upgrade(const std::vector<std::uint8_t>&) override { return false; }
};
