#pragma once
// Firmware and configuration files: which upgrader a file name goes to, and
// the encrypted firmware image ("ADS" file) with its checks and unpacking.
//
// An ADS file, offsets from its start:
//   0        112 bytes   header, triple DES
//   112      10240 bytes first body block, triple DES
//   10352    180087      plain
//   190439   5120        second body block, triple DES
//   195559   ...         plain
// A file simply ends somewhere in this layout. Decrypted header: bytes 0-3
// the file checksum (little-endian), byte 12 the product identifier's low 8
// bits. Unpacked, the body is descrambled and the payload starts at 164.
//
// The old format of the Orca-A units: a plain 2048-byte header naming
// "KVROrca-A", the payload as it is after it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace upgrade_layout {
constexpr std::size_t HEADER = 112;
constexpr std::size_t FIRST_BLOCK_AT = 112;
constexpr std::size_t FIRST_BLOCK_SIZE = 10240;
constexpr std::size_t SECOND_BLOCK_AT = 190439;
constexpr std::size_t SECOND_BLOCK_SIZE = 5120;
constexpr std::size_t CHECKSUM_AT = 0;
constexpr std::size_t PRODUCT_AT = 12;
constexpr std::size_t PAYLOAD_AT = 164;
// Bigger files cannot be unpacked into the image buffer.
constexpr std::size_t IMAGE_BUFFER = 20 * 1024 * 1024 + 112;

constexpr std::size_t ORCA_A_HEADER = 2048;
constexpr const char* ORCA_A_MARK = "KVROrca-A";
} // namespace upgrade_layout

enum class upgrade_file_kind_t {
    none, // no extension, or one the program does not take
    firmware, // ".ads", ".ADS", ".ugf"
    configuration, // ".cfg", ".CFG"
};

// By the text from the last "." of the path on, compared case-sensitively.
upgrade_file_kind_t upgrade_file_kind(const std::string& path);

// Two's complement of the 32-bit wrap-around sum of the bytes; 0 for none.
std::uint32_t upgrade_block_checksum(const std::uint8_t* data, std::size_t size);

// In place on size bytes: the halves exchanged (for more than 3 bytes each
// reversed first, an odd middle byte staying), then the second half and the
// bytes at 1, 3, 6, 10, ... inverted.
void upgrade_scramble(std::uint8_t* data, std::size_t size);

enum class upgrade_decode_status_t {
    ok,
    too_short, // no payload: 164 bytes or fewer
    too_long, // does not fit the destination
    cipher_failed,
    broken, // checksum
    mismatch, // made for another product
};

// "This file is broken!", "This file does not match the device!", or empty.
const char* upgrade_decode_message(upgrade_decode_status_t status);

// Unpacks the file into dest (dest_size bytes) and returns the payload
// length, 0 on failure with the reason in status (when given). product_id
// -1 skips the product test; otherwise its low 8 bits must equal header
// byte 12. Only whole cipher blocks inside the file are decrypted; nothing
// outside the file or dest is read or written.
int decode_upgrade_file(const std::vector<std::uint8_t>& file, std::uint8_t* dest, std::size_t dest_size,
    int product_id, upgrade_decode_status_t* status = nullptr);

// True when the first min(size, 2048) bytes name "KVROrca-A".
bool upgrade_orca_a_header_ok(const std::vector<std::uint8_t>& file);
