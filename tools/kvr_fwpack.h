#pragma once
// Builds firmware files from a payload: the encrypted ADS format (the
// reverse of the program's unpacking: descramble, encrypt, checksum) and the
// old plain format of the Orca-A units. Any payload size is taken, none
// included, so tests can also build files the program must refuse.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "upgrade/upgrade_cipher.h"

using fwpack_key_t = std::array<std::uint8_t, UPGRADE_KEY_SIZE>;

// An ADS file for the product (its low 8 bits go into the header) whose
// unpacked payload is payload. The key defaults to the one the program is built with.
std::vector<std::uint8_t> fwpack_ads(const std::vector<std::uint8_t>& payload, int product_id);
std::vector<std::uint8_t> fwpack_ads(const std::vector<std::uint8_t>& payload, int product_id, const fwpack_key_t& key);

// The 2048-byte header naming "KVROrca-A", then the payload.
std::vector<std::uint8_t> fwpack_orca_a(const std::vector<std::uint8_t>& payload);

// Undoes upgrade_scramble on size bytes.
void fwpack_unscramble(std::uint8_t* data, std::size_t size);
