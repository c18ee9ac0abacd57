#pragma once
// The resources a search looks at: USB instruments bound to the usbtmc driver,
// and the TCPIP resources listed in the configuration. Nothing is discovered
// on the network.
//
// Environment:
//   CORVANE_VISA_RESOURCES      resource names separated by ';', ',' or white space
//   CORVANE_VISA_RESOURCE_FILE  a file with one resource name per line ('#' starts a comment);
//                               default $XDG_CONFIG_HOME/corvane/visa-resources
//                               (or ~/.config/corvane/visa-resources)
//   CORVANE_VISA_SYSFS_ROOT     where sysfs is mounted, default /sys
//   CORVANE_VISA_DEV_ROOT       where device files live, default /dev

#include <string>
#include <vector>

struct visa_usb_device_t {
    std::string rsrc_name;  // canonical "USB0::0x....::0x....::<serial>::INSTR"
    std::string device_path;  // the usbtmc character device
};

std::vector<visa_usb_device_t> visa_find_usbtmc_devices();

// Well-formed configured names in canonical form, each once, in the order given.
std::vector<std::string> visa_configured_resources();

// USB instruments first, then the configured resources.
std::vector<std::string> visa_known_resources();
