#pragma once
// The base of the operate window's panels: a frame that knows its device
// manager (and through it the device's configuration and I/O runner).
// Thread: GUI only. The device manager goes before the panel: a panel's
// destructor must not use it.

#include <QFrame>

class ui_device_mngr_t;

class ui_operate_base_window_t : public QFrame {
    Q_OBJECT
public:
    ui_operate_base_window_t(QWidget* parent, ui_device_mngr_t* pdevice_mngr);

protected:
    ui_device_mngr_t* m_pdevice_mngr;
};
