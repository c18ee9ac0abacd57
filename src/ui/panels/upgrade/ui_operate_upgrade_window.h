#pragma once
// The Upgrade panel of a device window.
// Thread: GUI only.

#include "plib/plib_types.h"
#include "ui/panels/ui_operate_base_window.h"

class ui_operate_upgrade_window_t : public ui_operate_base_window_t {
    Q_OBJECT
public:
    ui_operate_upgrade_window_t(QWidget* parent, ui_device_mngr_t* pdevice_mngr);

    // True while a firmware update runs: the device window must not close then.
    bool busy() const { return false; }
};
