/*
 * Answers attribute queries for resource-manager and instrument sessions and applies attribute
 * changes to instruments. Both getters first try get_common for the version and manufacturer
 * attributes that every session shares, then fall back to their own switch. Values go out through
 * put, which copies the raw bytes of the chosen type, or put_text, which writes a terminated
 * string of at most VI_FIND_BUFLEN - 1 characters. The setter holds the instrument's attr_mutex
 * while it checks a value and stores it into instr.io. It answers VI_ERROR_ATTR_READONLY for
 * attributes it knows but will not change, and VI_ERROR_NSUP_ATTR for ones it does not know.
 */
#include "visa/visa_attributes.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr ViVersion IMPLEMENTATION_VERSION = 0x00100000;  // 1.0
constexpr const char* MANUFACTURER = "Corvane";

// Writes exactly sizeof(T) bytes, so each call names T to match the attribute's type;
// put<ViUInt16>, for example, writes 2 bytes into the caller's buffer.
template <typename T>
ViStatus put(void* value, T data)
{
    std::memcpy(value, &data, sizeof data);
    return VI_SUCCESS;
}

// Like copy_name, this assumes a caller buffer of VI_FIND_BUFLEN characters and always terminates
// the text.
ViStatus put_text(void* value, const std::string& text)
{
    const std::size_t length = std::min<std::size_t>(text.size(), VI_FIND_BUFLEN - 1);
    std::memcpy(value, text.data(), length);
    static_cast<char*>(value)[length] = '\0';
    return VI_SUCCESS;
}

// handled tells the caller whether the attribute was one of the shared ones, so a
// VI_ERROR_NSUP_ATTR from here is not yet the final answer.
ViStatus get_common(ViAttr attribute, void* value, bool& handled)
{
    handled = true;
    switch (attribute) {
    case VI_ATTR_RSRC_SPEC_VERSION:
        return put<ViVersion>(value, VI_SPEC_VERSION);
    case VI_ATTR_RSRC_IMPL_VERSION:
        return put<ViVersion>(value, IMPLEMENTATION_VERSION);
    case VI_ATTR_RSRC_MANF_NAME:
        return put_text(value, MANUFACTURER);
    default:
        handled = false;
        return VI_ERROR_NSUP_ATTR;
    }
}

bool is_boolean(ViAttrState value)
{
    // Only exactly VI_TRUE or VI_FALSE passes; any other nonzero value is rejected rather than
    // taken as true.
    return value == VI_TRUE || value == VI_FALSE;
}

}  // namespace

ViStatus visa_get_rm_attribute(ViSession handle, ViAttr attribute, void* value)
{
    bool handled = false;
    const ViStatus status = get_common(attribute, value, handled);
    if (handled) {
        return status;
    }
    if (attribute == VI_ATTR_RM_SESSION) {
        return put<ViSession>(value, handle);
    }
    if (attribute == VI_ATTR_RSRC_NAME) {
        // A resource manager has no resource name, so it reports an empty string.
        return put_text(value, "");
    }
    return VI_ERROR_NSUP_ATTR;
}

ViStatus visa_get_instr_attribute(visa_instr_t& instr, ViSession /*handle*/, ViAttr attribute, void* value)
{
    bool handled = false;
    const ViStatus status = get_common(attribute, value, handled);
    if (handled) {
        return status;
    }
    // The settings are copied once, so every answer in the switch comes from one snapshot.
    const visa_io_settings_t io = instr.io_settings();
    const visa_rsrc_name_t& name = instr.name;
    // These flags decide which interface-specific attributes are answered; on any other interface
    // those attributes give VI_ERROR_NSUP_ATTR.
    const bool tcpip = name.intf_type == VI_INTF_TCPIP;
    const bool usb = name.intf_type == VI_INTF_USB;
    switch (attribute) {
    case VI_ATTR_TMO_VALUE:
        return put<ViUInt32>(value, io.timeout_ms);
    case VI_ATTR_TERMCHAR:
        return put<ViUInt8>(value, io.term_char);
    case VI_ATTR_TERMCHAR_EN:
        return put<ViBoolean>(value, io.term_char_enabled ? VI_TRUE : VI_FALSE);
    case VI_ATTR_SEND_END_EN:
        return put<ViBoolean>(value, io.send_end ? VI_TRUE : VI_FALSE);
    case VI_ATTR_SUPPRESS_END_EN:
        return put<ViBoolean>(value, VI_FALSE);
    case VI_ATTR_IO_PROT:
        return put<ViUInt16>(value, 1);  // normal
    case VI_ATTR_RSRC_NAME:
        return put_text(value, name.canonical());
    case VI_ATTR_RSRC_CLASS:
        return put_text(value, name.rsrc_class);
    case VI_ATTR_INTF_TYPE:
        return put<ViUInt16>(value, name.intf_type);
    case VI_ATTR_INTF_NUM:
        return put<ViUInt16>(value, name.board);
    case VI_ATTR_RM_SESSION:
        return put<ViSession>(value, instr.rm);
    case VI_ATTR_TCPIP_ADDR:
    case VI_ATTR_TCPIP_HOSTNAME:
        return tcpip ? put_text(value, name.host) : VI_ERROR_NSUP_ATTR;
    case VI_ATTR_TCPIP_DEVICE_NAME:
        // The device name exists only for TCPIP INSTR resources, and the port only for TCPIP
        // SOCKET resources.
        return tcpip && name.rsrc_class == "INSTR" ? put_text(value, name.device_name) : VI_ERROR_NSUP_ATTR;
    case VI_ATTR_TCPIP_PORT:
        return tcpip && name.rsrc_class == "SOCKET" ? put<ViUInt16>(value, name.port) : VI_ERROR_NSUP_ATTR;
    case VI_ATTR_MANF_ID:
        return usb ? put<ViUInt16>(value, name.manf_id) : VI_ERROR_NSUP_ATTR;
    case VI_ATTR_MODEL_CODE:
        return usb ? put<ViUInt16>(value, name.model_code) : VI_ERROR_NSUP_ATTR;
    case VI_ATTR_USB_SERIAL_NUM:
        return usb ? put_text(value, name.serial) : VI_ERROR_NSUP_ATTR;
    case VI_ATTR_USB_INTFC_NUM:
        // A negative usb_interface is reported as 0.
        return usb ? put<ViInt16>(value, static_cast<ViInt16>(name.usb_interface < 0 ? 0 : name.usb_interface))
                   : VI_ERROR_NSUP_ATTR;
    default:
        return VI_ERROR_NSUP_ATTR;
    }
}

ViStatus visa_set_instr_attribute(visa_instr_t& instr, ViAttr attribute, ViAttrState value)
{
    // Holding attr_mutex keeps concurrent changes to the same instrument's settings from
    // interleaving.
    std::lock_guard<std::mutex> lock(instr.attr_mutex);
    switch (attribute) {
    case VI_ATTR_TMO_VALUE:
        // Values that do not fit in ViUInt32 are rejected rather than truncated.
        if (value > 0xFFFFFFFFULL) {
            return VI_ERROR_NSUP_ATTR_STATE;
        }
        instr.io.timeout_ms = static_cast<ViUInt32>(value);
        return VI_SUCCESS;
    case VI_ATTR_TERMCHAR:
        // The terminator is one byte: 0x0A is accepted, 0x10A is rejected.
        if (value > 0xFF) {
            return VI_ERROR_NSUP_ATTR_STATE;
        }
        instr.io.term_char = static_cast<ViByte>(value);
        return VI_SUCCESS;
    case VI_ATTR_TERMCHAR_EN:
        if (!is_boolean(value)) {
            return VI_ERROR_NSUP_ATTR_STATE;
        }
        instr.io.term_char_enabled = value == VI_TRUE;
        return VI_SUCCESS;
    case VI_ATTR_SEND_END_EN:
        if (!is_boolean(value)) {
            return VI_ERROR_NSUP_ATTR_STATE;
        }
        instr.io.send_end = value == VI_TRUE;
        return VI_SUCCESS;
    case VI_ATTR_SUPPRESS_END_EN:
        // END suppression cannot be turned on; only VI_FALSE is accepted, which matches what the
        // getter reports.
        return value == VI_FALSE ? VI_SUCCESS : VI_ERROR_NSUP_ATTR_STATE;
    // These are the attributes the getters report but that cannot be changed.
    case VI_ATTR_RSRC_NAME:
    case VI_ATTR_RSRC_CLASS:
    case VI_ATTR_INTF_TYPE:
    case VI_ATTR_INTF_NUM:
    case VI_ATTR_RM_SESSION:
    case VI_ATTR_RSRC_SPEC_VERSION:
    case VI_ATTR_RSRC_IMPL_VERSION:
    case VI_ATTR_RSRC_MANF_NAME:
    case VI_ATTR_TCPIP_ADDR:
    case VI_ATTR_TCPIP_HOSTNAME:
    case VI_ATTR_TCPIP_PORT:
    case VI_ATTR_TCPIP_DEVICE_NAME:
    case VI_ATTR_MANF_ID:
    case VI_ATTR_MODEL_CODE:
    case VI_ATTR_USB_SERIAL_NUM:
    case VI_ATTR_USB_INTFC_NUM:
        return VI_ERROR_ATTR_READONLY;
    default:
        return VI_ERROR_NSUP_ATTR;
    }
}
