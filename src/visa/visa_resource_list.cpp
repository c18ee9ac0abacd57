/*
 * Builds the list of resource names a search considers. USB instruments come from scanning sysfs
 * for usbtmc nodes under class/usbmisc and reading the vendor, product and serial files of each
 * node's parent USB device. Configured names come from an environment variable and from a resource
 * file; both are parsed with visa_parse_rsrc_name and kept in canonical form. visa_known_resources
 * merges the two lists with USB devices first and drops configured names that repeat a found
 * device. The sysfs and /dev roots are read from environment variables.
 */
#include "visa/visa_resource_list.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "visa/visa.h"
#include "visa/visa_rsrc_name.h"

namespace fs = std::filesystem;

namespace {

// An unset variable and one set to the empty string both give the fallback.
std::string env_or(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// Trailing carriage returns and spaces are stripped. A missing or unreadable file gives an empty
// string, because line starts empty and getline on a failed stream leaves it empty.
std::string read_first_line(const fs::path& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

// XDG_CONFIG_HOME wins when it is set and non-empty. With neither it nor HOME set, the result is
// an empty path, which visa_configured_resources treats as having no file.
fs::path default_resource_file()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config) {
        return fs::path(config) / "corvane" / "visa-resources";
    }
    const char* home = std::getenv("HOME");
    return home && *home ? fs::path(home) / ".config" / "corvane" / "visa-resources" : fs::path();
}

// Appends each parseable word in canonical form unless it is already present, so names keep the
// order of their first appearance; unparseable words are skipped. ';' and ',' become spaces before
// splitting, so "TCPIP::a::INSTR;GPIB::5" gives "TCPIP0::a::inst0::INSTR" and "GPIB0::5::INSTR".
// With comments set, everything from the first '#' on a line is dropped.
void add_names(std::istream& in, bool comments, std::vector<std::string>& names)
{
    std::string line;
    while (std::getline(in, line)) {
        if (comments) {
            line = line.substr(0, line.find('#'));
        }
        std::replace_if(line.begin(), line.end(), [](char c) { return c == ';' || c == ','; }, ' ');
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            const auto parsed = visa_parse_rsrc_name(word);
            if (!parsed) {
                continue;
            }
            const std::string canonical = parsed->canonical();
            if (std::find(names.begin(), names.end(), canonical) == names.end()) {
                names.push_back(canonical);
            }
        }
    }
}

}  // namespace

// A missing usbmisc directory gives an empty list. Each entry pairs the canonical name with the
// device file of the same node name under the dev root.
std::vector<visa_usb_device_t> visa_find_usbtmc_devices()
{
    const fs::path sysfs = env_or("CORVANE_VISA_SYSFS_ROOT", "/sys");
    const fs::path dev = env_or("CORVANE_VISA_DEV_ROOT", "/dev");
    std::vector<visa_usb_device_t> devices;

    std::error_code error;
    fs::directory_iterator entries(sysfs / "class" / "usbmisc", error);
    if (error) {
        return devices;
    }
    std::vector<std::string> nodes;
    for (const auto& entry : entries) {
        const std::string node = entry.path().filename().string();
        // rfind at position 0 is a prefix test, so this keeps usbtmc0, usbtmc1 and so on.
        if (node.rfind("usbtmc", 0) == 0) {
            nodes.push_back(node);
        }
    }
    // Directory order is unspecified. Sorting by name gives the same order on every call; as plain
    // strings, usbtmc10 sorts before usbtmc2.
    std::sort(nodes.begin(), nodes.end());

    for (const auto& node : nodes) {
        // The node's device is the USB interface; its parent is the USB device.
        const fs::path interface_dir = fs::canonical(sysfs / "class" / "usbmisc" / node / "device", error);
        if (error) {
            continue;
        }
        // Only the resolved path has the device directory as its parent; the unresolved link's
        // parent is the node's class directory.
        const fs::path device_dir = interface_dir.parent_path();
        visa_rsrc_name_t name;
        name.intf_type = VI_INTF_USB;
        name.rsrc_class = "INSTR";
        try {
            // sysfs stores the ids as bare hex digits, hence base 16. stoul throws on empty or
            // non-hex text, and the catch below then skips the node.
            name.manf_id = static_cast<std::uint16_t>(std::stoul(read_first_line(device_dir / "idVendor"), nullptr, 16));
            name.model_code =
                static_cast<std::uint16_t>(std::stoul(read_first_line(device_dir / "idProduct"), nullptr, 16));
            const std::string interface_number = read_first_line(interface_dir / "bInterfaceNumber");
            // bInterfaceNumber is hex as well. Interface 0, or a missing file, is stored as -1 so
            // that canonical() leaves the interface field out: "00" gives
            // USB0::0x1234::0x0001::S1::INSTR, while "01" inserts ::1 before ::INSTR.
            const int number = interface_number.empty() ? 0 : std::stoi(interface_number, nullptr, 16);
            name.usb_interface = number == 0 ? -1 : number;
        } catch (const std::exception&) {
            continue;  // not the sysfs files of a USB device
        }
        name.serial = read_first_line(device_dir / "serial");
        // parse_usb rejects an empty serial field, so a device without a serial file gets a
        // placeholder instead.
        if (name.serial.empty()) {
            name.serial = "NONE";
        }
        // Only names a client can open again.
        const auto reparsed = visa_parse_rsrc_name(name.canonical());
        // The sysfs serial may contain characters that parse_usb rejects (anything other than
        // letters, digits, '_', '-' and '.'). Such a device is left out rather than listed under a
        // name that cannot be opened.
        if (!reparsed) {
            continue;
        }
        devices.push_back({reparsed->canonical(), (dev / node).string()});
    }
    return devices;
}

// Names from CORVANE_VISA_RESOURCES come first, then names from the file. The variable's text is
// not searched for '#' comments. A missing or unreadable file adds nothing and is not an error.
std::vector<std::string> visa_configured_resources()
{
    std::vector<std::string> names;
    if (const char* listed = std::getenv("CORVANE_VISA_RESOURCES")) {
        std::istringstream in(listed);
        add_names(in, false, names);
    }
    // An empty CORVANE_VISA_RESOURCE_FILE also falls back to the default path.
    const fs::path file = env_or("CORVANE_VISA_RESOURCE_FILE", default_resource_file().string());
    if (!file.empty()) {
        std::ifstream in(file);
        if (in) {
            add_names(in, true, names);
        }
    }
    return names;
}

// Both lists are canonical, so exact string comparison is enough to skip configured names that
// match a USB device already found.
std::vector<std::string> visa_known_resources()
{
    std::vector<std::string> names;
    for (const auto& device : visa_find_usbtmc_devices()) {
        names.push_back(device.rsrc_name);
    }
    for (auto& name : visa_configured_resources()) {
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(std::move(name));
        }
    }
    return names;
}
