#pragma once
// VISA resource names: parsing by the standard's grammar and the canonical form.

#include <cstdint>
#include <optional>
#include <string>

struct visa_rsrc_name_t {
    std::uint16_t intf_type = 0;  // VI_INTF_TCPIP, VI_INTF_USB, ...
    std::uint16_t board = 0;
    std::string rsrc_class;  // "INSTR", "SOCKET", "RAW" or "INTFC"

    // TCPIP
    std::string host;  // IPv6 addresses without their brackets
    std::string device_name;  // INSTR: the VXI-11 device, "inst0" when left out
    std::uint16_t port = 0;  // SOCKET

    // USB
    std::uint16_t manf_id = 0;
    std::uint16_t model_code = 0;
    std::string serial;
    int usb_interface = -1;  // -1 when left out

    // GPIB
    int gpib_primary = -1;
    int gpib_secondary = -1;

    // The name spelled the standard way, for example "TCPIP0::10.0.0.5::inst0::INSTR".
    std::string canonical() const;
};

// Empty when the name does not follow the grammar.
std::optional<visa_rsrc_name_t> visa_parse_rsrc_name(const std::string& name);
