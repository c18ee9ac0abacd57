#pragma once
// One instrument entry: its VISA resource, the model the user expects there,
// the session, and the identity the instrument reported. connect(on) opens the
// session, checks that the instrument is the expected model and puts it into
// a safe state (every output off, every list or timer off).

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "drv/drv_if.h"
#include "plib/plib_types.h"
#include "remote/remote_main.h"

// What "*IDN?" told us, fields in reply order.
struct cfg_device_identity_t {
    std::string manufacturer;
    std::string model;
    std::string serial_number;
    std::string version;
};

// A copy of the connection state for whoever must not hold the entry itself.
struct cfg_resource_snapshot_t {
    std::string resource;
    std::uint8_t opened = 0; // a session was opened at least once
    std::uint8_t connected = 0; // a session is open now
    remote_session_t session = 0; // 0 while closed
};

// Results of cfg_remote_t::connect.
enum cfg_connect_result_t : int {
    CFG_CONNECT_OK = 0,
    CFG_CONNECT_REMOTE_FAILED = 1, // the remote service could not open or close the session
    CFG_CONNECT_NOT_CONNECTED = 2, // off while closed
    CFG_CONNECT_ALREADY_CONNECTED = 3, // on while open
    CFG_CONNECT_IDENTIFY_FAILED = 4, // reached, but not the expected model (the session stays open)
};

class cfg_remote_t {
public:
    static constexpr int SESSION_TIMEOUT_MS = 7000;
    static constexpr int IDN_DELAY_MS = 50;
    static constexpr int PRIVATE_QUERY_DELAY_MS = 30;
    // How much of the rest of an answer cut by the 300-byte read is read and
    // dropped, so that the next query gets its own answer: at most this many
    // bytes, and no more reads once this long has passed.
    static constexpr std::size_t DISCARD_MAX_BYTES = 16 * 1024;
    static constexpr int DISCARD_MAX_MS = 1000;
    // The maker whose instruments name no model in "*IDN?" and must not be asked privately.
    static constexpr const char* SILENT_MAKER = "VUR Or Ovo";

    // Neither pointer is owned; both must outlive the entry.
    cfg_remote_t(drv_if_t* pdrv, remote_if_t* premote);
    // Closes a session left open.
    ~cfg_remote_t();
    cfg_remote_t(const cfg_remote_t&) = delete;
    cfg_remote_t& operator=(const cfg_remote_t&) = delete;

    void set_resource(const std::string& resource);
    std::string get_resource() const;
    cfg_resource_snapshot_t get_resource_snapshot() const;

    // The model code without its family prefix, e.g. "Orca-B"; never empty.
    void set_model(const std::string& model);
    std::string get_model() const;

    void get_identity(cfg_device_identity_t& identity) const;
    std::string get_manufacturer() const;
    std::string get_identity_model() const;
    std::string get_serial_number() const;
    std::string get_version() const;

    // The text from its fourth character on ("KVROrca-B" -> "Orca-B"); empty when shorter.
    static std::string strip_family_prefix(const std::string& model);

    // A cfg_connect_result_t.
    int connect(plib_switch_t sw);

    // "*IDN?" split into a fresh record, with the private model query as the
    // fallback for a missing model. False when the query failed.
    bool query_device_identity(cfg_device_identity_t& identity);
    // The model named by "IDN-HLVN-PRI?", as the instrument wrote it; empty when the query fails.
    std::string query_private_model();
    // "SYSTEM:PRODUCT:ID?" as a number within the accepted ranges, else -1.
    std::int32_t query_product_id();
    // True for 60-559, 600-659, 800-899 and 1300-1399.
    static bool is_product_id_accepted(std::int64_t id);

    // The process-wide resource manager, reached from the entry.
    void list_resources(std::vector<std::string>& resources);
    void list_resources_and_rearm(std::vector<std::string>& resources);
    bool add_resource(const std::string& resource);
    bool remove_resource(const std::string& resource);

private:
    int identify();
    int identify_power_supply();
    void put_into_safe_state();
    remote_session_t session() const;
    // query of the remote service; the rest of a cut answer is read and dropped.
    int query_whole(const std::string& command, std::string& reply, int delay_ms);

    drv_if_t* m_pdrv;
    remote_if_t* m_premote;

    // Held for a whole connect, so two connects never interleave their open and close.
    std::mutex m_connect_mutex;
    // Guards the fields below, which getters read from any thread.
    mutable std::mutex m_mutex;
    std::string m_model;
    std::string m_resource;
    std::uint8_t m_opened = 0;
    std::uint8_t m_connected = 0;
    remote_session_t m_session = 0;
    cfg_device_identity_t m_identity;
};
