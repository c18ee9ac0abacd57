/*
 * Chooses a transport by interface type and resource class: VXI-11 for TCPIP INSTR, a raw socket
 * for TCPIP SOCKET, and usbtmc for USB INSTR.
 */
#include "visa/visa_transport.h"

#include "visa/visa_socket.h"
#include "visa/visa_usbtmc.h"
#include "visa/visa_vxi11.h"

std::unique_ptr<visa_transport_t> visa_open_transport(const visa_rsrc_name_t& name, ViUInt32 timeout_ms,
                                                      ViStatus& status)
{
    if (name.intf_type == VI_INTF_TCPIP && name.rsrc_class == "INSTR") {
        return visa_open_vxi11(name.host, name.device_name, timeout_ms, status);
    }
    if (name.intf_type == VI_INTF_TCPIP && name.rsrc_class == "SOCKET") {
        return visa_open_socket(name.host, name.port, timeout_ms, status);
    }
    if (name.intf_type == VI_INTF_USB && name.rsrc_class == "INSTR") {
        return visa_open_usbtmc(name, timeout_ms, status);
    }
    // Any other combination, such as USB RAW or any GPIB name, gets VI_ERROR_RSRC_NFOUND without
    // an attempt to connect.
    status = VI_ERROR_RSRC_NFOUND;
    return nullptr;
}
