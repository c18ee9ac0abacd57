/*
 * DES and two-key triple DES in ECB mode over 8-byte blocks, built on Nettle's DES primitives.
 * Both public calls share run(), which checks the arguments and builds key schedules from the
 * caller's key. It then transforms each block through a local copy, so src and dst may be the same
 * buffer. The build key is parsed from hex text at compile time.
 */
#include "upgrade/upgrade_cipher.h"

#include <nettle/des.h>

#include <algorithm>

namespace {

constexpr std::size_t DES_KEY = 8;

// Maps one hex digit of either case to 0-15. Any character outside 0-9 and a-f goes through the
// A-F branch.
constexpr std::uint8_t hex_digit(char c)
{
    return static_cast<std::uint8_t>(
        c >= '0' && c <= '9' ? c - '0' : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : c - 'A' + 10));
}

// The build checks that the text is 32 hex digits.
constexpr std::array<std::uint8_t, UPGRADE_KEY_SIZE> parse_key(const char (&hex)[2 * UPGRADE_KEY_SIZE + 1])
{
    // Each byte is two digits, high digit first; "3f" gives 0x3f.
    std::array<std::uint8_t, UPGRADE_KEY_SIZE> key{};
    for (std::size_t i = 0; i < UPGRADE_KEY_SIZE; ++i) {
        key[i] = static_cast<std::uint8_t>(hex_digit(hex[2 * i]) << 4 | hex_digit(hex[2 * i + 1]));
    }
    return key;
}

// constexpr forces the parse at compile time. A text of the wrong length does not match the
// parameter's array type and does not compile.
constexpr std::array<std::uint8_t, UPGRADE_KEY_SIZE> BUILD_KEY = parse_key(CORVANE_UPGRADE_KEY_HEX);

// key2 holds a schedule only when triple is true.
struct schedule_t {
    des_ctx key1;
    des_ctx key2;
    bool triple = false;
};

void set_des_key(des_ctx& ctx, const std::uint8_t* key, std::size_t available)
{
    std::uint8_t bytes[DES_KEY] = {};
    // A short key is zero-padded to 8 bytes; anything longer is cut at 8.
    std::copy_n(key, std::min(available, DES_KEY), bytes);
    // Weak keys still get their schedule; whoever chose the key chose it.
    static_cast<void>(des_set_key(&ctx, bytes));
}

schedule_t make_schedule(const std::uint8_t* key, int key_length)
{
    schedule_t schedule;
    const auto length = static_cast<std::size_t>(key_length);
    set_des_key(schedule.key1, key, length);
    // A length of 16 gives triple DES and 8 or fewer gives single DES. A length of 12 gives key 2
    // as bytes 8-11 followed by four zeros.
    schedule.triple = length > DES_KEY;
    if (schedule.triple) {
        set_des_key(schedule.key2, key + DES_KEY, length - DES_KEY);
    }
    return schedule;
}

bool run(const std::uint8_t* src, std::uint8_t* dst, int length, const std::uint8_t* key, int key_length, bool decrypt)
{
    // Checked before any schedule is built, so a refusal writes nothing to dst.
    if (src == nullptr || dst == nullptr || key == nullptr || key_length <= 0 || (length >= -7 && length <= 0)) {
        return false;
    }
    if (length < 0) {
        return true;
    }
    const schedule_t schedule = make_schedule(key, key_length);
    // Rounds up: a length of 9 gives 2 blocks, so 16 bytes are read and written.
    const std::size_t blocks = (static_cast<std::size_t>(length) + UPGRADE_CIPHER_BLOCK - 1) / UPGRADE_CIPHER_BLOCK;
    for (std::size_t i = 0; i < blocks; ++i) {
        std::uint8_t block[UPGRADE_CIPHER_BLOCK];
        // The copy into block is what lets dst equal src.
        std::copy_n(src + i * UPGRADE_CIPHER_BLOCK, UPGRADE_CIPHER_BLOCK, block);
        if (!schedule.triple) {
            (decrypt ? des_decrypt : des_encrypt)(&schedule.key1, UPGRADE_CIPHER_BLOCK, block, block);
        } else if (decrypt) {
            // Reverses the encrypt-decrypt-encrypt order below, with key 1 on both outer steps.
            des_decrypt(&schedule.key1, UPGRADE_CIPHER_BLOCK, block, block);
            des_encrypt(&schedule.key2, UPGRADE_CIPHER_BLOCK, block, block);
            des_decrypt(&schedule.key1, UPGRADE_CIPHER_BLOCK, block, block);
        } else {
            des_encrypt(&schedule.key1, UPGRADE_CIPHER_BLOCK, block, block);
            des_decrypt(&schedule.key2, UPGRADE_CIPHER_BLOCK, block, block);
            des_encrypt(&schedule.key1, UPGRADE_CIPHER_BLOCK, block, block);
        }
        std::copy_n(block, UPGRADE_CIPHER_BLOCK, dst + i * UPGRADE_CIPHER_BLOCK);
    }
    return true;
}

} // namespace

const std::array<std::uint8_t, UPGRADE_KEY_SIZE>& upgrade_key()
{
    return BUILD_KEY;
}

bool upgrade_des_decrypt(
    const std::uint8_t* src, std::uint8_t* dst, int length, const std::uint8_t* key, int key_length)
{
    return run(src, dst, length, key, key_length, true);
}

bool upgrade_des_encrypt(
    const std::uint8_t* src, std::uint8_t* dst, int length, const std::uint8_t* key, int key_length)
{
    return run(src, dst, length, key, key_length, false);
}
