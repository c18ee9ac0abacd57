#pragma once
// The main window: device tabs, menu bar and status bar.
// Thread: GUI only. Closing it while a firmware update runs is refused.

#include <QMainWindow>

#include <string>

class ui_manage_window_t;
class ui_menu_bar_t;
class ui_status_bar_t;

class ui_main_window_t : public QMainWindow {
    Q_OBJECT
public:
    // A non-empty path is a set-up file to recall at once.
    explicit ui_main_window_t(const std::string& path, QWidget* parent = nullptr);
    ~ui_main_window_t() override;

    ui_manage_window_t* manage_window() const { return m_pmanage_window; }
    ui_menu_bar_t* menu_bar() const { return m_pmenu_bar; }
    ui_status_bar_t* status_bar() const { return m_pstatus_bar; }

protected:
    void closeEvent(QCloseEvent* pevent) override;

private:
    ui_manage_window_t* m_pmanage_window;
    ui_menu_bar_t* m_pmenu_bar;
    ui_status_bar_t* m_pstatus_bar;
};
