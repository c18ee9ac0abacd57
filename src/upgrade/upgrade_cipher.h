#pragma once
// The block cipher of the firmware files: DES in electronic-codebook mode,
// two-key triple DES for keys longer than 8 bytes, single DES otherwise.

#include <array>
#include <cstddef>
#include <cstdint>

constexpr std::size_t UPGRADE_KEY_SIZE = 16;
constexpr std::size_t UPGRADE_CIPHER_BLOCK = 8;

// The key the program decodes firmware files with, fixed when it is built.
const std::array<std::uint8_t, UPGRADE_KEY_SIZE>& upgrade_key();

// Processes ceil(length / 8) blocks from src into dst (they may be the same
// buffer; both must hold the length rounded up to a whole block). A key of
// more than 8 bytes is key 1 (bytes 0-7) and key 2 (bytes 8-15; missing bytes
// count as 0); a key of 8 bytes or fewer is key 1 alone, filled up with 0.
// False, touching nothing, when a buffer or the key is missing or the length
// is from -7 to 0; a length below -7 is no block at all and succeeds.
bool upgrade_des_decrypt(
    const std::uint8_t* src, std::uint8_t* dst, int length, const std::uint8_t* key, int key_length);
bool upgrade_des_encrypt(
    const std::uint8_t* src, std::uint8_t* dst, int length, const std::uint8_t* key, int key_length);
