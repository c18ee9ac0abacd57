#pragma once
// TCPIP INSTR resources over the VXI-11 core channel (ONC RPC over TCP).

#include <memory>
#include <string>

#include "visa/visa_transport.h"

std::unique_ptr<visa_transport_t> visa_open_vxi11(const std::string& host, const std::string& device_name,
                                                  ViUInt32 timeout_ms, ViStatus& status);
