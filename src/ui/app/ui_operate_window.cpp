/*
 * Builds one device's operation tabs from its driver's abilities and links them: measurement
 * notices fan out to the Home and Wave panels, and the Home and List panels exchange channel
 * priority, list run state and list import. Notices from back-end threads arrive through notify
 * bridges as signals on the GUI thread. Tab changes and connection changes switch polling off and
 * on through the configuration object, with m_acq_paused recording a pause this window began.
 * detach_backend, run at the latest by the destructor, stops all of it once.
 */
#include "ui/app/ui_operate_window.h"

#include <QTabBar>

#include "acq/acq_main.h"
#include "cfg/cfg_main.h"
#include "drv/drv_if.h"
#include "remote/remote_main.h"
#include "ui/app/ui_connect_window.h"
#include "ui/bridge/ui_notify_bridge.h"
#include "ui/mngr/backend_mngr.h"
#include "ui/mngr/ui_device_mngr.h"
#include "ui/panels/home/ui_operate_home_window.h"
#include "ui/panels/list/ui_operate_list_window.h"
#include "ui/panels/scpi/ui_operate_scpi_window.h"
#include "ui/panels/upgrade/ui_operate_upgrade_window.h"
#include "ui/panels/wave/ui_operate_wave_window.h"

ui_operate_window_t::ui_operate_window_t(QWidget* parent, ui_device_mngr_t* pdevice_mngr)
    : QTabWidget(parent), m_pdevice_mngr(pdevice_mngr), m_premote_bridge(new ui_notify_bridge_t(this))
{
    // Registered so that these types can travel through queued signal connections.
    qRegisterMetaType<plib_ch_t>("plib_ch_t");
    qRegisterMetaType<plib_switch_t>("plib_switch_t");

    backend_mngr_t* pbackend = pdevice_mngr->backend();
    drv_if_t* pdriver = pbackend->driver();
    // A driver that is not a power supply gets no Home, Wave or List tab; Scpi is added for every
    // driver and Upgrade only when the driver supports it.
    const bool generic = !pdriver->is_power_supply();
    if (!generic) {
        m_phome = new ui_operate_home_window_t(this, pdevice_mngr);
        m_pwave = new ui_operate_wave_window_t(this, pdevice_mngr);
        m_plist = new ui_operate_list_window_t(this, pdevice_mngr);
        addTab(m_phome, QStringLiteral("Home"));
        addTab(m_pwave, QStringLiteral("Wave"));
        addTab(m_plist, QStringLiteral("List"));
    }
    m_pscpi = new ui_operate_scpi_window_t(this, pdevice_mngr);
    addTab(m_pscpi, QStringLiteral("Scpi"));
    if (pdriver->support_upgrade()) {
        m_pupgrade = new ui_operate_upgrade_window_t(this, pdevice_mngr);
        addTab(m_pupgrade, QStringLiteral("Upgrade"));
    }
    setMinimumWidth(MIN_WIDTH);

    const std::function<void(int)> remote_callback = m_premote_bridge->callback();
    pbackend->remote()->set_notify([remote_callback](plib_remote_notify_t type) { remote_callback(type); });
    connect(m_premote_bridge, &ui_notify_bridge_t::notified, this, &ui_operate_window_t::recv_remote_notify);
    // The acquisition bridge exists only when a panel consumes measurements, so a generic device
    // leaves the acquisition callback unset.
    if (m_phome != nullptr || m_pwave != nullptr) {
        m_pacq_bridge = new ui_notify_bridge_t(this);
        const std::function<void(int)> acq_callback = m_pacq_bridge->callback();
        pbackend->acq()->set_notify_callback([acq_callback](plib_acq_notify_t type) { acq_callback(type); });
        connect(m_pacq_bridge, &ui_notify_bridge_t::notified, this, &ui_operate_window_t::measurement_change);
    }

    connect(pdevice_mngr, &ui_device_mngr_t::connect_change, this, &ui_operate_window_t::process_connect_change);
    connect(tabBar(), &QTabBar::tabBarClicked, this, &ui_operate_window_t::process_tabbar_clicked);
    // The keyboard changes tabs too.
    connect(this, &QTabWidget::currentChanged, this, &ui_operate_window_t::process_current_changed);
    // Queued: the slot runs on a later pass of the event loop rather than inside the bridge's
    // emission.
    connect(this, &ui_operate_window_t::recv_remote_notify, this, &ui_operate_window_t::process_remote_notify,
            Qt::QueuedConnection);
    if (m_phome != nullptr) {
        connect(this, &ui_operate_window_t::measurement_change, m_phome, &ui_operate_home_window_t::update_measurement);
    }
    if (m_pwave != nullptr) {
        connect(this, &ui_operate_window_t::measurement_change, m_pwave, &ui_operate_wave_window_t::update_measurement);
        connect(this, &ui_operate_window_t::measurement_change, m_pwave,
                &ui_operate_wave_window_t::wave_vector_buff_full_process);
    }
    if (m_phome != nullptr && m_plist != nullptr) {
        connect(m_phome, &ui_operate_home_window_t::channel_priority_changed, m_plist,
                &ui_operate_list_window_t::process_channel_priority_change);
        connect(m_plist, &ui_operate_list_window_t::list_run_state_changed, m_phome,
                &ui_operate_home_window_t::process_list_run_state_change);
        connect(m_plist, &ui_operate_list_window_t::import_list_successed, m_phome,
                &ui_operate_home_window_t::process_import_list_success);
    }
}

ui_operate_window_t::~ui_operate_window_t()
{
    detach_backend();
}

void ui_operate_window_t::detach_backend()
{
    // Runs once; a second call, such as the destructor's after an earlier detach, returns here.
    if (!m_attached) {
        return;
    }
    m_attached = false;
    // Bridges are cut before the back-end's callbacks are cleared, so a callback a back-end thread
    // already copied posts nothing. If the device manager is already gone, the QPointer is null
    // and the back-end's callbacks are left as they are.
    m_premote_bridge->cut();
    if (m_pacq_bridge != nullptr) {
        m_pacq_bridge->cut();
    }
    if (m_pdevice_mngr != nullptr) {
        backend_mngr_t* pbackend = m_pdevice_mngr->backend();
        pbackend->remote()->set_notify(nullptr);
        pbackend->acq()->set_notify_callback(nullptr);
        pbackend->cfg()->set_list_change_callback(nullptr);
    }
    // Every slot below returns early on this null, so no tab or connection change reaches a
    // detached back-end.
    m_pdevice_mngr = nullptr;
}

bool ui_operate_window_t::busy() const
{
    return m_pupgrade != nullptr && m_pupgrade->busy();
}

bool ui_operate_window_t::pauses_acq(QWidget* ppanel) const
{
    return ppanel != nullptr && (ppanel == m_pscpi || ppanel == m_pupgrade);
}

void ui_operate_window_t::process_tabbar_clicked(int tab)
{
    // A click on the tab already shown changes nothing; any other click
    // arrives again as currentChanged.
    Q_UNUSED(tab);
}

void ui_operate_window_t::process_current_changed(int index)
{
    if (m_pdevice_mngr == nullptr) {
        return;
    }
    cfg_main_t* pcfg = m_pdevice_mngr->cfg();
    // A state of 1 is taken as polling on. Example: polling on, the user opens Scpi, polling goes
    // off and the flag is set; back on Home with polling still off, polling resumes and the flag
    // clears. Polling already off on entering Scpi records nothing, and leaving does not switch it
    // on.
    const bool enabled = pcfg->acq_state() == 1;
    if (pauses_acq(widget(index))) {
        if (enabled) {
            pcfg->acq_off();
            m_acq_paused = true;
        }
    } else if (m_acq_paused && !enabled) {
        pcfg->acq_on();
        m_acq_paused = false;
    }
}

void ui_operate_window_t::process_connect_change(plib_switch_t state)
{
    if (m_pdevice_mngr == nullptr) {
        return;
    }
    cfg_main_t* pcfg = m_pdevice_mngr->cfg();
    // On connect the identity and software version go out through wave() before polling starts.
    if (state == PLIB_SWITCH_ON) {
        cfg_device_identity_t identity;
        pcfg->get_identity(identity);
        pcfg->wave().send_identity(identity);
        pcfg->wave().send_software_version(pcfg->get_software_version());
        if (pauses_acq(currentWidget())) {
            // Connected while the console is shown: poll once the user leaves it.
            m_acq_paused = true;
        } else {
            pcfg->acq_on();
        }
    } else {
        // A disconnect ends polling and drops any pending pause, so the next connect decides
        // afresh.
        pcfg->acq_off();
        m_acq_paused = false;
    }
}

void ui_operate_window_t::process_remote_notify(int type)
{
    // Only the communication-failed notice acts; an empty resource in the snapshot leaves nothing
    // to disconnect.
    if (type != PLIB_REMOTE_NOTIFY_COMM_FAILED || m_pdevice_mngr == nullptr) {
        return;
    }
    const std::string res = m_pdevice_mngr->cfg()->get_resource_snapshot().resource;
    if (!res.empty()) {
        m_pdevice_mngr->process(res, PLIB_SWITCH_OFF);
    }
}
