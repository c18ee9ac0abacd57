/*
 * Sorts upgrade files by extension and unpacks the encrypted firmware image. decode_upgrade_file
 * copies the file into dest and into a working copy, decrypts the header, checks the checksum and
 * the product byte, then decrypts the two cipher regions and descrambles the body. decrypt_region
 * reads ciphertext from the working copy and writes plaintext into dest, cut to whole blocks
 * inside the file.
 */
#include "upgrade/upgrade_file.h"

#include <algorithm>
#include <cstring>

#include "upgrade/upgrade_cipher.h"

namespace {

using namespace upgrade_layout;

const char* const FIRMWARE_EXTENSIONS[] = {".ads", ".ADS", ".ugf"};
const char* const CONFIGURATION_EXTENSIONS[] = {".cfg", ".CFG"};

std::uint32_t byte_sum(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < size; ++i) {
        sum += data[i];
    }
    return sum;
}

std::uint32_t get_u32le(const std::uint8_t* data)
{
    return static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8
        | static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
}

// The whole cipher blocks of the region [at, at + size) that lie inside a
// file of file_size bytes; a shorter tail stays as read.
std::size_t whole_blocks_inside(std::size_t at, std::size_t size, std::size_t file_size)
{
    // A region that starts at or past the file's end has nothing to decrypt, and returning here
    // keeps file_size - at from wrapping.
    if (file_size <= at) {
        return 0;
    }
    const std::size_t inside = std::min(size, file_size - at);
    // The first block starts at 112 and is 10240 bytes long, so in a 5000-byte file 4888 bytes lie
    // inside, rounded down to a multiple of UPGRADE_CIPHER_BLOCK.
    return inside - inside % UPGRADE_CIPHER_BLOCK;
}

bool decrypt_region(
    const std::uint8_t* work, std::uint8_t* dest, std::size_t at, std::size_t size, std::size_t file_size)
{
    const std::size_t length = whole_blocks_inside(at, size, file_size);
    if (length == 0) {
        return true;
    }
    const auto& key = upgrade_key();
    // Reads the untouched ciphertext in work and writes the plaintext at the same offset in dest.
    return upgrade_des_decrypt(
        work + at, dest + at, static_cast<int>(length), key.data(), static_cast<int>(key.size()));
}

int fail(upgrade_decode_status_t* status, upgrade_decode_status_t why)
{
    if (status != nullptr) {
        *status = why;
    }
    return 0;
}

} // namespace

upgrade_file_kind_t upgrade_file_kind(const std::string& path)
{
    // The last dot may lie in a directory name: "dir.ads/file" gives ".ads/file", which matches no
    // list.
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) {
        return upgrade_file_kind_t::none;
    }
    const std::string extension = path.substr(dot);
    for (const char* candidate : FIRMWARE_EXTENSIONS) {
        if (extension == candidate) {
            return upgrade_file_kind_t::firmware;
        }
    }
    for (const char* candidate : CONFIGURATION_EXTENSIONS) {
        if (extension == candidate) {
            return upgrade_file_kind_t::configuration;
        }
    }
    return upgrade_file_kind_t::none;
}

std::uint32_t upgrade_block_checksum(const std::uint8_t* data, std::size_t size)
{
    // The negated sum makes checksum plus byte sum wrap to 0: the bytes 1 and 2 give 0xFFFFFFFD.
    return 0U - byte_sum(data, size);
}

void upgrade_scramble(std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return;
    }
    const std::size_t half = size / 2;
    const std::size_t rest = size - half;
    std::vector<std::uint8_t> work(data, data + size);
    if (size > 3) {
        std::reverse(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(half));
        std::reverse(work.begin() + static_cast<std::ptrdiff_t>(rest), work.end());
    }
    // Traced through these steps, the reversals and the exchange reverse the whole buffer for any
    // size: abcde becomes edcba and abcd becomes dcba.
    std::copy(work.begin() + static_cast<std::ptrdiff_t>(rest), work.end(), data);
    std::copy(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(half), data + rest);
    if (size % 2 != 0) {
        data[half] = work[half];
    }
    if (size > 1) {
        for (std::size_t i = rest; i < size; ++i) {
            data[i] = static_cast<std::uint8_t>(~data[i]);
        }
        // The steps grow by one, giving bytes 1, 3, 6, 10, and a second-half byte hit here is
        // inverted back: size 5 ends with bytes 1 and 4 inverted.
        for (std::size_t at = 1, step = 2; at < size; at += step, ++step) {
            data[at] = static_cast<std::uint8_t>(~data[at]);
        }
    }
}

const char* upgrade_decode_message(upgrade_decode_status_t status)
{
    // ok and cipher_failed both give the empty string, so only the status tells a cipher failure
    // apart from success.
    switch (status) {
    case upgrade_decode_status_t::too_short:
    case upgrade_decode_status_t::too_long:
    case upgrade_decode_status_t::broken:
        return "This file is broken!";
    case upgrade_decode_status_t::mismatch:
        return "This file does not match the device!";
    case upgrade_decode_status_t::ok:
    case upgrade_decode_status_t::cipher_failed:
        break;
    }
    return "";
}

int decode_upgrade_file(const std::vector<std::uint8_t>& file, std::uint8_t* dest, std::size_t dest_size,
    int product_id, upgrade_decode_status_t* status)
{
    const std::size_t size = file.size();
    // Exactly 164 bytes fails too, because its payload length of 0 is the failure return.
    if (size <= PAYLOAD_AT) {
        return fail(status, upgrade_decode_status_t::too_short);
    }
    // dest must hold the whole file, since the file is copied in before any check.
    if (dest == nullptr || size > dest_size || size > IMAGE_BUFFER) {
        return fail(status, upgrade_decode_status_t::too_long);
    }
    std::copy(file.begin(), file.end(), dest);
    std::vector<std::uint8_t> work(file);

    const auto& key = upgrade_key();
    if (!upgrade_des_decrypt(work.data(), dest, static_cast<int>(HEADER), key.data(), static_cast<int>(key.size()))) {
        return fail(status, upgrade_decode_status_t::cipher_failed);
    }
    // Writing the plain header back into work lets the checksum read header bytes 4 to 111 as
    // plaintext.
    std::copy_n(dest, HEADER, work.begin());

    // The body is summed as it lies in the file, still encrypted.
    const std::uint32_t sum = byte_sum(work.data() + 4, size - 4);
    if (get_u32le(dest + CHECKSUM_AT) + sum != 0) {
        return fail(status, upgrade_decode_status_t::broken);
    }
    // Only the low 8 bits are compared: product 0x1234 matches the header byte 0x34.
    if (product_id != -1 && dest[PRODUCT_AT] != static_cast<std::uint8_t>(product_id & 0xFF)) {
        return fail(status, upgrade_decode_status_t::mismatch);
    }
    // A short file may end inside or before either region, and then only the whole blocks inside
    // it are decrypted.
    if (!decrypt_region(work.data(), dest, FIRST_BLOCK_AT, FIRST_BLOCK_SIZE, size)
        || !decrypt_region(work.data(), dest, SECOND_BLOCK_AT, SECOND_BLOCK_SIZE, size)) {
        return fail(status, upgrade_decode_status_t::cipher_failed);
    }
    upgrade_scramble(dest + HEADER, size - HEADER);
    if (status != nullptr) {
        *status = upgrade_decode_status_t::ok;
    }
    return static_cast<int>(size - PAYLOAD_AT);
}

bool upgrade_orca_a_header_ok(const std::vector<std::uint8_t>& file)
{
    const std::size_t length = std::min(file.size(), ORCA_A_HEADER);
    const std::size_t mark = std::strlen(ORCA_A_MARK);
    const auto end = file.begin() + static_cast<std::ptrdiff_t>(length);
    return std::search(file.begin(), end, ORCA_A_MARK, ORCA_A_MARK + mark) != end;
}
