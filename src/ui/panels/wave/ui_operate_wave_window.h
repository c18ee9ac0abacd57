#pragma once
// The Wave panel of a device window.
// Thread: GUI only.

#include "plib/plib_types.h"
#include "ui/panels/ui_operate_base_window.h"

class ui_operate_wave_window_t : public ui_operate_base_window_t {
    Q_OBJECT
public:
    ui_operate_wave_window_t(QWidget* parent, ui_device_mngr_t* pdevice_mngr);

public Q_SLOTS:
    void update_measurement(int type);
    void wave_vector_buff_full_process(int type);
};
