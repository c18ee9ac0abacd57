/*
 * Builds firmware files in the two layouts given by upgrade_layout. fwpack_ads fills a header and
 * payload, applies fwpack_unscramble to everything after the header, encrypts two fixed regions,
 * writes a checksum and encrypts the header last. fwpack_orca_a only prepends a marked header.
 */
#include "kvr_fwpack.h"

#include <algorithm>
#include <cstring>

#include "upgrade/upgrade_file.h"

namespace {

using namespace upgrade_layout;

// What we write into the header bytes the instruments do not read.
constexpr char PACKER_MARK[] = "Corvane kvr_fwpack";
constexpr std::size_t MARK_AT = 16;

// Encrypts in place the part of [at, at+size) that lies within the file, cut down to whole cipher
// blocks. With blocks of B bytes and 2B+3 bytes in range, 2B are encrypted and the last 3 stay
// plain; a region starting at or past the end is skipped.
void encrypt_region(std::vector<std::uint8_t>& file, std::size_t at, std::size_t size, const fwpack_key_t& key)
{
    if (file.size() <= at) {
        return;
    }
    std::size_t length = std::min(size, file.size() - at);
    length -= length % UPGRADE_CIPHER_BLOCK;
    if (length > 0) {
        upgrade_des_encrypt(
            file.data() + at, file.data() + at, static_cast<int>(length), key.data(), static_cast<int>(key.size()));
    }
}

} // namespace

// Inverts the bytes at indices 1, 3, 6, 10 and so on, then inverts the second half, swaps the
// halves and reverses each. For d0 d1 d2 d3 the result is d3, ~d2, ~d1, d0; three bytes give ~d2,
// ~d1, d0; a single byte is unchanged.
void fwpack_unscramble(std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return;
    }
    const std::size_t half = size / 2;
    const std::size_t rest = size - half;
    if (size > 1) {
        for (std::size_t at = 1, step = 2; at < size; at += step, ++step) {
            data[at] = static_cast<std::uint8_t>(~data[at]);
        }
        for (std::size_t i = rest; i < size; ++i) {
            data[i] = static_cast<std::uint8_t>(~data[i]);
        }
    }
    std::vector<std::uint8_t> work(size);
    std::copy(data, data + half, work.begin() + static_cast<std::ptrdiff_t>(rest));
    std::copy(data + rest, data + size, work.begin());
    if (size % 2 != 0) {
        work[half] = data[half];
    }
    if (size > 3) {
        std::reverse(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(half));
        std::reverse(work.begin() + static_cast<std::ptrdiff_t>(rest), work.end());
    }
    std::copy(work.begin(), work.end(), data);
}

std::vector<std::uint8_t> fwpack_ads(const std::vector<std::uint8_t>& payload, int product_id)
{
    return fwpack_ads(payload, product_id, upgrade_key());
}

std::vector<std::uint8_t> fwpack_ads(const std::vector<std::uint8_t>& payload, int product_id, const fwpack_key_t& key)
{
    std::vector<std::uint8_t> file(PAYLOAD_AT, 0);
    file.insert(file.end(), payload.begin(), payload.end());
    file[PRODUCT_AT] = static_cast<std::uint8_t>(product_id & 0xFF);
    std::memcpy(file.data() + MARK_AT, PACKER_MARK, sizeof PACKER_MARK);

    fwpack_unscramble(file.data() + HEADER, file.size() - HEADER);
    encrypt_region(file, FIRST_BLOCK_AT, FIRST_BLOCK_SIZE, key);
    encrypt_region(file, SECOND_BLOCK_AT, SECOND_BLOCK_SIZE, key);

    // The checksum is minus the 32-bit byte sum from offset 4 on, so sum plus checksum is 0 modulo
    // 2^32. A sum of 0x10 gives 0xFFFFFFF0, stored least significant byte first. It covers the
    // encrypted regions and the header as it stands before the header's own encryption.
    std::uint32_t sum = 0;
    for (std::size_t i = 4; i < file.size(); ++i) {
        sum += file[i];
    }
    const std::uint32_t checksum = 0U - sum;
    for (std::size_t i = 0; i < 4; ++i) {
        file[CHECKSUM_AT + i] = static_cast<std::uint8_t>(checksum >> (8 * i));
    }
    upgrade_des_encrypt(file.data(), file.data(), static_cast<int>(HEADER), key.data(), static_cast<int>(key.size()));
    return file;
}

std::vector<std::uint8_t> fwpack_orca_a(const std::vector<std::uint8_t>& payload)
{
    std::vector<std::uint8_t> file(ORCA_A_HEADER, 0);
    std::memcpy(file.data(), ORCA_A_MARK, std::strlen(ORCA_A_MARK));
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
}
