/*
 * Turns one device window's connect and disconnect requests into work on its back-end. process
 * checks the binding rules on the GUI thread and hands cfg_main_t::connect to the runner. When the
 * work ends, finish applies the result: it binds or releases the resource in the registry, emits
 * the signals and updates the status bar. m_resource records the window's binding and is set only
 * after bind_mngr succeeds. Each run_io brackets a runner item with begin_busy and end_busy, so
 * busy() and busy_changed follow the runner's pending count. The destructor detaches the runner
 * and gives the bundle and runner to the registry.
 */
#include "ui/mngr/ui_device_mngr.h"

#include "cfg/cfg_main.h"
#include "ui/app/ui_connect_window.h"
#include "ui/app/ui_operate_window.h"
#include "ui/dialogs/ui_dialogs.h"
#include "ui/mngr/backend_mngr.h"
#include "ui/mngr/ui_connect_mngr.h"
#include "ui/mngr/ui_status_bar_mngr.h"
#include "ui/ui_log.h"

ui_device_mngr_t::ui_device_mngr_t(QWidget* pwindow, const std::string& model, const pugi::xml_node& cfg_data)
    : m_pwindow(pwindow),
      m_model(model),
      m_pbackend(ui_connect_mngr::instance().create_mngr(model, cfg_data)),
      m_prunner(std::make_unique<ui_io_runner_t>(this))
{
}

ui_device_mngr_t::~ui_device_mngr_t()
{
    // Detached before the handover, so no done already queued can call finish or end_busy on this
    // manager.
    m_prunner->detach();
    // m_resource tells the registry which bound entry to drop when the bundle was bound.
    ui_connect_mngr::instance().destroy_mngr(m_pbackend, m_resource, std::move(m_prunner));
}

cfg_main_t* ui_device_mngr_t::cfg() const
{
    return m_pbackend->cfg();
}

void ui_device_mngr_t::wire_views(ui_connect_window_t* pconnect_view, ui_operate_window_t* poperate_view)
{
    m_pconnect_view = pconnect_view;
    m_poperate_view = poperate_view;
    if (pconnect_view != nullptr) {
        connect(pconnect_view, &ui_connect_window_t::connect_device, this, &ui_device_mngr_t::process_connect);
        connect(pconnect_view, &ui_connect_window_t::disconnect_device, this, &ui_device_mngr_t::process_disconnect);
    }
}

void ui_device_mngr_t::process_connect(QString res)
{
    process(res.toStdString(), PLIB_SWITCH_ON);
}

void ui_device_mngr_t::process_disconnect(QString res)
{
    process(res.toStdString(), PLIB_SWITCH_OFF);
}

QWidget* ui_device_mngr_t::box_parent() const
{
    if (m_pconnect_view != nullptr) {
        return m_pconnect_view;
    }
    return m_pwindow;
}

void ui_device_mngr_t::process(const std::string& res, plib_switch_t on)
{
    if (res.empty()) {
        return;
    }
    if (busy()) {
        // One instrument operation at a time; the window shows what runs.
        qCInfo(ui_log).noquote() << QString::fromStdString(res) << "refused: the window is busy";
        return;
    }
    // A bound window may act only on its own resource, and an unbound one may not take a resource
    // another window holds. Example: a window bound to A that is asked for B gets the first
    // message.
    if (!m_resource.empty()) {
        if (m_resource != res) {
            ui_dialogs::information(box_parent(), QStringLiteral("Tips"),
                                    QStringLiteral("Window already bound other resource!"));
            return;
        }
    } else if (ui_connect_mngr::instance().is_bound(res)) {
        ui_dialogs::information(box_parent(), QStringLiteral("Tips"),
                                QStringLiteral("Resource is already bound by other window!"));
        return;
    }

    cfg_main_t* pcfg = cfg();
    // Set on the GUI thread before the work is queued, so the connect or disconnect acts on res.
    pcfg->set_resource(res);
    if (on == PLIB_SWITCH_OFF) {
        // Polls on a closing session would fail and count towards the failure notice.
        pcfg->acq_off();
    }
    const QString text = (on == PLIB_SWITCH_ON ? QStringLiteral("Connecting to %1 ...")
                                               : QStringLiteral("Disconnecting from %1 ..."))
                             .arg(QString::fromStdString(res));
    // The work captures only pcfg and on. this and res are used only in done, which is dropped
    // once the manager has detached its runner.
    run_io<int>(
        text,
        [pcfg, on] {
            const int code = pcfg->connect(on);
            if (code == CFG_CONNECT_IDENTIFY_FAILED) {
                // Identification left the session open.
                pcfg->set_resource(std::string());
                pcfg->connect(PLIB_SWITCH_OFF);
            }
            return code;
        },
        [this, res, on](int code) { finish(res, on, code); });
}

void ui_device_mngr_t::release(const std::string& res)
{
    // Only the resource this window holds is released; any other res leaves the binding alone.
    if (!res.empty() && res == m_resource) {
        ui_connect_mngr::instance().unbind_mngr(res);
        m_resource.clear();
    }
}

void ui_device_mngr_t::finish(const std::string& res, plib_switch_t on, int code)
{
    const QString qres = QString::fromStdString(res);
    if (code == CFG_CONNECT_OK) {
        if (on == PLIB_SWITCH_ON) {
            // A window reconnecting its own resource is already bound and skips binding.
            if (m_resource.empty()) {
                if (!ui_connect_mngr::instance().bind_mngr(res, m_pbackend)) {
                    // Another window took the resource while this one connected.
                    cfg_main_t* pcfg = cfg();
                    pcfg->acq_off();
                    // Queued before this done returns, so the outer end_busy sees it pending and
                    // the window stays busy. Its done is null, and m_resource stays empty.
                    run_io<int>(QStringLiteral("Disconnecting from %1 ...").arg(qres),
                                [pcfg] { return pcfg->connect(PLIB_SWITCH_OFF); }, nullptr);
                    ui_dialogs::information(box_parent(), QStringLiteral("Tips"),
                                            QStringLiteral("Resource is already bound by other window!"));
                    return;
                }
                m_resource = res;
            }
            Q_EMIT connect_over(qres);
        } else {
            release(res);
            Q_EMIT disconnect_over(qres);
        }
        // Emitted for both directions, after connect_over or disconnect_over.
        Q_EMIT connect_change(on);
        ui_status_bar_mngr_t& status = ui_status_bar_mngr_t::instance();
        status.set_device_text(m_pwindow, qres);
        // 1 means connected and 0 disconnected; refresh_status uses -1 when there is no resource.
        status.set_state(m_pwindow, on == PLIB_SWITCH_ON ? 1 : 0);
        return;
    }
    if (code == CFG_CONNECT_IDENTIFY_FAILED) {
        // The work has already cleared the configuration's resource and closed the session.
        // release drops a binding only if this window held res.
        release(res);
        ui_dialogs::information(box_parent(), QStringLiteral("Tips"), QStringLiteral("Model is not match!"));
        return;
    }
    // Any other code leaves the binding and status bar unchanged and is only logged.
    qCDebug(ui_log).noquote() << qres << "connect" << static_cast<int>(on) << "ended with code" << code;
}

void ui_device_mngr_t::begin_busy(const QString& text)
{
    m_busy_text = text;
    Q_EMIT busy_changed(true, text);
}

void ui_device_mngr_t::end_busy()
{
    // Cleared only when nothing else is pending, so a chain of items shows as one busy span.
    if (!m_prunner->busy()) {
        m_busy_text.clear();
        Q_EMIT busy_changed(false, QString());
    }
}

void ui_device_mngr_t::set_window_disabled(bool disabled)
{
    // m_pwindow is a QPointer and becomes null once the window is deleted.
    if (m_pwindow != nullptr) {
        m_pwindow->setDisabled(disabled);
    }
}

void ui_device_mngr_t::refresh_status()
{
    ui_status_bar_mngr_t& status = ui_status_bar_mngr_t::instance();
    if (!m_resource.empty()) {
        status.set_device_text(m_pwindow, QString::fromStdString(m_resource));
        // Read from the configuration's snapshot, so a bound window whose session is not connected
        // shows 0.
        status.set_state(m_pwindow, cfg()->get_resource_snapshot().connected != 0 ? 1 : 0);
    } else {
        status.set_device_text(m_pwindow, QStringLiteral("Unavailable"));
        status.set_state(m_pwindow, -1);
    }
}
