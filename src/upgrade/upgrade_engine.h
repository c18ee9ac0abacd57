#pragma once
// The transfer of a firmware image into an instrument through its boot
// loader: identification (main firmware or boot loader, product identifier,
// the old model table), "*UPGRADE" and the wait for the restart, finding the
// instrument again, the enter packet, "FILE:LEN", the blocks with their
// status queries and up to three sends each, and "*GOTOMAIN".
// Thread: the upgrade worker's; every call blocks it until the transfer ends.
// The engine's remote service is its own, so the transfer never waits for
// the device's other traffic.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "remote/remote_main.h"

// The device's resource as its connection keeps it.
struct upgrade_resource_t {
    std::string resource;
    std::uint8_t opened = 0;
    std::uint8_t connected = 0;
    remote_session_t session = 0;
};

// The waits of the transfer, in milliseconds. The defaults are what the
// instruments need; tests shorten them.
struct upgrade_waits_t {
    int query_ms = 100; // between a query and the reading of its answer
    int restart_ms = 8000; // for the instrument to come up in its boot loader after "*UPGRADE"
    int packet_ms = 100; // after the enter packet and each data packet
    int status_ms = 50; // after each status answer
    int io_timeout_ms = 0; // the time-out of the engine's sessions; 0 keeps the VISA library's
};

using upgrade_progress_callback_t = std::function<void(int progress, const std::string& text)>;

class upgrade_engine_t {
public:
    static constexpr int INTERFACE_USB = 10;
    static constexpr int INTERFACE_TCPIP = 11;
    // The maker a boot loader names in "*IDN?".
    static constexpr const char* BOOT_MAKER = "VUR Or Ovo";
    static constexpr const char* ORCA_A_ST_MODEL = "KVROrca-A";
    static constexpr const char* ORCA_A_ST_SERIAL = "KVR00000000000";
    static constexpr const char* ORCA_A_ST_CPU = "STM32F207VET6";
    static constexpr std::size_t PACKET_HEADER = 24;
    static constexpr std::uint32_t ENTER_COMMAND = 0x00100002;
    static constexpr std::uint32_t DATA_COMMAND = 0x00100010;
    static constexpr std::uint32_t STATUS_COMMAND = 0x00100001;
    static constexpr int MAX_SENDS = 3;

    // progress receives every report of the transfer.
    explicit upgrade_engine_t(upgrade_progress_callback_t progress);
    upgrade_engine_t(const upgrade_engine_t&) = delete;
    upgrade_engine_t& operator=(const upgrade_engine_t&) = delete;

    void set_waits(const upgrade_waits_t& waits) { m_waits = waits; }
    const upgrade_waits_t& waits() const { return m_waits; }

    // The whole upgrade with the file's bytes; true once the instrument took every block.
    bool _do_upgrade(const std::vector<std::uint8_t>& file, const upgrade_resource_t& resource);

    // What the last identification found.
    int product_id() const { return m_product_id; }
    bool is_bootmode() const { return m_is_bootmode; }
    bool is_orca_a_st() const { return m_is_orca_a_st; }
    bool has_orca_a_st_cpu() const { return m_has_orca_a_st_cpu; }
    bool is_old_product_id() const { return m_is_old_product_id; }
    const std::string& resource_name() const { return m_resource_name; }
    const std::string& serial_number() const { return m_serial_number; }

    // Product identifiers of the instruments that do not answer "system:product:id?".
    static const std::map<std::string, int>& old_model_table();
    // The text after the third "::" up to the next one; empty with fewer than three.
    static std::string get_serial_number_from_usb_resource_name(const std::string& name);
    // The first name that contains the serial number; -1 for none or an empty serial number.
    static int find_resource_with_serial(const std::vector<std::string>& names, const std::string& serial);
    // A bootloader packet: the 24-byte header, then data.
    static std::string make_packet(
        bool old_tag, std::uint32_t command, std::uint32_t index, std::uint32_t checksum, const std::string& data = {});
    // "system:product:id?" answers: a decimal integer after optional blanks and
    // sign, fitting 32 bits; false for anything else.
    static bool parse_product_id(const std::string& answer, int& product_id);

private:
    void query_kvr_product_id();
    void normal_open_device_process();
    bool update_thread_process(const std::vector<std::uint8_t>& file);
    bool transfer(const std::vector<std::uint8_t>& file);
    bool old_upgrade_process(const std::vector<std::uint8_t>& file);
    // Sends length bytes in blocks: data holds data_length of them, the rest is 0xFF.
    bool new_upgrade(const std::uint8_t* data, std::size_t data_length, std::size_t length, int interface, bool old_tag,
        bool cpu_flag);

    bool open_session(const char* operation, const char* failure);
    void close_session(const char* operation);
    bool query(const std::string& command, std::string& answer);
    int write(const std::string& data);
    void goto_main();
    void report(const std::string& text);
    void fail_with(const char* operation, const std::string& text);
    static void wait_ms(int ms);
    bool product_id_valid() const { return (m_product_id & 0xFF) != 0xFF; }

    remote_if_t m_remote;
    upgrade_progress_callback_t m_progress_callback;
    upgrade_waits_t m_waits;
    std::string m_resource_name;
    std::string m_serial_number;
    int m_interface = 0;
    bool m_is_bootmode = false;
    bool m_is_orca_a_st = false;
    bool m_has_orca_a_st_cpu = false;
    bool m_is_old_product_id = false;
    int m_product_id = -1;
    remote_session_t m_session = 0;
    bool m_session_open = false;
    std::uint32_t m_last_index = 0;
    std::uint32_t m_last_checksum = 0;
    int m_progress = 0;
};
