/*
 * SCPI panel: only passes the parent and the device manager to the base panel.
 */
#include "ui/panels/scpi/ui_operate_scpi_window.h"

ui_operate_scpi_window_t::ui_operate_scpi_window_t(QWidget* parent, ui_device_mngr_t* pdevice_mngr)
    : ui_operate_base_window_t(parent, pdevice_mngr)
{
}

