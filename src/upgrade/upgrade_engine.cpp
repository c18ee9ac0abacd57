/*
 * Drives a firmware transfer to an instrument through one driver session tracked by m_session and
 * m_session_open. _do_upgrade checks the file size, derives the interface and serial number from
 * the resource name, and identifies the product. If the instrument is not in boot mode, it sends
 * *UPGRADE and waits for the restart. update_thread_process reopens a session if needed. transfer
 * then sends the enter packet, decodes the file and streams it with new_upgrade, where each block
 * is confirmed by a status read and retried up to MAX_SENDS times. Flags set during identification
 * steer these later steps.
 */
#include "upgrade/upgrade_engine.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <limits>
#include <thread>

#include "drv/drv_if.h"
#include "upgrade/upgrade_file.h"
#include "upgrade/upgrade_log.h"

namespace {

// The driver that opens and closes the engine's sessions; any model would do.
constexpr const char* OPENING_MODEL = "Lynx-A";
// Block sizes for new_upgrade: 1024 bytes only over TCPIP without the CPU flag, 2048 otherwise.
constexpr std::size_t BLOCK_TCPIP = 1024;
constexpr std::size_t BLOCK_OTHER = 2048;
// Packet tags, written as 8 bytes without the terminating zero. The old tag is used only on the
// m_is_orca_a_st path.
constexpr char TAG_NEW[] = "UPGRADE1";
constexpr char TAG_OLD[] = "USBTMC01";

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Little-endian: 0x01020304 is appended as bytes 04 03 02 01.
void put_u32le(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

std::size_t block_size(int interface, bool cpu_flag)
{
    return interface == upgrade_engine_t::INTERFACE_TCPIP && !cpu_flag ? BLOCK_TCPIP : BLOCK_OTHER;
}

} // namespace

upgrade_engine_t::upgrade_engine_t(upgrade_progress_callback_t progress)
    : m_progress_callback(std::move(progress))
{
}

const std::map<std::string, int>& upgrade_engine_t::old_model_table()
{
    // Keys are whole model strings from "KVR" on, as cut from the old identity answer; values
    // become m_product_id.
    static const std::map<std::string, int> table = {
        {"KVROrca-C", 60},
        {"KVROrca-A", 61},
        {"KVROrca-D", 62},
        {"KVROrca-E", 63},
        {"KVROrca-B", 64},
        {"KVROrca-B-W", 65},
        {"KVROrca-B-V", 66},
        {"KVROrca-B-H743", 67},
        {"KVROrca-B_W-H743", 68},
        {"KVROrca-B_V-H743", 69},
        {"KVRLynx-A", 600},
        {"KVRLynx-A-V", 601},
        {"KVRLynx-B", 602},
        {"KVRLynx-B-V", 603},
    };
    return table;
}

std::string upgrade_engine_t::get_serial_number_from_usb_resource_name(const std::string& name)
{
    // Takes the text after the third "::" up to the next "::" or the end. For example,
    // "a::b::c::SN1::d" gives "SN1", and fewer than three separators give an empty string.
    std::size_t at = 0;
    for (int separators = 0; separators < 3; ++separators) {
        at = name.find("::", at);
        if (at == std::string::npos) {
            return {};
        }
        at += 2;
    }
    const std::size_t end = name.find("::", at);
    return name.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

int upgrade_engine_t::find_resource_with_serial(const std::vector<std::string>& names, const std::string& serial)
{
    // An empty serial number is in every name, and would pick some other instrument.
    if (serial.empty()) {
        return -1;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Substring match: the first name that contains the serial wins.
        if (contains(names[i], serial)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string upgrade_engine_t::make_packet(
    bool old_tag, std::uint32_t command, std::uint32_t index, std::uint32_t checksum, const std::string& data)
{
    // The header is 24 bytes: the tag, then the data length, command, index and checksum, each as
    // 32-bit little-endian. The data follows.
    std::string packet(old_tag ? TAG_OLD : TAG_NEW, 8);
    put_u32le(packet, static_cast<std::uint32_t>(data.size()));
    put_u32le(packet, command);
    put_u32le(packet, index);
    put_u32le(packet, checksum);
    return packet + data;
}

bool upgrade_engine_t::parse_product_id(const std::string& answer, int& product_id)
{
    // Accepts leading whitespace, an optional sign and at least one digit, and ignores anything
    // after the digits, so "12\n" gives 12.
    std::size_t at = 0;
    while (at < answer.size() && std::isspace(static_cast<unsigned char>(answer[at])) != 0) {
        ++at;
    }
    bool negative = false;
    if (at < answer.size() && (answer[at] == '+' || answer[at] == '-')) {
        negative = answer[at] == '-';
        ++at;
    }
    long long value = 0;
    std::size_t digits = 0;
    for (; at < answer.size() && std::isdigit(static_cast<unsigned char>(answer[at])) != 0; ++at, ++digits) {
        value = value * 10 + (answer[at] - '0');
        // Stops once the magnitude passes INT_MAX+1. This keeps value far from overflow and still
        // lets "-2147483648" through.
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1) {
            return false;
        }
    }
    value = negative ? -value : value;
    // Positive INT_MAX+1 is refused here, while its negative is INT_MIN and accepted.
    if (digits == 0 || value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) {
        return false;
    }
    product_id = static_cast<int>(value);
    return true;
}

void upgrade_engine_t::wait_ms(int ms)
{
    // A zero or negative wait returns at once, so all-zero waits run without pauses.
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

void upgrade_engine_t::report(const std::string& text)
{
    // Sends the current m_progress with the text, so each message carries the latest percentage.
    if (m_progress_callback) {
        m_progress_callback(m_progress, text);
    }
}

void upgrade_engine_t::fail_with(const char* operation, const std::string& text)
{
    // Logged under the operation name, then passed to the progress callback.
    upgrade_log(operation, text);
    report(text);
}

int upgrade_engine_t::write(const std::string& data)
{
    return m_remote.write(m_session, data);
}

void upgrade_engine_t::goto_main()
{
    write("*GOTOMAIN");
}

bool upgrade_engine_t::query(const std::string& command, std::string& answer)
{
    answer.clear();
    // Negative driver results count as failure; answer starts empty on every query.
    return m_remote.query(m_session, command, answer, m_waits.query_ms) >= 0;
}

bool upgrade_engine_t::open_session(const char* operation, const char* failure)
{
    // A temporary driver opens the resource and hands over its session; the engine keeps only the
    // session number.
    drv_if_t drv(&m_remote, OPENING_MODEL);
    if (drv.open(m_resource_name) < 0) {
        upgrade_log(operation, failure);
        return false;
    }
    m_session = drv.get_session();
    m_session_open = true;
    // A timeout of zero or less leaves the driver's own timeout in place.
    if (m_waits.io_timeout_ms > 0) {
        m_remote.set_timeout(m_session, m_waits.io_timeout_ms);
    }
    return true;
}

void upgrade_engine_t::close_session(const char* operation)
{
    // Does nothing without an open session, so the callers may close more than once.
    if (!m_session_open) {
        return;
    }
    // Closes through a fresh driver set to the stored session.
    drv_if_t drv(&m_remote, OPENING_MODEL);
    drv.set_session(m_session);
    if (drv.close() < 0) {
        upgrade_log(operation, "close resource failure!");
    }
    m_session_open = false;
    m_session = 0;
}

bool upgrade_engine_t::_do_upgrade(const std::vector<std::uint8_t>& file, const upgrade_resource_t& resource)
{
    static const char* const operation = "_do_upgrade";
    m_resource_name = resource.resource;
    m_progress = 0;
    // No format carries a payload in so few bytes, and the image buffer holds no more:
    // such a file is refused before the instrument hears of it.
    if (file.size() <= upgrade_layout::PAYLOAD_AT || file.size() > upgrade_layout::IMAGE_BUFFER) {
        fail_with(operation, "This file is broken!");
        upgrade_log(operation, "Upgrade failure!");
        return false;
    }
    m_serial_number.clear();
    m_interface = 0;
    // The interface is judged by substring. A name containing both "USB" and "TCPIP" counts as
    // USB. A name with neither leaves m_interface at 0, which block_size treats as non-TCPIP.
    if (contains(m_resource_name, "USB")) {
        m_interface = INTERFACE_USB;
        m_serial_number = get_serial_number_from_usb_resource_name(m_resource_name);
        upgrade_log(operation, "serial_number: " + m_serial_number);
    } else if (contains(m_resource_name, "TCPIP")) {
        m_interface = INTERFACE_TCPIP;
    } else {
        upgrade_log(operation, "The resource_name is incorrect!");
    }

    // Leaves the session open unless opening failed or no identity answer contained "KVR".
    query_kvr_product_id();
    // The old format has no payload in its first 2048 bytes.
    if (m_is_orca_a_st && file.size() <= upgrade_layout::ORCA_A_HEADER) {
        close_session(operation);
        fail_with(operation, "This file is broken!");
        upgrade_log(operation, "Upgrade failure!");
        return false;
    }
    if (m_session_open && !m_is_bootmode) {
        // Into the boot loader only with a product the transfer can serve.
        if (product_id_valid()) {
            // Sends *UPGRADE and closes the session, so update_thread_process must open a new one
            // after the restart.
            normal_open_device_process();
        } else {
            // With the session closed, update_thread_process logs the invalid id and returns
            // false.
            close_session(operation);
        }
    }
    upgrade_log(operation, "upgrade_data_arr_size :" + std::to_string(file.size()));
    const bool ok = update_thread_process(file);
    // Closes whichever session the transfer used, and does nothing when none is open.
    close_session(operation);
    return ok;
}

void upgrade_engine_t::query_kvr_product_id()
{
    static const char* const operation = "query_kvr_product_id";
    // Starts invalid; only a parsed new-style id or a table match sets it.
    m_product_id = -1;
    // What the instrument is now; an earlier upgrade's findings do not carry over.
    m_is_bootmode = false;
    m_is_orca_a_st = false;
    m_has_orca_a_st_cpu = false;
    m_is_old_product_id = false;
    if (!open_session(operation, "open resource failure!")) {
        return;
    }
    std::string answer;
    // Boot mode comes from *IDN? containing BOOT_MAKER; the product id queries still run
    // afterwards.
    if (query("*IDN?\n", answer) && contains(answer, BOOT_MAKER)) {
        m_is_bootmode = true;
        upgrade_log(operation, "m_is_bootmode = TRUE");
    }
    int product_id = -1;
    // A new-style id ends identification here, leaving m_is_old_product_id and m_is_orca_a_st
    // false.
    if (query("system:product:id?", answer) && !answer.empty() && parse_product_id(answer, product_id)) {
        m_product_id = product_id;
        upgrade_log(operation, "new product_id:" + std::to_string(m_product_id));
        return;
    }
    upgrade_log(operation, "system:product:id? failure");
    // Its success is not checked; only whether the answer holds "KVR" decides what follows.
    query("IDN-HLVN-PRI?", answer);
    const std::size_t kvr = answer.find("KVR");
    if (kvr == std::string::npos) {
        close_session(operation);
        return;
    }
    // Everything from "KVR" on, minus one trailing newline, is the table key.
    std::string model = answer.substr(kvr);
    if (!model.empty() && model.back() == '\n') {
        model.pop_back();
    }
    const auto found = old_model_table().find(model);
    if (found != old_model_table().end()) {
        m_product_id = found->second;
        m_is_old_product_id = true;
        upgrade_log(operation, "old product_id:" + std::to_string(m_product_id));
    } else {
        // An unknown old model leaves the session open but the id at -1.
        m_product_id = -1;
        fail_with(operation, "This ADS file does not match the device!");
    }
    // Checked even when the table lookup failed.
    if (model == ORCA_A_ST_MODEL) {
        m_is_orca_a_st = true;
        upgrade_log(operation, "m_is_orca_a_st = TRUE");
    }
    // Reached only for old-style ids. The CPU flag selects 2048-byte blocks even over TCPIP.
    if (query("*CPU?", answer) && contains(answer, ORCA_A_ST_CPU)) {
        m_has_orca_a_st_cpu = true;
    }
}

void upgrade_engine_t::normal_open_device_process()
{
    static const char* const operation = "normal_open_device_process";
    // Asks the firmware to restart into the boot loader. The session is closed before waiting
    // restart_ms.
    write("*UPGRADE");
    close_session(operation);
    wait_ms(m_waits.restart_ms);
}

bool upgrade_engine_t::update_thread_process(const std::vector<std::uint8_t>& file)
{
    static const char* const operation = "update_thread_process";
    if (!product_id_valid()) {
        upgrade_log(operation, "Invalid product id!");
        return false;
    }
    // In boot mode, the session opened during identification is used as it is.
    if (!m_is_bootmode) {
        if (m_is_old_product_id && m_interface == INTERFACE_USB) {
            // Old instruments come back from the restart as another USB device.
            std::vector<std::string> names;
            m_remote.find_resource(names);
            if (m_is_orca_a_st) {
                // For m_is_orca_a_st, the device is looked for under the fixed ORCA_A_ST_SERIAL
                // instead of its own serial.
                m_serial_number = ORCA_A_ST_SERIAL;
                upgrade_log(operation, "KVROrca-A ST Version, m_serial_number become :" + m_serial_number);
            }
            // When nothing matches, m_resource_name is unchanged and the open below tries the
            // original name.
            const int found = find_resource_with_serial(names, m_serial_number);
            if (found >= 0) {
                m_resource_name = names[static_cast<std::size_t>(found)];
                upgrade_log(operation, "Old upgrade enter bootloader,find resource success!");
            }
        }
        if (!open_session(operation, "Enter bootloader,open resource failure!")) {
            return false;
        }
    }
    const bool ok = transfer(file);
    if (ok) {
        // On success, *GOTOMAIN takes the instrument out of the boot loader.
        goto_main();
        upgrade_log(operation, "Upgrade success!");
        report("Upgrade success!");
    } else {
        upgrade_log(operation, "Upgrade failure!");
    }
    return ok;
}

bool upgrade_engine_t::transfer(const std::vector<std::uint8_t>& file)
{
    static const char* const operation = "update_thread_process";
    std::string answer;
    // Enter packet with index and checksum 0, using the old tag for m_is_orca_a_st.
    write(make_packet(m_is_orca_a_st, ENTER_COMMAND, 0, 0));
    wait_ms(m_waits.packet_ms);
    // Only a failed read aborts; the content of the answer is not checked.
    if (m_remote.read(m_session, answer) < 0) {
        upgrade_log(operation, "Failed to GetUpdateMode!");
        // The instrument may be in its boot loader already; it goes back to its firmware.
        goto_main();
        return false;
    }
    wait_ms(m_waits.packet_ms);
    // The m_is_orca_a_st file is sent raw after its header, with no decoding.
    if (m_is_orca_a_st) {
        upgrade_log(operation, "KVROrca-A ST, Execute old_upgrade_process!");
        return old_upgrade_process(file);
    }

    std::vector<std::uint8_t> image(upgrade_layout::IMAGE_BUFFER);
    upgrade_decode_status_t status = upgrade_decode_status_t::ok;
    // Decodes into a buffer of IMAGE_BUFFER bytes, keyed by the low byte of the product id; id 600
    // passes 600 & 0xFF = 88.
    const int length
        = decode_upgrade_file(file, image.data(), image.size(), static_cast<std::int8_t>(m_product_id & 0xFF), &status);
    // A mismatch returns the instrument to its firmware before reporting, and other errors report
    // first. cipher_failed does neither here, so upgrade_t::upgrade adds "Upgrade failure!" if no
    // text was reported yet.
    if (length <= 0) {
        if (status == upgrade_decode_status_t::mismatch) {
            goto_main();
            fail_with("decode_upgrade_file", upgrade_decode_message(status));
        } else if (status != upgrade_decode_status_t::cipher_failed) {
            fail_with("decode_upgrade_file", upgrade_decode_message(status));
            goto_main();
        }
        return false;
    }
    const std::size_t block = block_size(m_interface, m_has_orca_a_st_cpu);
    const auto payload_length = static_cast<std::size_t>(length);
    // Rounds up to a whole block: a 5000-byte payload gives 5120 over TCPIP and 6144 over USB.
    const std::size_t padded = (payload_length + block - 1) / block * block;
    char announce[32];
    // Announces the padded length, such as "FILE:LEN 5120", not the payload length.
    std::snprintf(announce, sizeof announce, "FILE:LEN %zu", padded);
    write(announce);
    // The payload starts PAYLOAD_AT bytes into the decoded image; new_upgrade fills the padding
    // with 0xFF.
    return new_upgrade(
        image.data() + upgrade_layout::PAYLOAD_AT, payload_length, padded, m_interface, false, m_has_orca_a_st_cpu);
}

bool upgrade_engine_t::old_upgrade_process(const std::vector<std::uint8_t>& file)
{
    // The header is checked before any data goes out; on refusal the instrument goes back to its
    // firmware.
    if (!upgrade_orca_a_header_ok(file)) {
        report("This file does not match the device!");
        goto_main();
        return false;
    }
    const std::size_t length = file.size() - upgrade_layout::ORCA_A_HEADER;
    // Length equals the data length, so no block is wholly padding. The last block may still be
    // partly filled with 0xFF.
    return new_upgrade(file.data() + upgrade_layout::ORCA_A_HEADER, length, length, INTERFACE_USB, true, false);
}

bool upgrade_engine_t::new_upgrade(
    const std::uint8_t* data, std::size_t data_length, std::size_t length, int interface, bool old_tag, bool cpu_flag)
{
    static const char* const operation = "new_upgrade";
    const std::size_t block = block_size(interface, cpu_flag);
    std::string chunk;
    std::string answer;
    std::uint32_t index = 0;
    for (std::size_t offset = 0; offset < length; offset += block, ++index) {
        // Each chunk is a whole block; bytes past the data stay 0xFF, and a block wholly past the
        // data is all 0xFF.
        chunk.assign(block, static_cast<char>(0xFF));
        if (offset < data_length) {
            const std::size_t count = std::min(block, data_length - offset);
            std::copy_n(data + offset, count, chunk.begin());
        }
        // These members keep the index and checksum of the last block attempted after the loop
        // ends.
        m_last_index = index;
        m_last_checksum = upgrade_block_checksum(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size());
        const std::string data_packet = make_packet(old_tag, DATA_COMMAND, index, m_last_checksum, chunk);
        const std::string status_packet = make_packet(old_tag, STATUS_COMMAND, m_last_index, m_last_checksum);
        bool accepted = false;
        // Each attempt sends the data, waits packet_ms and asks for status. A reply byte at
        // PACKET_HEADER equal to 1 accepts the block, while a failed read aborts at once without
        // retrying.
        for (int attempt = 1; attempt <= MAX_SENDS && !accepted; ++attempt) {
            write(data_packet);
            wait_ms(m_waits.packet_ms);
            write(status_packet);
            answer.clear();
            if (m_remote.read(m_session, answer) < 0) {
                goto_main();
                report("Failed to get update status!");
                return false;
            }
            wait_ms(m_waits.status_ms);
            // A good block is taken whichever send brought it, the third one included.
            accepted = answer.size() > PACKET_HEADER && answer[PACKET_HEADER] == 1;
        }
        if (!accepted) {
            fail_with(operation, "FileNum:" + std::to_string(index) + " Send 3 times");
            goto_main();
            return false;
        }
        // A last short block must not take the progress past 100.
        const std::size_t sent = std::min(offset + block, length);
        // Percentage of length sent. With length 5120 and 1024-byte blocks, the first block
        // reports 20. The 64-bit product keeps a large length from overflowing.
        m_progress = static_cast<int>(static_cast<unsigned long long>(sent) * 100 / length);
        upgrade_log(operation, "upgrade process :" + std::to_string(m_progress));
        // The empty text sends the new percentage without a message and leaves upgrade_t's
        // reported-text flag as it was.
        report("");
    }
    return true;
}
