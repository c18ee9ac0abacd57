#pragma once
// Remembers which device window is current and writes its device text and
// connection state into the main window's status bar.
// Thread: GUI only; process-wide, created on first use.

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>

class ui_status_bar_t;

class ui_status_bar_mngr_t : public QObject {
    Q_OBJECT
public:
    static ui_status_bar_mngr_t& instance();

    // The one status bar written to; null for none.
    void set_status_bar(ui_status_bar_t* pstatus_bar);
    void set_current_window(QObject* pwindow);
    QObject* current_window() const { return m_pwindow; }
    // Ignored (false) unless window is the current one.
    bool set_device_text(QObject* pwindow, const QString& text);
    bool set_state(QObject* pwindow, std::int32_t state);
    // "Unavailable" and -1 without changing what is stored.
    void show_unavailable();
    void show();

private:
    ui_status_bar_mngr_t() = default;
    void show(const QString& text, std::int32_t state);

    QPointer<ui_status_bar_t> m_pstatus_bar;
    QPointer<QObject> m_pwindow;
    QString m_text = QStringLiteral("Unavailable");
    std::int32_t m_state = -1;
};
