/*
 * Wave panel: it is built through the base panel, and both measurement slots accept their int and
 * do nothing.
 */
#include "ui/panels/wave/ui_operate_wave_window.h"

ui_operate_wave_window_t::ui_operate_wave_window_t(QWidget* parent, ui_device_mngr_t* pdevice_mngr)
    : ui_operate_base_window_t(parent, pdevice_mngr)
{
}

void ui_operate_wave_window_t::update_measurement(int) {}

void ui_operate_wave_window_t::wave_vector_buff_full_process(int) {}
