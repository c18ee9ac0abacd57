/*
 * List panel built on the base panel; its channel-priority slot accepts the signal and does
 * nothing.
 */
#include "ui/panels/list/ui_operate_list_window.h"

ui_operate_list_window_t::ui_operate_list_window_t(QWidget* parent, ui_device_mngr_t* pdevice_mngr)
    : ui_operate_base_window_t(parent, pdevice_mngr)
{
}

void ui_operate_list_window_t::process_channel_priority_change(plib_ch_t) {}
