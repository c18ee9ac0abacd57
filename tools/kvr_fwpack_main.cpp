// kvr_fwpack: builds a firmware file from a payload file.
//
//   kvr_fwpack --product N [--format ads|orca-a] [--key HEX32] <payload> <output>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kvr_fwpack.h"

namespace {

// Exit status for bad arguments; file errors return 1 and success returns 0.
constexpr int exit_usage = 2;

// Prints why and the usage text to stderr and returns exit_usage, so each error path can return
// its result directly.
int usage(const char* why)
{
    std::fprintf(stderr,
        "kvr_fwpack: %s\n"
        "usage: kvr_fwpack --product N [--format ads|orca-a] [--key HEX32] <payload> <output>\n"
        "  ads (default): the encrypted format; N's low 8 bits name the product, the key\n"
        "                 defaults to the one this build decodes with\n"
        "  orca-a:        the old plain format of the Orca-A units (no product, no key)\n",
        why);
    return exit_usage;
}

// Needs exactly two hex digits per key byte, and strtoul must consume each pair whole. "1A" gives
// 0x1A, while "1G" stops after one digit and is refused.
bool parse_key(const std::string& hex, fwpack_key_t& key)
{
    if (hex.size() != 2 * key.size()) {
        return false;
    }
    for (std::size_t i = 0; i < key.size(); ++i) {
        const std::string pair = hex.substr(2 * i, 2);
        char* end = nullptr;
        const unsigned long value = std::strtoul(pair.c_str(), &end, 16);
        if (end != pair.c_str() + 2) {
            return false;
        }
        key[i] = static_cast<std::uint8_t>(value);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string format = "ads";
    std::string product_text;
    fwpack_key_t key = upgrade_key();
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given last has no value and falls through to the unknown-option branch, so a
        // trailing --product reports "unknown option --product".
        const bool has_value = i + 1 < argc;
        if (arg == "--product" && has_value) {
            product_text = argv[++i];
        } else if (arg == "--format" && has_value) {
            format = argv[++i];
        } else if (arg == "--key" && has_value) {
            if (!parse_key(argv[++i], key)) {
                return usage("--key takes 32 hex digits");
            }
        } else if (arg == "--help" || arg == "-h") {
            usage("builds a firmware file");
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            return usage(("unknown option " + arg).c_str());
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2) {
        return usage("give the payload file and the output file");
    }
    if (format != "ads" && format != "orca-a") {
        return usage("--format takes ads or orca-a");
    }
    // For ads, strtol must consume the whole text, so an empty value or "12x" is refused. For
    // orca-a the product is parsed but not used.
    char* end = nullptr;
    const long product = std::strtol(product_text.c_str(), &end, 10);
    if (format == "ads" && (product_text.empty() || *end != '\0')) {
        return usage("--product takes the product identifier, a decimal number");
    }

    std::ifstream in(paths[0], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kvr_fwpack: cannot read %s\n", paths[0].c_str());
        return 1;
    }
    // Reads every byte, whitespace included; the extra parentheses keep the declaration from
    // parsing as a function.
    const std::vector<std::uint8_t> payload((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<std::uint8_t> file
        = format == "ads" ? fwpack_ads(payload, static_cast<int>(product), key) : fwpack_orca_a(payload);
    std::ofstream out(paths[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    out.close();
    // The stream is checked after close, so a failure while flushing is also reported.
    if (!out) {
        std::fprintf(stderr, "kvr_fwpack: cannot write %s\n", paths[1].c_str());
        return 1;
    }
    std::printf("%s: %zu bytes, payload %zu bytes\n", paths[1].c_str(), file.size(), payload.size());
    return 0;
}
