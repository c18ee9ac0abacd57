/*
 * Home panel: it is built through the base panel, and its measurement, list-run and import slots
 * accept their signals and do nothing.
 */
#include "ui/panels/home/ui_operate_home_window.h"

ui_operate_home_window_t::ui_operate_home_window_t(QWidget* parent, ui_device_mngr_t* pdevice_mngr)
    : ui_operate_base_window_t(parent, pdevice_mngr)
{
}

void ui_operate_home_window_t::update_measurement(int) {}

void ui_operate_home_window_t::process_list_run_state_change(plib_ch_t) {}

void ui_operate_home_window_t::process_import_list_success() {}
