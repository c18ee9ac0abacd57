// DES and two-key triple DES against published vectors and against Nettle's
// own three-key routine, and the routine's contract at its edges.

#include <gtest/gtest.h>

#include <nettle/des.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "upgrade/upgrade_cipher.h"

namespace {

// Reads two hex digits per byte; a trailing odd digit is dropped because the loop needs i + 1
// inside the text, so "ABC" gives the single byte 0xAB, and a non-hex pair makes std::stoul throw.
std::vector<std::uint8_t> hex(const std::string& text)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// The raw characters with no terminator, so the 24-character FIPS phrase fills exactly three
// 8-byte blocks.
std::vector<std::uint8_t> bytes_of(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// One test vector: a label for SCOPED_TRACE, the key, the plaintext and the expected ciphertext.
struct vector_row_t {
    const char* name;
    std::vector<std::uint8_t> key;
    std::vector<std::uint8_t> plain;
    std::vector<std::uint8_t> cipher;
};

TEST(upgrade_cipher, published_vectors_both_ways)
{
    const std::vector<vector_row_t> rows = {
        // The classic worked example of single DES.
        {"des", hex("133457799BBCDFF1"), hex("0123456789ABCDEF"), hex("85E813540F0AB405")},
        // FIPS 81, electronic codebook example.
        {"des fips81", hex("0123456789ABCDEF"), bytes_of("Now is the time for all "),
            hex("3FA40E8A984D48156A271787AB8883F9893D51EC4B563B53")},
        // Two-key triple DES (EDE) with K1 = 0123..EF, K2 = FEDC..10.
        {"tdes two keys", hex("0123456789ABCDEFFEDCBA9876543210"), hex("0123456789ABCDEF"), hex("1A4D672DCA6CB335")},
        // Equal keys: triple DES is single DES.
        {"tdes equal keys", hex("133457799BBCDFF1133457799BBCDFF1"), hex("0123456789ABCDEF"), hex("85E813540F0AB405")},
    };
    for (const vector_row_t& row : rows) {
        SCOPED_TRACE(row.name);
        // The output is sized to the input; every vector here is a whole number of 8-byte blocks.
        std::vector<std::uint8_t> out(row.plain.size());
        const int length = static_cast<int>(row.plain.size());
        // The key length chooses the cipher: the 8-byte rows run single DES and the 16-byte rows
        // two-key triple DES.
        const int key_length = static_cast<int>(row.key.size());
        ASSERT_TRUE(upgrade_des_encrypt(row.plain.data(), out.data(), length, row.key.data(), key_length));
        EXPECT_EQ(out, row.cipher);
        // The same call in reverse must restore the plaintext into the buffer that held the
        // ciphertext result.
        ASSERT_TRUE(upgrade_des_decrypt(row.cipher.data(), out.data(), length, row.key.data(), key_length));
        EXPECT_EQ(out, row.plain);
    }
}

TEST(upgrade_cipher, two_keys_agree_with_nettle_three_key_ede_as_k1_k2_k1)
{
    // Seed 7 makes all 20 rounds identical on every run; round r encrypts 8 * (r + 1) bytes, so
    // from 8 up to 160.
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::uint8_t> key(16);
        for (auto& b : key) {
            b = static_cast<std::uint8_t>(random());
        }
        std::vector<std::uint8_t> plain(8 * (1 + round));
        for (auto& b : plain) {
            b = static_cast<std::uint8_t>(random());
        }
        // key3 is K1, K2, K1: the 16-byte key followed by its own first 8 bytes, giving the
        // 24-byte key Nettle's three-key routine takes.
        std::vector<std::uint8_t> key3(key);
        key3.insert(key3.end(), key.begin(), key.begin() + 8);
        des3_ctx ctx;
        des3_set_key(&ctx, key3.data());
        std::vector<std::uint8_t> expected(plain.size());
        // Nettle encrypts each 8-byte block on its own over the whole length, so the upgrade
        // routine must give the same bytes block for block.
        des3_encrypt(&ctx, expected.size(), expected.data(), plain.data());

        std::vector<std::uint8_t> out(plain.size());
        ASSERT_TRUE(upgrade_des_encrypt(plain.data(), out.data(), static_cast<int>(plain.size()), key.data(), 16));
        EXPECT_EQ(out, expected);
        // Input and output are one buffer here, so decryption must also work in place.
        ASSERT_TRUE(upgrade_des_decrypt(out.data(), out.data(), static_cast<int>(out.size()), key.data(), 16));
        EXPECT_EQ(out, plain);
    }
}

TEST(upgrade_cipher, short_keys_are_single_des_filled_with_zeros)
{
    const std::vector<std::uint8_t> plain = hex("0123456789ABCDEF");
    // The last three bytes are zero, so this key equals a 5-byte key padded with zeros.
    const std::vector<std::uint8_t> key8 = hex("A1B2C3D4E5000000");
    std::vector<std::uint8_t> expected(8);
    std::vector<std::uint8_t> out(8);
    ASSERT_TRUE(upgrade_des_encrypt(plain.data(), expected.data(), 8, key8.data(), 8));
    // Length 5: the routine fills the key to 8 bytes with zeros, which must match the full 8-byte
    // key above.
    ASSERT_TRUE(upgrade_des_encrypt(plain.data(), out.data(), 8, key8.data(), 5));
    EXPECT_EQ(out, expected);
    // Nine bytes: key 2 is its ninth byte and seven zeros.
    const std::vector<std::uint8_t> key16 = hex("A1B2C3D4E50000007700000000000000");
    // The reference is the same nine bytes filled with zeros to 16, run as two-key triple DES.
    ASSERT_TRUE(upgrade_des_encrypt(plain.data(), expected.data(), 8, key16.data(), 16));
    ASSERT_TRUE(upgrade_des_encrypt(plain.data(), out.data(), 8, key16.data(), 9));
    EXPECT_EQ(out, expected);
}

TEST(upgrade_cipher, contract_at_the_edges)
{
    const auto& key = upgrade_key();
    const std::vector<std::uint8_t> in(16, 0x5A);
    const std::vector<std::uint8_t> untouched(16, 0xEE);
    struct row_t {
        int length;
        bool ok;
        std::size_t blocks_written;
    };
    // Lengths of -8 and below succeed and write nothing; -7 through 0 fail; positive lengths round
    // up to whole blocks, so 1 and 8 write one block and 9 writes two.
    const row_t rows[] = {{-100, true, 0}, {-8, true, 0}, {-7, false, 0}, {-1, false, 0}, {0, false, 0}, {1, true, 1},
        {8, true, 1}, {9, true, 2}};
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.length);
        // out starts filled with 0xEE, so any block the call wrote differs from untouched.
        std::vector<std::uint8_t> out(untouched);
        EXPECT_EQ(upgrade_des_decrypt(in.data(), out.data(), row.length, key.data(), 16), row.ok);
        for (std::size_t block = 0; block < 2; ++block) {
            // A block must be unchanged exactly when its index is at least blocks_written.
            const bool same = std::equal(out.begin() + 8 * block, out.begin() + 8 * (block + 1), untouched.begin());
            EXPECT_EQ(same, block >= row.blocks_written) << "block " << block;
        }
    }
    std::vector<std::uint8_t> out(untouched);
    // A null input, output or key, and a key length of 0, each fail, and none of the four calls
    // writes to out.
    EXPECT_FALSE(upgrade_des_decrypt(nullptr, out.data(), 8, key.data(), 16));
    EXPECT_FALSE(upgrade_des_decrypt(in.data(), nullptr, 8, key.data(), 16));
    EXPECT_FALSE(upgrade_des_decrypt(in.data(), out.data(), 8, nullptr, 16));
    EXPECT_FALSE(upgrade_des_encrypt(in.data(), out.data(), 8, key.data(), 0));
    EXPECT_EQ(out, untouched);
}

TEST(upgrade_cipher, build_key_is_sixteen_bytes_of_two_distinct_halves)
{
    const auto& key = upgrade_key();
    // Only checks that the two 8-byte halves differ; with equal halves two-key triple DES would
    // reduce to the single DES shown by the equal-keys vector.
    EXPECT_FALSE(std::equal(key.begin(), key.begin() + 8, key.begin() + 8));
}

} // namespace
