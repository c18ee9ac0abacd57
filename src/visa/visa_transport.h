#pragma once
// One open instrument connection. A session serialises calls into its
// transport; only interrupt() may be called while another call runs.

#include <memory>

#include "visa/visa.h"
#include "visa/visa_rsrc_name.h"

struct visa_io_settings_t {
    ViUInt32 timeout_ms = 2000;
    bool term_char_enabled = false;
    ViByte term_char = '\n';
    bool send_end = true;
};

class visa_transport_t {
public:
    virtual ~visa_transport_t() = default;

    // VI_SUCCESS once all count bytes are written (ending the message when
    // send_end); within the time-out and a small margin, whatever the instrument does.
    virtual ViStatus write(const ViByte* data, ViUInt32 count, ViUInt32& written, const visa_io_settings_t& io) = 0;
    // VI_SUCCESS when the answer ended (END), else VI_SUCCESS_TERM_CHAR when
    // the termination character ended the read, else VI_SUCCESS_MAX_CNT when
    // count bytes were read and more may follow.
    virtual ViStatus read(ViByte* data, ViUInt32 count, ViUInt32& got, const visa_io_settings_t& io) = 0;
    virtual ViStatus clear(const visa_io_settings_t& /*io*/) { return VI_SUCCESS; }
    virtual ViStatus read_stb(ViUInt16& /*stb*/, const visa_io_settings_t& /*io*/) { return VI_ERROR_NSUP_OPER; }
    // Wakes a blocked call so that closing does not wait out its time-out.
    virtual void interrupt() {}
};

// Opens the resource the name stands for; the time-out bounds connecting.
std::unique_ptr<visa_transport_t> visa_open_transport(const visa_rsrc_name_t& name, ViUInt32 timeout_ms,
                                                      ViStatus& status);
