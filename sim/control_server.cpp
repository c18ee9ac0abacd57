/*
 * Turns control-channel lines into actions on named devices. serve reads a connection, cuts
 * complete lines at LF, drops a trailing CR and sends back whatever execute returns. execute takes
 * the first word as the command and checks it against a fixed list. It then resolves the second
 * word as an instrument name and dispatches; the helpers above handle load and the boot loader
 * commands. Every reply ends in a newline, and listings end with a line holding only a dot.
 */
#include "control_server.h"

#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

#include "command_log.h"
#include "net.h"

namespace kvr_sim {

namespace {

// A client whose unfinished line grows past this without a newline gets an error and loses the
// connection.
constexpr std::size_t max_line = 64 * 1024;
// Caps advance at 10^9 ms, about 11.6 days, a value that fits even a 32-bit long.
constexpr long max_advance_ms = 1000L * 1000 * 1000;

// Splits off the first space-separated word of rest.
std::string next_word(std::string& rest)
{
    const std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string::npos) {
        rest.clear();
        return {};
    }
    const std::size_t end = rest.find(' ', start);
    // Runs of spaces before the word are skipped, but only the one space after it is consumed. For
    // example, "a  b" gives "a" and leaves " b" in rest.
    std::string word = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
    rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
    return word;
}

bool parse_long(const std::string& text, long& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Accepts only a whole base-10 integer, optionally negative. A leading '+', surrounding
    // spaces, trailing text or a value beyond long all fail.
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// "load <ch> <ohms>": ch as 1..4 or CH1..CH4, ohms a positive number or "open".
std::string load(device_t& device, std::string rest)
{
    const std::string usage = "error load takes <channel> <ohms>: 1..4 or CH1..CH4, then ohms above 0 or open\n";
    std::string channel_text = next_word(rest);
    const std::string ohms_text = next_word(rest);
    // Only upper-case "CH" is stripped, so "ch2" fails the number check, and a bare "CH" leaves
    // empty text, which fails as well.
    if (channel_text.rfind("CH", 0) == 0) {
        channel_text.erase(0, 2);
    }
    long channel = 0;
    // A non-empty rest means a third word followed, which is refused.
    if (!parse_long(channel_text, channel) || channel < 1 || channel > 4 || ohms_text.empty() || !rest.empty()) {
        return usage;
    }
    // Infinity is what "open" passes on to set_load. A typed value must be finite and above zero,
    // so from_chars results such as inf or nan are refused.
    double ohms = std::numeric_limits<double>::infinity();
    if (ohms_text != "open") {
        const auto [end, ec] = std::from_chars(ohms_text.data(), ohms_text.data() + ohms_text.size(), ohms);
        if (ec != std::errc() || end != ohms_text.data() + ohms_text.size() || !(ohms > 0) || !std::isfinite(ohms)) {
            return usage;
        }
    }
    std::string error;
    return device.set_load(static_cast<int>(channel), ohms, error) ? "ok\n" : "error " + error + "\n";
}

// Caps restart-time at ten minutes.
constexpr long max_restart_ms = 600000;

const char* firmware_name(device_t::firmware_t firmware)
{
    switch (firmware) {
    case device_t::firmware_t::main:
        return "main";
    case device_t::firmware_t::bootloader:
        return "bootloader";
    case device_t::firmware_t::restarting:
        // restarting leaves the switch for the final return, which also catches any value outside
        // the enumerators.
        break;
    }
    return "restarting";
}

// The boot loader's commands: boot, refuse, drop-at, image, image-save.
std::string bootloader_command(device_t& device, const std::string& command, std::string rest)
{
    std::string error;
    if (command == "boot") {
        return device.enter_bootloader(error) ? "ok\n" : "error " + error + "\n";
    }
    if (command == "refuse" || command == "drop-at") {
        long index = -1;
        long times = 1;
        // The index must fit an unsigned 32-bit block number before the cast below.
        const bool index_ok = parse_long(next_word(rest), index) && index >= 0 && index <= 0xFFFFFFFFL;
        // drop-at takes no count; the literal "1" lets the shared check pass, and times is then
        // unused for it.
        const std::string times_text = command == "refuse" ? next_word(rest) : "1";
        // A refuse count of 0 is accepted.
        if (!index_ok || !parse_long(times_text, times) || times < 0 || times > 1000000 || !rest.empty()) {
            return command == "refuse" ? "error refuse takes <block> <times>\n" : "error drop-at takes <block>\n";
        }
        const auto block = static_cast<std::uint32_t>(index);
        const bool ok = command == "refuse" ? device.refuse_block(block, static_cast<int>(times), error)
                                            : device.drop_at_block(block, error);
        return ok ? "ok\n" : "error " + error + "\n";
    }
    // Everything after the instrument name, spaces included, is the path; image ignores it.
    const std::string path = rest;
    if (command == "image-save" && path.empty()) {
        return "error image-save takes a file path\n";
    }
    bootloader_instrument_t::image_info_t info;
    std::vector<std::uint8_t> bytes;
    // Only image-save asks for a copy of the bytes; both commands read through device_t::image
    // under the device mutex.
    if (!device.image(info, command == "image-save" ? &bytes : nullptr, error)) {
        return "error " + error + "\n";
    }
    if (command == "image-save") {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // Testing the stream after close catches a failure to open, write or flush.
        return out ? "ok\n" : "error cannot write " + path + "\n";
    }
    char line[160];
    // The longest possible line, with three 20-character numbers and 16 hex digits plus the
    // labels, stays well under 160 bytes.
    std::snprintf(line, sizeof line, "announced=%ld length=%zu blocks=%zu fnv1a64=%016" PRIx64 "\n", info.announced,
                  info.length, info.blocks, info.fnv1a);
    return line;
}

}  // namespace

// The server runs serve for each accepted connection on that connection's own thread.
control_server_t::control_server_t(std::vector<device_t*> devices, unique_fd_t listener)
    : m_devices(std::move(devices)),
      m_server("control", std::move(listener), [this](connection_t& connection) { serve(connection); }, 16)
{
}

// Linear search by name; when names repeat, the first device in the list wins.
device_t* control_server_t::find(const std::string& name) const
{
    for (device_t* device : m_devices) {
        if (device->name() == name) {
            return device;
        }
    }
    return nullptr;
}

std::string control_server_t::execute(const std::string& line)
{
    std::string rest = line;
    const std::string command = next_word(rest);
    if (command.empty()) {
        return "error empty command\n";
    }
    if (command == "ping") {
        return "pong\n";
    }
    // The command is checked before the instrument name, so an unknown command is reported even
    // when no name follows.
    static const char* const device_commands[] = {
        "fault", "reply", "idn", "log", "log-raw", "clear-log", "links", "load", "advance", "mode",
        "restart-time", "product-id", "boot", "refuse", "drop-at", "image", "image-save"};
    bool known = false;
    for (const char* name : device_commands) {
        known = known || command == name;
    }
    if (!known) {
        return "error unknown command '" + command + "'\n";
    }
    const std::string name = next_word(rest);
    device_t* device = find(name);
    // A missing name and an unknown name get different errors.
    if (device == nullptr) {
        return name.empty() ? "error " + command + " needs an instrument\n"
                            : "error unknown instrument '" + name + "'\n";
    }
    std::string error;
    if (command == "fault") {
        // Only one word is read as the fault; any text after it is ignored.
        return device->apply_fault(next_word(rest), error) ? "ok\n" : "error " + error + "\n";
    }
    if (command == "reply") {
        // The query is everything before the first '=' and the answer everything after it, so the
        // answer may itself contain '=' and may be empty.
        const std::size_t equals = rest.find('=');
        if (equals == std::string::npos) {
            return "error reply takes <query>=<answer>\n";
        }
        return device->set_reply(rest.substr(0, equals), rest.substr(equals + 1), error) ? "ok\n"
                                                                                         : "error " + error + "\n";
    }
    if (command == "idn") {
        // The identity is the rest of the line as given, so it may contain spaces and commas.
        if (rest.empty()) {
            return "error idn takes the identity text\n";
        }
        device->set_identity(rest);
        return "ok\n";
    }
    if (command == "log" || command == "log-raw") {
        std::ostringstream out;
        // Each command is escaped, so no entry can hold a newline. Every line starts with its
        // time, so none can be taken for the closing ".".
        for (const command_log_t::entry_t& entry : (command == "log" ? device->log() : device->raw_log()).entries()) {
            out << entry.ms << ' ' << entry.source << ' ' << command_log_t::escape(entry.command) << '\n';
        }
        out << ".\n";
        return out.str();
    }
    if (command == "clear-log") {
        device->log().clear();
        device->raw_log().clear();
        return "ok\n";
    }
    if (command == "load") {
        return load(*device, rest);
    }
    if (command == "advance") {
        long ms = -1;
        const std::string text = next_word(rest);
        if (!parse_long(text, ms) || ms < 0 || ms > max_advance_ms || !rest.empty()) {
            return "error advance takes milliseconds from 0 to " + std::to_string(max_advance_ms) + "\n";
        }
        device->advance_clock(std::chrono::milliseconds(ms));
        return "ok\n";
    }
    if (command == "mode") {
        return std::string(firmware_name(device->firmware())) + "\n";
    }
    if (command == "restart-time") {
        long ms = -1;
        if (!parse_long(next_word(rest), ms) || ms < 0 || ms > max_restart_ms || !rest.empty()) {
            return "error restart-time takes milliseconds from 0 to " + std::to_string(max_restart_ms) + "\n";
        }
        device->set_restart_time(std::chrono::milliseconds(ms));
        return "ok\n";
    }
    if (command == "product-id") {
        const std::string text = next_word(rest);
        long id = 0;
        std::optional<int> product_id;
        // "none" clears the identifier, and words after it go unchecked; any other word must be an
        // int from 0 upward.
        if (text != "none") {
            if (!parse_long(text, id) || id < 0 || id > std::numeric_limits<int>::max() || !rest.empty()) {
                return "error product-id takes a number from 0 or none\n";
            }
            product_id = static_cast<int>(id);
        }
        return device->set_product_id(product_id, error) ? "ok\n" : "error " + error + "\n";
    }
    if (command == "boot" || command == "refuse" || command == "drop-at" || command == "image" ||
        command == "image-save") {
        return bootloader_command(*device, command, rest);
    }
    // After the known-command check and the branches above, only links reaches this line.
    return std::to_string(device->links()) + "\n";
}

void control_server_t::serve(connection_t& connection)
{
    std::string pending;
    char buffer[4096];
    for (;;) {
        // EINTR retries. A closed peer (0) or any other error ends serving.
        const ssize_t n = ::recv(connection.fd(), buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t end = 0;
        // Several commands in one read run in order; a partial line waits in pending for more
        // bytes.
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            // Both CR LF and bare LF line ends work.
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            const std::string reply = execute(line);
            // A failed send ends serving, so the remaining lines in pending never run.
            if (!send_all(connection.fd(), reply.data(), reply.size())) {
                return;
            }
        }
        // Only the unfinished tail is measured, after all complete lines have been consumed.
        if (pending.size() > max_line) {
            const std::string reply = "error line too long\n";
            send_all(connection.fd(), reply.data(), reply.size());
            return;
        }
    }
}

}  // namespace kvr_sim
