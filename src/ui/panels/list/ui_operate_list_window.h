#pragma once
// The List panel of a device window.
// Thread: GUI only.

#include "plib/plib_types.h"
#include "ui/panels/ui_operate_base_window.h"

class ui_operate_list_window_t : public ui_operate_base_window_t {
    Q_OBJECT
public:
    ui_operate_list_window_t(QWidget* parent, ui_device_mngr_t* pdevice_mngr);

Q_SIGNALS:
    void list_run_state_changed(plib_ch_t ch);
    void import_list_successed();

public Q_SLOTS:
    void process_channel_priority_change(plib_ch_t ch);
};
