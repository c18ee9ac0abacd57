#pragma once
// The boot loader of the Lynx and Orca models: what an instrument runs after
// "*UPGRADE" until "*GOTOMAIN". It takes text commands and binary packets.
//
// A packet is a 24-byte header (all integers 32-bit little-endian): tag
// "UPGRADE1" (or "USBTMC01" from the old Orca-A units), data length, command
// (0x00100002 enter upgrade mode, 0x00100010 data block, 0x00100001 status
// query), block index, block checksum (two's complement of the byte sum of
// the data); then the data. The enter packet and the status query are
// answered with a header of the same tag and one status byte at offset 24:
// 1 when the block the query names (index and checksum) arrived whole, 0 else.
//
// Text: *IDN? (maker "VUR Or Ovo"), SYSTEM:PRODUCT:ID? in any case,
// IDN-HLVN-PRI?, *CPU?, FILE:LEN <n> (the padded image length to come),
// *GOTOMAIN (restart into the main firmware).
// Shared: no; the device serialises every call.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "instrument.h"

namespace kvr_sim {

class bootloader_instrument_t final : public instrument_t {
public:
    static constexpr const char* maker = "VUR Or Ovo";
    static constexpr const char* version = "2.00.01.0";
    static constexpr std::size_t header_size = 24;
    static constexpr std::uint32_t enter_command = 0x00100002;
    static constexpr std::uint32_t data_command = 0x00100010;
    static constexpr std::uint32_t status_command = 0x00100001;
    // Beyond any firmware of the family; blocks past it are refused.
    static constexpr std::size_t max_image = 32 * 1024 * 1024;

    struct image_info_t {
        long announced = -1; // FILE:LEN, -1 when none came
        std::size_t length = 0; // up to the end of the furthest block kept
        std::size_t blocks = 0; // data blocks kept (a resent block counts once per acceptance)
        std::uint64_t fnv1a = 0; // FNV-1a 64 of the image bytes
    };

    bootloader_instrument_t() = default;

    // The instrument restarts into the boot loader: out of upgrade mode; the image stays.
    void start(boot_identity_t identity);
    // What it knows of the instrument changed (its product identifier, say).
    void set_boot_identity(boot_identity_t identity) { m_identity = std::move(identity); }

    void handle_message(std::string_view message, message_context_t& context) override;
    void set_identity(std::string identity) override { m_identity_override = std::move(identity); }
    bool set_reply(const std::string& query, const std::string& answer, std::string& error) override;
    void advance_clock(std::chrono::milliseconds) override { }

    // The next times status queries of block index answer 0 and the block is not kept.
    void refuse(std::uint32_t index, int times) { m_refusals[index] = times; }
    // When the data packet of block index arrives, every connection goes down (once).
    void drop_at(std::uint32_t index) { m_drop_at = static_cast<long>(index); }
    image_info_t image_info() const;
    const std::vector<std::uint8_t>& image() const { return m_image; }

private:
    struct block_t {
        bool valid = false;
        std::uint32_t index = 0;
        std::uint32_t checksum = 0;
        bool good = false;
    };

    void handle_packet(std::string_view message, message_context_t& context);
    void handle_text(std::string_view command, message_context_t& context);
    void data_block(std::string_view tag, std::uint32_t index, std::uint32_t checksum, std::string_view data,
        bool length_ok, message_context_t& context);
    static std::string status_packet(
        std::string_view tag, std::uint32_t command, std::uint32_t index, std::uint32_t checksum, bool ok);

    boot_identity_t m_identity;
    std::string m_identity_override;
    std::map<std::string, std::string> m_replies; // upper-case query -> answer
    bool m_upgrading = false;
    long m_announced = -1;
    std::vector<std::uint8_t> m_image;
    std::size_t m_blocks = 0;
    block_t m_last;
    std::map<std::uint32_t, int> m_refusals;
    long m_drop_at = -1;
};

} // namespace kvr_sim
