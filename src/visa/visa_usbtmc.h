#pragma once
// USB INSTR resources through the Linux usbtmc driver's character devices.

#include <memory>

#include "visa/visa_transport.h"

std::unique_ptr<visa_transport_t> visa_open_usbtmc(const visa_rsrc_name_t& name, ViUInt32 timeout_ms,
                                                   ViStatus& status);
