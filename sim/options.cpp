/*
 * Turns argv into options_t in one left-to-right pass over flags, options that take the next
 * argument, and bare inst<N>=<model> pairs. Each value is checked where it is read, and the first
 * bad one ends parsing with a message in error. options_t keeps whatever was set before that
 * point. After the loop, an empty instrument list becomes inst0=generic, and each raw socket port
 * is checked to fit in 16 bits.
 */
#include "options.h"

#include <arpa/inet.h>

#include <charconv>
#include <set>

namespace kvr_sim {

namespace {

// Bounds for --max-recv-size: 64 bytes up to 64 MiB (67108864).
constexpr long min_recv_size = 64;
constexpr long max_recv_size = 64L * 1024 * 1024;

// from_chars must consume the whole text, so "12x" fails when it stops at 'x'. A leading '+' or
// space also fails. Values too large for long, or outside low..high, fail as well.
bool parse_number(const std::string& text, long low, long high, long& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

// Port 0 is accepted; for --core-port it means any free port.
bool parse_port(const std::string& option, const std::string& text, std::uint16_t& port, std::string& error)
{
    long value = 0;
    if (!parse_number(text, 0, 65535, value)) {
        error = option + " takes a port number from 0 to 65535, not '" + text + "'";
        return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

// "inst<N>" with N from 0 to 999.
bool parse_instrument_name(const std::string& name, int& index)
{
    long value = 0;
    // rfind at position 0 tests only the prefix. For example, "inst12" gives 12, while a bare
    // "inst" fails because an empty number is rejected.
    if (name.rfind("inst", 0) != 0 || !parse_number(name.substr(4), 0, 999, value)) {
        return false;
    }
    index = static_cast<int>(value);
    return true;
}

// Splits "<left>=<right>" at the first "="; false without one or with an empty left.
bool split_pair(const std::string& text, std::pair<std::string, std::string>& out)
{
    // Only the first "=" splits, so "inst1=garbage=body" yields inst1 and garbage=body. An empty
    // right side is allowed.
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        return false;
    }
    out = {text.substr(0, equals), text.substr(equals + 1)};
    return true;
}

}  // namespace

const char* usage_text()
{
    return "usage: kvr_sim [options] [inst<N>=<model> ...]\n"
           "Plays instruments over VXI-11 and raw SCPI sockets on one loopback address.\n"
           "With no instruments it plays inst0=generic.\n"
           "  --address A             IPv4 loopback address to serve (default 127.0.0.1)\n"
           "  --socket-port-base N    raw socket of inst<K> on port N+K (default 5025)\n"
           "  --control-port N        control channel port (default 5555)\n"
           "  --core-port N           VXI-11 core channel port (default: any free one)\n"
           "  --max-recv-size N       receive size create_link announces, 64 to 67108864 bytes (default 1024)\n"
           "  --fault inst<N>=F       start with fault F: mute, hang, drop, deaf, garbage[=body|random|frame],\n"
           "                          delay=<ms>, stall=<ms> (repeatable)\n"
           "  --idn inst<N>=TEXT      identity *IDN? answers (repeatable)\n"
           "  --reply QUERY=ANSWER    every instrument answers QUERY with ANSWER (repeatable)\n"
           "  --keep-output inst<N>   unread answers wait for the next read instead of being dropped\n"
           "                          when a new message comes (repeatable)\n"
           "  --list-models           print the models it plays and exit\n"
           "  --help                  print this and exit\n";
}

bool parse_options(int argc, char** argv, options_t& options, std::string& error)
{
    std::set<std::string> names;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // has_value says whether another argument follows. value() consumes it by advancing i, so
        // the loop then skips it.
        const bool has_value = i + 1 < argc;
        auto value = [&]() -> std::string { return argv[++i]; };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--list-models") {
            options.list_models = true;
        } else if (arg.rfind("--", 0) == 0 && !has_value) {
            error = "option " + arg + " needs a value or is unknown";
            return false;
        } else if (arg == "--address") {
            options.address = value();
            in_addr address {};
            if (::inet_pton(AF_INET, options.address.c_str(), &address) != 1) {
                error = "--address takes an IPv4 address, not '" + options.address + "'";
                return false;
            }
            if ((ntohl(address.s_addr) >> 24) != 127) {
                error = "kvr_sim serves loopback addresses (127.x.y.z) only, not " + options.address;
                return false;
            }
        } else if (arg == "--socket-port-base") {
            if (!parse_port(arg, value(), options.socket_port_base, error)) {
                return false;
            }
        } else if (arg == "--control-port") {
            if (!parse_port(arg, value(), options.control_port, error)) {
                return false;
            }
        } else if (arg == "--core-port") {
            if (!parse_port(arg, value(), options.core_port, error)) {
                return false;
            }
        } else if (arg == "--max-recv-size") {
            const std::string text = value();
            long size = 0;
            if (!parse_number(text, min_recv_size, max_recv_size, size)) {
                error = "--max-recv-size takes bytes from " + std::to_string(min_recv_size) + " to " +
                        std::to_string(max_recv_size) + ", not '" + text + "'";
                return false;
            }
            options.max_recv_size = static_cast<std::uint32_t>(size);
        } else if (arg == "--keep-output") {
            const std::string name = value();
            int index = 0;
            // Only the form of the name is checked here. configure later checks that the
            // instrument is served.
            if (!parse_instrument_name(name, index)) {
                error = "--keep-output takes an instrument, inst<N>, not '" + name + "'";
                return false;
            }
            options.keep_output.push_back(name);
        } else if (arg == "--fault" || arg == "--idn" || arg == "--reply") {
            // The pair goes unchanged to faults, identities or replies, chosen by the option. Its
            // left side is checked only in configure.
            std::pair<std::string, std::string> pair;
            const std::string text = value();
            if (!split_pair(text, pair)) {
                error = arg + " takes <left>=<right>, not '" + text + "'";
                return false;
            }
            (arg == "--fault" ? options.faults : arg == "--idn" ? options.identities : options.replies)
                .push_back(pair);
        } else if (arg.rfind("--", 0) == 0) {
            error = "unknown option " + arg;
            return false;
        } else {
            // A bare argument names an instrument. The names set rejects the same inst<N> given
            // twice.
            std::pair<std::string, std::string> pair;
            instrument_option_t instrument;
            if (!split_pair(arg, pair) || !parse_instrument_name(pair.first, instrument.index)) {
                error = "instruments are given as inst<N>=<model>, not '" + arg + "'";
                return false;
            }
            if (!names.insert(pair.first).second) {
                error = pair.first + " is given twice";
                return false;
            }
            instrument.name = pair.first;
            instrument.model = pair.second;
            options.instruments.push_back(instrument);
        }
    }
    // The default instrument applies only when no instrument argument was given.
    if (options.instruments.empty()) {
        options.instruments.push_back(instrument_option_t {"inst0", 0, "generic"});
    }
    // The sum is computed in int before main casts it to 16 bits. For example, base 65530 with
    // inst9 gives 65539 and fails here.
    for (const instrument_option_t& instrument : options.instruments) {
        if (options.socket_port_base + instrument.index > 65535) {
            error = "the raw socket port of " + instrument.name + " would be beyond 65535";
            return false;
        }
    }
    return true;
}

}  // namespace kvr_sim
