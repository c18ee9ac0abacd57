#pragma once
// The About dialog: logo, version and build, and the acknowledgment of the
// open-source libraries the program uses. Thread: GUI only.

#include <QDialog>

class QLabel;
class QPushButton;

class ui_about_window_t : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* VERSION = "V1.0.3R1";
    static constexpr const char* BUILD = "2025/11/28";

    explicit ui_about_window_t(QWidget* parent = nullptr);

    QPushButton* acknowledgment_button() const { return m_pack; }
    QLabel* info_label() const { return m_pinfo; }

private:
    QPushButton* m_plogo;
    QPushButton* m_pack;
    QLabel* m_pinfo;
};
