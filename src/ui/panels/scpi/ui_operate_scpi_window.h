#pragma once
// The SCPI panel of a device window.
// Thread: GUI only.

#include "plib/plib_types.h"
#include "ui/panels/ui_operate_base_window.h"

class ui_operate_scpi_window_t : public ui_operate_base_window_t {
    Q_OBJECT
public:
    ui_operate_scpi_window_t(QWidget* parent, ui_device_mngr_t* pdevice_mngr);
};
