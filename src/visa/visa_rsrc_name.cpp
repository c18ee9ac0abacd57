/*
 * Parses VISA resource names and spells them back in canonical form. visa_parse_rsrc_name splits
 * the text at "::" outside brackets, takes the interface keyword and board number from the first
 * field, removes a trailing known resource class (INSTR when none is given), and rejects any empty
 * field. It then passes the remaining fields to a parser for that interface, which fills
 * visa_rsrc_name_t. canonical() rebuilds the text with upper-case keywords, four-digit hex ids and
 * defaults written out, so different spellings of one resource give the same string after parsing.
 */
#include "visa/visa_rsrc_name.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "visa/visa.h"

namespace {

// Longer text is rejected before any splitting.
constexpr std::size_t MAX_NAME_LENGTH = 255;

// Passing each byte as unsigned char keeps bytes above 127 from reaching toupper as negative
// values.
std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// b must already be upper case, since only a is converted.
bool equals_ignoring_case(const std::string& a, const char* b)
{
    return upper(a) == b;
}

// Splits at "::", except inside brackets (an IPv6 address such as [fe80::1]).
std::optional<std::vector<std::string>> split_fields(const std::string& name)
{
    // Starts with one empty field, so text without "::" yields a single field, and a leading "::"
    // yields an empty first field that is rejected later.
    std::vector<std::string> fields(1);
    int depth = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '[') {
            ++depth;
        } else if (c == ']') {
            // A ']' with no open '[' fails.
            if (--depth < 0) {
                return std::nullopt;
            }
        } else if (depth == 0 && c == ':') {
            if (i + 1 >= name.size() || name[i + 1] != ':') {
                return std::nullopt;  // a single colon outside brackets
            }
            fields.emplace_back();
            // Skips the second colon of the pair. In "A:::B" the third colon is then alone and
            // fails on the next pass.
            ++i;
            continue;
        }
        // Brackets stay in the field so parse_host can recognise the IPv6 form.
        fields.back() += c;
    }
    // An unclosed '[' fails.
    if (depth != 0) {
        return std::nullopt;
    }
    return fields;
}

// Digits only, so signs, spaces and hex are refused. A value above max gives empty; for example
// "31" with max 30.
std::optional<unsigned long> parse_decimal(const std::string& text, unsigned long max)
{
    if (text.empty() || text.size() > 10 || !std::all_of(text.begin(), text.end(), ::isdigit)) {
        return std::nullopt;
    }
    const unsigned long value = std::stoul(text);
    if (value > max) {
        return std::nullopt;
    }
    return value;
}

// "0x1AB1" or decimal, at most 16 bits.
std::optional<std::uint16_t> parse_id(const std::string& text)
{
    // Up to four hex digits always fit 16 bits; for example, 0x00FF gives 255. A bare "0x" does
    // not take this branch and then fails the decimal check.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const std::string digits = text.substr(2);
        if (digits.size() > 4 || !std::all_of(digits.begin(), digits.end(), ::isxdigit)) {
            return std::nullopt;
        }
        return static_cast<std::uint16_t>(std::stoul(digits, nullptr, 16));
    }
    const auto value = parse_decimal(text, 0xFFFF);
    if (!value) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*value);
}

bool is_host_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

// A bracketed host must hold a non-empty run of hex digits, ':', '.' or '%' and is returned
// without its brackets. Any other host may contain only letters, digits, '.', '-' and '_'. Only
// the characters are checked.
std::optional<std::string> parse_host(const std::string& text)
{
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        const std::string inner = text.substr(1, text.size() - 2);
        const bool ok = !inner.empty() && std::all_of(inner.begin(), inner.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.' || c == '%';
        });
        return ok ? std::optional<std::string>(inner) : std::nullopt;
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), is_host_char)) {
        return std::nullopt;
    }
    return text;
}

// extra lists the punctuation allowed besides letters and digits.
bool is_word(const std::string& text, const char* extra)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [extra](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::string(extra).find(c) != std::string::npos;
    });
}

// "TCPIP0" -> interface keyword and board number.
bool parse_interface(const std::string& field, std::string& keyword, std::uint16_t& board)
{
    // The leading letters form the keyword, and everything after them must be decimal digits; no
    // digits means board 0. "tcpip" gives TCPIP with board 0, and "GPIB12" gives board 12. "USB-1"
    // fails because "-1" is not all digits.
    std::size_t letters = 0;
    while (letters < field.size() && std::isalpha(static_cast<unsigned char>(field[letters]))) {
        ++letters;
    }
    keyword = upper(field.substr(0, letters));
    const std::string digits = field.substr(letters);
    if (digits.empty()) {
        board = 0;
        return true;
    }
    const auto value = parse_decimal(digits, 0xFFFF);
    if (!value) {
        return false;
    }
    board = static_cast<std::uint16_t>(*value);
    return true;
}

// A class is removed only when a field comes before it, so a lone "INSTR" is read as the interface
// field. Matching ignores case, and the stored class takes the table's upper-case spelling.
// Classes that no interface parser accepts are rejected later; for example, GPIB0::5::MEMACC.
bool take_class(std::vector<std::string>& fields, std::string& rsrc_class)
{
    static const char* classes[] = {"INSTR", "SOCKET", "RAW", "INTFC", "BACKPLANE", "MEMACC", "SERVANT"};
    if (fields.size() > 1) {
        for (const char* known : classes) {
            if (equals_ignoring_case(fields.back(), known)) {
                rsrc_class = known;
                fields.pop_back();
                return true;
            }
        }
    }
    rsrc_class = "INSTR";
    return false;
}

// fields[1] is the host. SOCKET needs exactly one further field, a non-zero port:
// "TCPIP::h::5025::SOCKET" gives port 5025. INSTR takes an optional device name, so "TCPIP::h"
// gets inst0. Every other class fails.
bool parse_tcpip(const std::vector<std::string>& fields, visa_rsrc_name_t& name)
{
    if (fields.size() < 2) {
        return false;
    }
    const auto host = parse_host(fields[1]);
    if (!host) {
        return false;
    }
    name.host = *host;
    if (name.rsrc_class == "SOCKET") {
        const auto port = fields.size() == 3 ? parse_decimal(fields[2], 0xFFFF) : std::nullopt;
        if (!port || *port == 0) {
            return false;
        }
        name.port = static_cast<std::uint16_t>(*port);
        return true;
    }
    if (name.rsrc_class != "INSTR" || fields.size() > 3) {
        return false;
    }
    name.device_name = fields.size() == 3 ? fields[2] : "inst0";
    return is_word(name.device_name, "_,.-[]");
}

// Needs manufacturer, model and serial, plus an optional interface number from 0 to 255, and
// accepts only INSTR or RAW. An explicit interface 0 is kept as 0, so canonical() writes "::0" and
// the result differs from the same name without an interface field.
bool parse_usb(const std::vector<std::string>& fields, visa_rsrc_name_t& name)
{
    if ((name.rsrc_class != "INSTR" && name.rsrc_class != "RAW") || fields.size() < 4 || fields.size() > 5) {
        return false;
    }
    const auto manf = parse_id(fields[1]);
    const auto model = parse_id(fields[2]);
    if (!manf || !model || !is_word(fields[3], "_-.")) {
        return false;
    }
    name.manf_id = *manf;
    name.model_code = *model;
    name.serial = fields[3];
    if (fields.size() == 5) {
        const auto interface_number = parse_decimal(fields[4], 255);
        if (!interface_number) {
            return false;
        }
        name.usb_interface = static_cast<int>(*interface_number);
    }
    return true;
}

// Takes a primary address and an optional secondary address, each from 0 to 30. GPIBn::INTFC takes
// no further field.
bool parse_gpib(const std::vector<std::string>& fields, visa_rsrc_name_t& name)
{
    if (name.rsrc_class == "INTFC") {
        return fields.size() == 1;
    }
    if (name.rsrc_class != "INSTR" || fields.size() < 2 || fields.size() > 3) {
        return false;
    }
    const auto primary = parse_decimal(fields[1], 30);
    if (!primary) {
        return false;
    }
    name.gpib_primary = static_cast<int>(*primary);
    if (fields.size() == 3) {
        const auto secondary = parse_decimal(fields[2], 30);
        if (!secondary) {
            return false;
        }
        name.gpib_secondary = static_cast<int>(*secondary);
    }
    return true;
}

}  // namespace

std::optional<visa_rsrc_name_t> visa_parse_rsrc_name(const std::string& text)
{
    if (text.empty() || text.size() > MAX_NAME_LENGTH) {
        return std::nullopt;
    }
    auto fields = split_fields(text);
    if (!fields) {
        return std::nullopt;
    }
    visa_rsrc_name_t name;
    std::string keyword;
    if (!parse_interface(fields->front(), keyword, name.board)) {
        return std::nullopt;
    }
    take_class(*fields, name.rsrc_class);
    // Checked after the class is removed, so an empty field left over, as in "TCPIP0::::INSTR" or
    // from a trailing "::", fails the whole name.
    if (std::any_of(fields->begin(), fields->end(), [](const std::string& f) { return f.empty(); })) {
        return std::nullopt;
    }

    // An unknown keyword leaves ok false. ASRL accepts only the bare ASRLn::INSTR form.
    bool ok = false;
    if (keyword == "TCPIP") {
        name.intf_type = VI_INTF_TCPIP;
        ok = parse_tcpip(*fields, name);
    } else if (keyword == "USB") {
        name.intf_type = VI_INTF_USB;
        ok = parse_usb(*fields, name);
    } else if (keyword == "GPIB") {
        name.intf_type = VI_INTF_GPIB;
        ok = parse_gpib(*fields, name);
    } else if (keyword == "ASRL") {
        name.intf_type = VI_INTF_ASRL;
        ok = fields->size() == 1 && name.rsrc_class == "INSTR";
    }
    if (!ok) {
        return std::nullopt;
    }
    return name;
}

std::string visa_rsrc_name_t::canonical() const
{
    const std::string board_text = std::to_string(board);
    switch (intf_type) {
    case VI_INTF_TCPIP: {
        // A host containing ':' is an IPv6 address stored without brackets. The brackets are
        // restored so the output splits correctly again.
        const std::string host_text = host.find(':') != std::string::npos ? "[" + host + "]" : host;
        if (rsrc_class == "SOCKET") {
            return "TCPIP" + board_text + "::" + host_text + "::" + std::to_string(port) + "::SOCKET";
        }
        return "TCPIP" + board_text + "::" + host_text + "::" + device_name + "::INSTR";
    }
    case VI_INTF_USB: {
        char ids[32];
        // %04X pads and upper-cases the ids, so manf_id 255 gives 0x00FF. The formatted text is 14
        // characters, well within the buffer.
        std::snprintf(ids, sizeof ids, "0x%04X::0x%04X", manf_id, model_code);
        std::string text = "USB" + board_text + "::" + ids + "::" + serial;
        if (usb_interface >= 0) {
            text += "::" + std::to_string(usb_interface);
        }
        return text + "::" + rsrc_class;
    }
    case VI_INTF_GPIB:
        if (rsrc_class == "INTFC") {
            return "GPIB" + board_text + "::INTFC";
        }
        return "GPIB" + board_text + "::" + std::to_string(gpib_primary) +
               (gpib_secondary >= 0 ? "::" + std::to_string(gpib_secondary) : std::string()) + "::INSTR";
    case VI_INTF_ASRL:
        return "ASRL" + board_text + "::INSTR";
    // Any other interface type gives an empty string.
    default:
        return {};
    }
}
