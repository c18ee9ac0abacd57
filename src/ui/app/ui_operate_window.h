#pragma once
// The right half of a device window: the panels its driver allows, as tabs.
// Carries the remote service's and the acquisition's notices to the GUI
// thread, pauses polling while the SCPI or Upgrade tab is shown, and
// disconnects the device when the remote service reports that communication
// failed.
//
// Threads: GUI only. The back-end's callbacks run on the "remote" worker and
// the timer thread; they reach this window only through its two notify
// bridges, which detach_backend() cuts before the back-end goes.

#include <QMetaType>
#include <QPointer>
#include <QTabWidget>

#include "plib/plib_types.h"

class ui_device_mngr_t;
class ui_notify_bridge_t;
class ui_operate_home_window_t;
class ui_operate_list_window_t;
class ui_operate_scpi_window_t;
class ui_operate_upgrade_window_t;
class ui_operate_wave_window_t;

Q_DECLARE_METATYPE(plib_ch_t)
Q_DECLARE_METATYPE(plib_switch_t)

class ui_operate_window_t : public QTabWidget {
    Q_OBJECT
public:
    static constexpr int MIN_WIDTH = 850;

    ui_operate_window_t(QWidget* parent, ui_device_mngr_t* pdevice_mngr);
    ~ui_operate_window_t() override;

    // No notice of the back-end reaches this window after this returns.
    void detach_backend();
    // True while something runs that must not be cut short (a firmware update).
    bool busy() const;
    // True while polling is off because the SCPI or Upgrade tab is shown.
    bool acq_paused() const { return m_acq_paused; }

    ui_operate_home_window_t* home() const { return m_phome; }
    ui_operate_wave_window_t* wave() const { return m_pwave; }
    ui_operate_list_window_t* list() const { return m_plist; }
    ui_operate_scpi_window_t* scpi() const { return m_pscpi; }
    ui_operate_upgrade_window_t* upgrade() const { return m_pupgrade; }

Q_SIGNALS:
    void recv_remote_notify(int type);
    void measurement_change(int type);

public Q_SLOTS:
    void process_tabbar_clicked(int tab);
    void process_current_changed(int index);
    void process_connect_change(plib_switch_t state);
    void process_remote_notify(int type);

private:
    bool pauses_acq(QWidget* ppanel) const;

    QPointer<ui_device_mngr_t> m_pdevice_mngr;
    ui_operate_home_window_t* m_phome = nullptr;
    ui_operate_wave_window_t* m_pwave = nullptr;
    ui_operate_list_window_t* m_plist = nullptr;
    ui_operate_scpi_window_t* m_pscpi = nullptr;
    ui_operate_upgrade_window_t* m_pupgrade = nullptr;
    ui_notify_bridge_t* m_premote_bridge;
    ui_notify_bridge_t* m_pacq_bridge = nullptr;
    bool m_attached = true;
    // Per window: a pause started here is resumed here.
    bool m_acq_paused = false;
};
