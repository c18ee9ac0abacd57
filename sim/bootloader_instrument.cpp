/*
 * Simulates an instrument in its boot loader, answering text commands and binary upgrade packets.
 * handle_message tells the two apart by an 8-byte tag. Text goes line by line to handle_text, and
 * packets go to handle_packet, which logs each command and dispatches enter, data and status. Data
 * blocks are checked and copied into m_image, and m_last records the latest block so a later
 * status packet can report whether it was accepted. The enter command resets the upgrade state.
 * Injected faults (a dropped connection at one block index, a number of refusals per index) and
 * canned replies set through set_reply change how the simulated device answers.
 */
#include "bootloader_instrument.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace kvr_sim {

namespace {

// A message is a packet when its first tag_size bytes equal one of these tags.
constexpr std::string_view tags[] = {"UPGRADE1", "USBTMC01"};
constexpr std::size_t tag_size = 8;

// Little-endian: the byte at `at` is the lowest. Bytes at through at + 3 must exist.
std::uint32_t get_u32(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return value;
}

// Appends value in the same little-endian order that get_u32 reads.
void put_u32(std::string& out, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

std::string upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) {
        text.remove_suffix(1);
    }
    return text;
}

// Shorter messages are text even when they begin with a tag.
bool is_packet(std::string_view message)
{
    if (message.size() < bootloader_instrument_t::header_size) {
        return false;
    }
    const std::string_view tag = message.substr(0, tag_size);
    return std::find(std::begin(tags), std::end(tags), tag) != std::end(tags);
}

// Two's complement of the byte sum, so the data bytes plus the checksum add to zero modulo 2^32.
// For bytes 1, 2, 3 the sum is 6 and the checksum 0xFFFFFFFA.
std::uint32_t checksum_of(std::string_view data)
{
    std::uint32_t sum = 0;
    for (const char c : data) {
        sum += static_cast<unsigned char>(c);
    }
    return 0U - sum;
}

} // namespace

void bootloader_instrument_t::start(boot_identity_t identity)
{
    // The upgrade flag and the last-block record are reset, while the image, its announced length
    // and block count are kept.
    m_identity = std::move(identity);
    m_upgrading = false;
    m_last = block_t{};
}

bool bootloader_instrument_t::set_reply(const std::string& query, const std::string& answer, std::string& error)
{
    const std::string_view text = trim(query);
    if (text.empty() || text.back() != '?') {
        error = "only queries (ending in ?) get answers";
        return false;
    }
    // Stored trimmed and upper-cased, the same form handle_text looks up, so matching ignores case
    // and surrounding space.
    m_replies[upper(text)] = answer;
    return true;
}

bootloader_instrument_t::image_info_t bootloader_instrument_t::image_info() const
{
    image_info_t info;
    info.announced = m_announced;
    info.length = m_image.size();
    info.blocks = m_blocks;
    // The 64-bit FNV-1a hash of the stored image bytes.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const std::uint8_t byte : m_image) {
        hash = (hash ^ byte) * 0x100000001b3ULL;
    }
    info.fnv1a = hash;
    return info;
}

void bootloader_instrument_t::handle_message(std::string_view message, message_context_t& context)
{
    if (is_packet(message)) {
        handle_packet(message, context);
        return;
    }
    // Each newline-separated command is handled in turn; blank lines are skipped and not logged.
    while (!message.empty()) {
        const std::size_t end = message.find('\n');
        const std::string_view command = trim(message.substr(0, end));
        // Without a newline the rest of the message is one command, and consuming all of it ends
        // the loop.
        message.remove_prefix(end == std::string_view::npos ? message.size() : end + 1);
        if (!command.empty()) {
            context.log_command(command);
            handle_text(command, context);
        }
    }
}

void bootloader_instrument_t::handle_text(std::string_view command, message_context_t& context)
{
    const std::string key = upper(command);
    // Canned replies are checked first, so they can replace any built-in answer, *IDN? included.
    const auto reply = m_replies.find(key);
    if (reply != m_replies.end()) {
        context.answer(reply->second + "\n");
        return;
    }
    if (key == "*IDN?") {
        const std::string identity = m_identity_override.empty()
            ? std::string(maker) + ",Boot Loader," + m_identity.serial + "," + version
            : m_identity_override;
        context.answer(identity + "\n");
    } else if (key == "SYSTEM:PRODUCT:ID?") {
        // Without a product id the query goes unanswered.
        if (m_identity.product_id) {
            context.answer(std::to_string(*m_identity.product_id) + "\n");
        }
    } else if (key == "IDN-HLVN-PRI?") {
        context.answer("KVR" + m_identity.code + "\n");
    } else if (key == "*CPU?") {
        context.answer(m_identity.cpu + "\n");
    } else if (key == "*GOTOMAIN") {
        m_upgrading = false;
        // Leaves upgrade mode and calls context.restart(false); no answer is sent.
        context.restart(false);
    } else if (key.rfind("FILE:LEN ", 0) == 0) {
        // 9 is the length of "FILE:LEN "; the number is read from the upper-cased key.
        const std::string_view number = trim(std::string_view(key).substr(9));
        long length = -1;
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), length);
        // The whole remainder must parse as a number from 0 to max_image. Anything else is
        // ignored, with no answer and no change.
        if (ec == std::errc() && end == number.data() + number.size() && length >= 0
            && static_cast<std::size_t>(length) <= max_image) {
            // A valid announcement also discards any image and block count received so far.
            m_announced = length;
            m_image.clear();
            m_blocks = 0;
        }
    }
    // Anything else is not the boot loader's business and goes unanswered.
}

void bootloader_instrument_t::handle_packet(std::string_view message, message_context_t& context)
{
    const std::string_view tag = message.substr(0, tag_size);
    // After the tag come four little-endian 32-bit fields: payload length, command, block index
    // and checksum. The payload starts at header_size.
    const std::uint32_t length = get_u32(message, 8);
    const std::uint32_t command = get_u32(message, 12);
    const std::uint32_t index = get_u32(message, 16);
    const std::uint32_t checksum = get_u32(message, 20);
    const std::string_view data = message.substr(header_size);
    // A length mismatch is not rejected here; only data_block acts on it.
    const bool length_ok = data.size() == length;

    char line[128];
    switch (command) {
    // Enter starts upgrade mode, clears the announced length, image, block count and last block,
    // and always answers with a good status.
    case enter_command:
        context.log_command(std::string(tag) + " enter");
        m_upgrading = true;
        m_announced = -1;
        m_image.clear();
        m_blocks = 0;
        m_last = block_t{};
        context.answer(status_packet(tag, command, index, checksum, true));
        return;
    case data_command:
        std::snprintf(line, sizeof line, " data %u, %zu bytes", index, data.size());
        context.log_command(std::string(tag) + line);
        data_block(tag, index, checksum, data, length_ok, context);
        return;
    case status_command: {
        std::snprintf(line, sizeof line, " status %u", index);
        context.log_command(std::string(tag) + line);
        // Good only when the last data block has the same index and checksum and was stored; a
        // failed or refused block reports not good.
        const bool ok = m_last.valid && m_last.index == index && m_last.checksum == checksum && m_last.good;
        context.answer(status_packet(tag, command, index, checksum, ok));
        return;
    }
    // Unknown commands are logged and get no answer.
    default:
        std::snprintf(line, sizeof line, " command 0x%08X", command);
        context.log_command(std::string(tag) + line);
        return;
    }
}

void bootloader_instrument_t::data_block(std::string_view, std::uint32_t index, std::uint32_t checksum,
    std::string_view data, bool length_ok, message_context_t& context)
{
    // The injected drop fires once, at the first data block with that index. That block is neither
    // recorded nor stored.
    if (m_drop_at >= 0 && static_cast<std::uint32_t>(m_drop_at) == index) {
        m_drop_at = -1;
        context.drop_connections();
        return;
    }
    // The block is recorded as not good before any check, so each rejection below shows up in the
    // next status answer.
    m_last = block_t{true, index, checksum, false};
    const std::size_t size = data.size();
    const bool size_ok = size == 1024 || size == 2048;
    // Blocks are placed by index times their own size. Index 3 at 1024 bytes gives end 4096 and
    // fills bytes 3072 to 4095.
    const std::size_t end = static_cast<std::size_t>(index) * size + size;
    // Rejected silently: outside upgrade mode, a length field that disagrees with the payload, a
    // size other than 1024 or 2048, past max_image, or a bad checksum.
    if (!m_upgrading || !length_ok || !size_ok || end > max_image || checksum_of(data) != checksum) {
        return;
    }
    auto refusal = m_refusals.find(index);
    // Each refusal of this index turns down one otherwise valid block.
    if (refusal != m_refusals.end() && refusal->second > 0) {
        --refusal->second;
        return;
    }
    if (m_image.size() < end) {
        // Growing pads any gap before this block with 0xFF.
        m_image.resize(end, 0xFF);
    }
    std::copy(data.begin(), data.end(), m_image.begin() + static_cast<std::ptrdiff_t>(end - size));
    // Counts accepted blocks, so a block sent again at the same index is counted again.
    ++m_blocks;
    m_last.good = true;
}

std::string bootloader_instrument_t::status_packet(
    std::string_view tag, std::uint32_t command, std::uint32_t index, std::uint32_t checksum, bool ok)
{
    // The reply repeats the request's tag, command, index and checksum, with length 1 for the
    // single ok byte (1 or 0) that follows.
    std::string packet(tag);
    put_u32(packet, 1);
    put_u32(packet, command);
    put_u32(packet, index);
    put_u32(packet, checksum);
    packet += static_cast<char>(ok ? 1 : 0);
    return packet;
}

} // namespace kvr_sim
