// The firmware file formats: extensions, checksum, the scramble transform,
// unpacking of packed files of every layout length, and refusals of broken,
// foreign, truncated and oversized files without a byte read outside them.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "kvr_fwpack.h"
#include "upgrade/upgrade_cipher.h"
#include "upgrade/upgrade_file.h"

namespace {

namespace layout = upgrade_layout;
using bytes_t = std::vector<std::uint8_t>;

// Seeds std::mt19937 with seed and keeps the low 8 bits of each draw, so a given size and seed
// always give the same bytes and a failing case can be rerun exactly.
bytes_t random_bytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    bytes_t bytes(size);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

// Decodes into a buffer of exactly the file's size, so a write past it is caught.
struct decoded_t {
    // What decode_upgrade_file returns: the tests expect 0 on every refusal and the payload length
    // on success.
    int length = 0;
    // Starts as ok, so a refusal shows in the status only if the decoder writes one.
    upgrade_decode_status_t status = upgrade_decode_status_t::ok;
    // Sized to the whole file, header included, so the payload begins at layout::PAYLOAD_AT inside
    // it.
    bytes_t image;
};

// The destination capacity passed is the image's own size, equal to the file size; the status is
// written through the pointer into out.status.
decoded_t decode(const bytes_t& file, int product_id)
{
    decoded_t out;
    out.image.resize(file.size());
    out.length = decode_upgrade_file(file, out.image.data(), out.image.size(), product_id, &out.status);
    return out;
}

// Drops the first layout::PAYLOAD_AT bytes; only meaningful after a successful decode, whose image
// is at least that long.
bytes_t payload_of(const decoded_t& decoded)
{
    return bytes_t(decoded.image.begin() + layout::PAYLOAD_AT, decoded.image.end());
}

// The rows fix the rules: an all-lowercase or all-uppercase ".ads" or ".cfg" counts and mixed case
// does not, ".ugf" counts only in lowercase, only the last path component matters, a trailing
// space defeats the match, and a bare ".ads" is still firmware.
TEST(upgrade_file, kind_by_extension)
{
    const std::pair<const char*, upgrade_file_kind_t> rows[] = {
        {"fw.ads", upgrade_file_kind_t::firmware},
        {"FW.ADS", upgrade_file_kind_t::firmware},
        {"dir/fw.ugf", upgrade_file_kind_t::firmware},
        {"a.b.ads", upgrade_file_kind_t::firmware},
        {"fw.Ads", upgrade_file_kind_t::none},
        {"fw.ads ", upgrade_file_kind_t::none},
        {"fw.UGF", upgrade_file_kind_t::none},
        {"set.cfg", upgrade_file_kind_t::configuration},
        {"SET.CFG", upgrade_file_kind_t::configuration},
        {"set.Cfg", upgrade_file_kind_t::none},
        {"firmware", upgrade_file_kind_t::none},
        {"dir.ads/firmware", upgrade_file_kind_t::none},
        {"", upgrade_file_kind_t::none},
        {".ads", upgrade_file_kind_t::firmware},
    };
    for (const auto& [path, kind] : rows) {
        EXPECT_EQ(upgrade_file_kind(path), kind) << '"' << path << '"';
    }
}

// Worked example: 1 + 2 + 3 = 6, and 0 - 6 wraps to 0xFFFFFFFA; 1024 bytes of 0xFF sum to 261120,
// negated modulo 2^32; an empty or all-zero block gives 0.
TEST(upgrade_file, block_checksum_is_the_negated_byte_sum)
{
    EXPECT_EQ(upgrade_block_checksum(nullptr, 0), 0U);
    const bytes_t small = {1, 2, 3};
    EXPECT_EQ(upgrade_block_checksum(small.data(), small.size()), 0xFFFFFFFAU);
    const bytes_t ones(1024, 0xFF);
    EXPECT_EQ(upgrade_block_checksum(ones.data(), ones.size()), 0U - 1024U * 255U);
    const bytes_t zeros(7, 0);
    EXPECT_EQ(upgrade_block_checksum(zeros.data(), zeros.size()), 0U);
}

TEST(upgrade_file, scramble_of_a_few_bytes)
{
    const std::uint8_t a = 0x11, b = 0x22, c = 0x33, d = 0x44, e = 0x55;
    auto inv = [](std::uint8_t x) { return static_cast<std::uint8_t>(~x); };
    // The expected rows reverse the bytes and invert some of them, with the inverted positions
    // depending on the length, so each length from 0 to 5 is spelled out; zero or one byte come
    // back unchanged.
    const std::vector<std::pair<bytes_t, bytes_t>> rows = {
        {{}, {}},
        {{a}, {a}},
        {{a, b}, {b, a}}, // byte 1 is inverted twice
        {{a, b, c}, {c, inv(b), inv(a)}},
        {{a, b, c, d}, {d, inv(c), inv(b), a}},
        {{a, b, c, d, e}, {e, inv(d), c, b, inv(a)}},
    };
    for (const auto& [in, expected] : rows) {
        bytes_t data = in;
        upgrade_scramble(data.data(), data.size());
        EXPECT_EQ(data, expected) << in.size() << " bytes";
    }
}

TEST(upgrade_file, unscramble_undoes_scramble)
{
    // Each size seeds its own random bytes, so every case is reproducible on its own.
    for (std::size_t size : {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 15, 16, 17, 64, 65, 1000, 10240, 195447}) {
        const bytes_t original = random_bytes(size, static_cast<unsigned>(size));
        bytes_t data = original;
        upgrade_scramble(data.data(), data.size());
        // With zero or one byte the scramble is the identity, as the rows above show, so a change
        // is demanded only from two bytes on.
        if (size > 1) {
            EXPECT_NE(data, original) << size;
        }
        // The inverse comes from the packer side, so this checks the packer's unscramble against
        // the decoder's scramble.
        fwpack_unscramble(data.data(), data.size());
        EXPECT_EQ(data, original) << size;
    }
}

// Every place where the layout changes, from the shortest file with a payload on.
TEST(upgrade_file, packed_files_of_every_layout_length_round_trip)
{
    // The lengths sit on either side of 10352, 190439 and 195559, where the encrypted regions that
    // unpack_by_hand decrypts end or begin; 165 is the shortest, with a single payload byte.
    const std::size_t lengths[] = {165, 166, 172, 176, 10351, 10352, 10353, 10360, 180000, 190438, 190439, 190440,
        190446, 190447, 190448, 195551, 195558, 195559, 195560, 200000};
    for (std::size_t length : lengths) {
        SCOPED_TRACE(length);
        // The payload fills everything after layout::PAYLOAD_AT, so the packed file comes out at
        // exactly length bytes, as the next assertion checks.
        const bytes_t payload = random_bytes(length - layout::PAYLOAD_AT, static_cast<unsigned>(length));
        const bytes_t file = fwpack_ads(payload, 203);
        ASSERT_EQ(file.size(), length);
        const decoded_t decoded = decode(file, 203);
        EXPECT_EQ(decoded.status, upgrade_decode_status_t::ok);
        ASSERT_EQ(decoded.length, static_cast<int>(length - layout::PAYLOAD_AT));
        EXPECT_EQ(payload_of(decoded), payload);
        // The product id the file was packed for stays in the decoded header at
        // layout::PRODUCT_AT.
        EXPECT_EQ(decoded.image[layout::PRODUCT_AT], 203);
    }
}

// The unpacking done by hand: decrypt exactly the named regions, leave the
// rest as read, descramble the body.
bytes_t unpack_by_hand(const bytes_t& file, bool second_block)
{
    // The image starts as a copy of the file, so every byte outside the decrypted ranges stays as
    // read.
    bytes_t image = file;
    const auto& key = upgrade_key();
    // Bytes 0 to 111 and 112 to 10351 are decrypted as two separate runs with the 16-byte key;
    // reading from file and writing into image leaves the source intact.
    EXPECT_TRUE(upgrade_des_decrypt(file.data(), image.data(), 112, key.data(), 16));
    EXPECT_TRUE(upgrade_des_decrypt(file.data() + 112, image.data() + 112, 10240, key.data(), 16));
    // Bytes 190439 to 195558 are decrypted only when the file reaches past them.
    if (second_block) {
        EXPECT_TRUE(upgrade_des_decrypt(file.data() + 190439, image.data() + 190439, 5120, key.data(), 16));
    }
    // The whole body from offset 112 to the end, decrypted and plain parts alike, goes through
    // upgrade_scramble, and the decoder's image must equal the result byte for byte.
    upgrade_scramble(image.data() + 112, image.size() - 112);
    return image;
}

TEST(upgrade_file, layout_without_and_with_the_second_encrypted_block)
{
    // 180000 bytes end before offset 190439, so that file has no second block; 200000 bytes cover
    // 190439 to 195558 and so include one.
    for (const auto& [length, second_block] : {std::pair<std::size_t, bool>{180000, false}, {200000, true}}) {
        SCOPED_TRACE(length);
        const bytes_t file = fwpack_ads(random_bytes(length - 164, 3), 61);
        const decoded_t decoded = decode(file, 61);
        ASSERT_EQ(decoded.length, static_cast<int>(length - 164));
        EXPECT_EQ(decoded.image, unpack_by_hand(file, second_block));
    }
}

TEST(upgrade_file, one_changed_byte_after_offset_3_breaks_the_file)
{
    // Every byte from offset 4 on is raised by one in turn; bytes 0 to 3 are not touched here.
    const bytes_t small = fwpack_ads(random_bytes(400, 11), 100);
    for (std::size_t at = 4; at < small.size(); ++at) {
        bytes_t file = small;
        file[at] = static_cast<std::uint8_t>(file[at] + 1);
        const decoded_t decoded = decode(file, 100);
        // ASSERT ends the test at the first offset that still decodes, so one accepted change is
        // reported once instead of at every later offset.
        ASSERT_EQ(decoded.length, 0) << "byte " << at;
        ASSERT_EQ(decoded.status, upgrade_decode_status_t::broken) << "byte " << at;
    }
    const bytes_t large = fwpack_ads(random_bytes(200000 - 164, 12), 100);
    // The large file is probed at the edges of each region, with the top bit flipped instead of an
    // increment.
    for (std::size_t at : {4, 12, 111, 112, 5000, 10351, 10352, 100000, 190438, 190439, 195558, 195559, 199999}) {
        bytes_t file = large;
        file[at] ^= 0x80;
        const decoded_t decoded = decode(file, 100);
        EXPECT_EQ(decoded.status, upgrade_decode_status_t::broken) << "byte " << at;
        EXPECT_EQ(decoded.length, 0);
    }
    EXPECT_STREQ(upgrade_decode_message(upgrade_decode_status_t::broken), "This file is broken!");
}

TEST(upgrade_file, product_test_uses_the_low_8_bits_unless_unknown)
{
    struct row_t {
        int packed_for;
        int device;
        upgrade_decode_status_t status;
    };
    // Only low bytes are compared: 600 is 0x258, whose low byte 0x58 is 88, so 600 and 88 match
    // either way round; int8_t(203) is -53, whose low byte is again 203; 256 has low byte 0 and
    // matches 0; a device of -1 skips the check; 61 and 64 differ.
    const row_t rows[] = {
        {203, 203, upgrade_decode_status_t::ok},
        {203, 204, upgrade_decode_status_t::mismatch},
        {203, -1, upgrade_decode_status_t::ok},
        {600, 88, upgrade_decode_status_t::ok}, // 600 travels as its low byte
        {88, 600, upgrade_decode_status_t::ok},
        {203, static_cast<std::int8_t>(203), upgrade_decode_status_t::ok}, // as a signed byte
        {61, 64, upgrade_decode_status_t::mismatch},
        {0, 256, upgrade_decode_status_t::ok},
    };
    const bytes_t payload = random_bytes(3000, 5);
    for (const row_t& row : rows) {
        SCOPED_TRACE(std::to_string(row.packed_for) + " on " + std::to_string(row.device));
        const decoded_t decoded = decode(fwpack_ads(payload, row.packed_for), row.device);
        EXPECT_EQ(decoded.status, row.status);
        // A mismatch refuses the file outright, so the length is 0 instead of the 3000 payload
        // bytes.
        EXPECT_EQ(decoded.length, row.status == upgrade_decode_status_t::ok ? 3000 : 0);
    }
    EXPECT_STREQ(upgrade_decode_message(upgrade_decode_status_t::mismatch), "This file does not match the device!");
}

TEST(upgrade_file, another_key_breaks_the_file)
{
    fwpack_key_t other = upgrade_key();
    // In DES the lowest bit of each key byte is parity and is ignored, so flipping it could leave
    // an equivalent key; 0x02 is a bit that changes the key.
    other[15] ^= 0x02; // not a parity bit
    const decoded_t decoded = decode(fwpack_ads(random_bytes(1000, 9), 1, other), 1);
    EXPECT_EQ(decoded.status, upgrade_decode_status_t::broken);
}

TEST(upgrade_file, files_without_payload_are_refused_before_anything_is_read)
{
    // At 164 the bytes come from packing an empty payload, so even a well-formed file that has no
    // payload is too_short.
    for (std::size_t length : {0, 1, 4, 111, 112, 113, 163, 164}) {
        SCOPED_TRACE(length);
        const bytes_t file = length >= 164 ? fwpack_ads({}, 1) : random_bytes(length, 1);
        bytes_t exact(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(std::min(length, file.size())));
        // The destination is the full image buffer, so only the file's length can cause the
        // refusal.
        std::vector<std::uint8_t> dest(layout::IMAGE_BUFFER);
        upgrade_decode_status_t status = upgrade_decode_status_t::ok;
        EXPECT_EQ(decode_upgrade_file(exact, dest.data(), dest.size(), -1, &status), 0);
        EXPECT_EQ(status, upgrade_decode_status_t::too_short);
    }
}

TEST(upgrade_file, files_larger_than_the_destination_are_refused)
{
    const bytes_t file = fwpack_ads(random_bytes(5000, 2), 1);
    // One byte too small and filled with 0xAB, so the comparison below shows that the refusal
    // wrote nothing into it.
    bytes_t dest(file.size() - 1, 0xAB);
    upgrade_decode_status_t status = upgrade_decode_status_t::ok;
    EXPECT_EQ(decode_upgrade_file(file, dest.data(), dest.size(), 1, &status), 0);
    EXPECT_EQ(status, upgrade_decode_status_t::too_long);
    EXPECT_EQ(dest, bytes_t(file.size() - 1, 0xAB));
    EXPECT_EQ(decode_upgrade_file(file, nullptr, 0, 1, &status), 0);

    // One byte beyond layout::IMAGE_BUFFER is too_long even when the destination could hold it, so
    // this limit applies whatever the caller's capacity.
    const bytes_t huge(layout::IMAGE_BUFFER + 1, 0);
    bytes_t big_dest(huge.size());
    EXPECT_EQ(decode_upgrade_file(huge, big_dest.data(), big_dest.size(), -1, &status), 0);
    EXPECT_EQ(status, upgrade_decode_status_t::too_long);
}

// Truncated files end inside every region; none is read past its end, and
// each is broken unless the bytes cut off happen to add up to nothing.
TEST(upgrade_file, truncated_files_are_broken)
{
    const bytes_t whole = fwpack_ads(random_bytes(200000 - 164, 4), 7);
    // The cut points fall inside the first encrypted region, in the plain middle, around and
    // inside the second encrypted block, and in the plain tail.
    for (std::size_t length : {165, 170, 10351, 10352, 10355, 190439, 190443, 190450, 195000, 195558, 199998, 199999}) {
        const bytes_t file(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        std::uint32_t cut_sum = 0;
        // Each cut byte is at most 255, so the sum cannot wrap 32 bits and is zero only when every
        // cut byte is zero.
        for (std::size_t i = length; i < whole.size(); ++i) {
            cut_sum += whole[i];
        }
        const decoded_t decoded = decode(file, 7);
        EXPECT_EQ(decoded.status, cut_sum == 0 ? upgrade_decode_status_t::ok : upgrade_decode_status_t::broken)
            << length;
    }
}

TEST(upgrade_file, orca_a_header_names_the_model_within_2048_bytes)
{
    const std::string mark = "KVROrca-A";
    struct row_t {
        std::size_t size;
        std::size_t mark_at;
        bool ok;
    };
    // The 9-character mark must end within the first 2048 bytes. Placed at 2039 it ends at byte
    // 2047 and passes; at 2040 it would need byte 2048 and fails. In a 12-byte file a mark at 5 is
    // cut to 7 characters and fails, while a 20-byte file holds it whole.
    const row_t rows[] = {
        {4096, 0, true}, {4096, 2039, true}, {4096, 2040, false}, {4096, 3000, false}, {20, 5, true}, {12, 5, false}};
    for (const row_t& row : rows) {
        bytes_t file(row.size, 0);
        // Copies only the characters that fit, so a mark that runs past the end is cut short
        // instead of written out of bounds.
        for (std::size_t i = 0; i < mark.size() && row.mark_at + i < file.size(); ++i) {
            file[row.mark_at + i] = static_cast<std::uint8_t>(mark[i]);
        }
        EXPECT_EQ(upgrade_orca_a_header_ok(file), row.ok) << row.size << " " << row.mark_at;
    }
    const bytes_t packed = fwpack_orca_a(random_bytes(100, 1));
    // The packed size is the 100 payload bytes plus 2048.
    EXPECT_EQ(packed.size(), 2148U);
    EXPECT_TRUE(upgrade_orca_a_header_ok(packed));
}

TEST(upgrade_file, packer_program_writes_a_file_the_program_unpacks)
{
    // The process id in the folder name keeps concurrent test runs from sharing it.
    const std::filesystem::path dir
        = std::filesystem::temp_directory_path() / ("corvane-fwpack-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const bytes_t payload = random_bytes(12345, 8);
    std::ofstream(dir / "payload.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(payload.data()), static_cast<std::streamsize>(payload.size()));
    // Packs for product 600 and decodes below as device 88, the low byte of 600, so the low-byte
    // product check is also exercised through the packer program.
    const std::string command = std::string(KVR_FWPACK_PATH) + " --product 600 " + (dir / "payload.bin").string() + " "
        + (dir / "fw.ads").string() + " > /dev/null";
    // std::system returns 0 only when the shell ran and the command exited with status 0.
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(dir / "fw.ads", std::ios::binary);
    const bytes_t file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const decoded_t decoded = decode(file, 88);
    EXPECT_EQ(decoded.status, upgrade_decode_status_t::ok);
    EXPECT_EQ(payload_of(decoded), payload);
    std::filesystem::remove_all(dir);
}

} // namespace
