#pragma once
// The main window's status bar: the current device and its connection state.
// Thread: GUI only.

#include <QMap>
#include <QStatusBar>

#include <cstdint>

class ui_label_t;

class ui_status_bar_t : public QStatusBar {
    Q_OBJECT
public:
    explicit ui_status_bar_t(QWidget* parent = nullptr);

    // state: -1 unavailable, 0 disconnected, 1 connected; other states show no text.
    void update_status(const QString& device_text, std::int32_t state);

    QString device_label_text() const;
    QString state_label_text() const;

private:
    ui_label_t* m_pdevice_label;
    ui_label_t* m_pstate_label;
    QMap<std::int32_t, QString> m_state_texts;
};
