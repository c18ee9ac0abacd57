#pragma once
// TCPIP SOCKET resources: raw TCP; answers end at the termination character,
// a line feed unless the client changes it.

#include <memory>
#include <string>

#include "visa/visa_transport.h"

std::unique_ptr<visa_transport_t> visa_open_socket(const std::string& host, std::uint16_t port, ViUInt32 timeout_ms,
                                                   ViStatus& status);
