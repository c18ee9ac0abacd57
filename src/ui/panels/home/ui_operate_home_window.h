#pragma once
// The Home panel of a device window.
// Thread: GUI only.

#include "plib/plib_types.h"
#include "ui/panels/ui_operate_base_window.h"

class ui_operate_home_window_t : public ui_operate_base_window_t {
    Q_OBJECT
public:
    ui_operate_home_window_t(QWidget* parent, ui_device_mngr_t* pdevice_mngr);

Q_SIGNALS:
    void channel_priority_changed(plib_ch_t ch);

public Q_SLOTS:
    // type: 0 new readings, 1 the first channel's buffer is full.
    void update_measurement(int type);
    void process_list_run_state_change(plib_ch_t ch);
    void process_import_list_success();
};
