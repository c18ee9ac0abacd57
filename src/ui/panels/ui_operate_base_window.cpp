/*
 * Base panel constructor: a frame under parent that stores the device manager pointer without
 * owning it.
 */
#include "ui/panels/ui_operate_base_window.h"

ui_operate_base_window_t::ui_operate_base_window_t(QWidget* parent, ui_device_mngr_t* pdevice_mngr)
    : QFrame(parent), m_pdevice_mngr(pdevice_mngr)
{
}
