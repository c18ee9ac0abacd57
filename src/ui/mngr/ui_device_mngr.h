#pragma once
// The device manager of one device window (or of the add page): owns the
// window's back-end bundle through the registry, connects and disconnects it
// on request of the window's resource tree, enforces one window per resource
// with its messages, and announces the outcome by signals.
//
// Threads: lives on the GUI thread. Connect and disconnect run on the
// manager's I/O runner (its own worker thread); their outcome is handled on
// the GUI thread when the work ends. While work runs the manager is busy
// (busy_changed), and a second connect or disconnect is refused. On
// destruction the bundle and the runner go to the registry's reaper, so
// closing a window never waits for its instrument.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include <pugixml.hpp>

#include "plib/plib_types.h"
#include "ui/mngr/ui_io_runner.h"

class backend_mngr_t;
class cfg_main_t;
class ui_connect_window_t;
class ui_operate_window_t;

class ui_device_mngr_t : public QObject {
    Q_OBJECT
public:
    // window: the widget that owns this manager (key of its status-bar
    // entries); model: the model code the window was opened for.
    ui_device_mngr_t(QWidget* pwindow, const std::string& model, const pugi::xml_node& cfg_data);
    ~ui_device_mngr_t() override;

    void wire_views(ui_connect_window_t* pconnect_view, ui_operate_window_t* poperate_view);

    backend_mngr_t* backend() const { return m_pbackend; }
    cfg_main_t* cfg() const;
    QWidget* window() const { return m_pwindow; }
    const std::string& model() const { return m_model; }
    // The resource this window is bound to; empty while unbound.
    const std::string& resource() const { return m_resource; }
    ui_connect_window_t* connect_view() const { return m_pconnect_view; }
    ui_operate_window_t* operate_view() const { return m_poperate_view; }

    // Connects (on) or disconnects (off) res: binding checks and their
    // messages here, the I/O on the runner, the outcome when it ends.
    void process(const std::string& res, plib_switch_t on);

    // Runs work on this device's I/O runner, done afterwards on the GUI
    // thread (dropped if this manager is gone). Work may use only the bundle
    // and what it captured by value. The manager is busy until done has run.
    template <typename result_t>
    void run_io(const QString& busy_text, std::function<result_t()> work, std::function<void(result_t)> done)
    {
        begin_busy(busy_text);
        m_prunner->run<result_t>(std::move(work), [this, done = std::move(done)](result_t result) {
            if (done) {
                done(result);
            }
            end_busy();
        });
    }
    bool busy() const { return m_prunner->busy(); }
    QString busy_text() const { return m_busy_text; }

    void set_window_disabled(bool disabled);
    // Hands the window's device text and state to the status-bar manager.
    void refresh_status();

Q_SIGNALS:
    void connect_over(QString res);
    void disconnect_over(QString res);
    void connect_change(plib_switch_t state);
    // True when I/O starts with text saying what runs, false when all has ended.
    void busy_changed(bool busy, QString text);

public Q_SLOTS:
    void process_connect(QString res);
    void process_disconnect(QString res);

private:
    void begin_busy(const QString& text);
    void end_busy();
    void finish(const std::string& res, plib_switch_t on, int code);
    void release(const std::string& res);
    QWidget* box_parent() const;

    QPointer<QWidget> m_pwindow;
    std::string m_model;
    std::string m_resource;
    backend_mngr_t* m_pbackend;
    std::unique_ptr<ui_io_runner_t> m_prunner;
    QString m_busy_text;
    ui_connect_window_t* m_pconnect_view = nullptr;  // siblings in the device window, which deletes this manager first
    ui_operate_window_t* m_poperate_view = nullptr;
};
