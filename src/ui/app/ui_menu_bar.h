/*
 * Declares the menu bar over a ui_manage_window_t, which it asks for busy state and device count
 * and drives for refresh; the accessors expose each action and the About dialog.
 */
#pragma once
// The main window's menus: File (Save, Recall, Refresh, Exit) and Help
// (manual, website, About). Thread: GUI only.

#include <QMenuBar>

#include <string>

class QAction;
class QMenu;
class ui_about_window_t;
class ui_manage_window_t;

class ui_menu_bar_t : public QMenuBar {
    Q_OBJECT
public:
    ui_menu_bar_t(ui_manage_window_t* pmanage_window, QWidget* parent = nullptr);

    QAction* save_action() const { return m_psave; }
    QAction* recall_action() const { return m_precall; }
    QAction* refresh_action() const { return m_prefresh; }
    QAction* exit_action() const { return m_pexit; }
    QAction* help_cn_action() const { return m_phelp_cn; }
    QAction* help_en_action() const { return m_phelp_en; }
    QAction* website_action() const { return m_pwebsite; }
    QAction* about_action() const { return m_pabout_action; }
    ui_about_window_t* about_window() const { return m_pabout; }

Q_SIGNALS:
    // Emitted by recall_slot with the chosen path converted to UTF-8.
    void recall_config_data_from_xml_file_signal(std::string path);

public Q_SLOTS:
    void process_device_count_changed(int cnt);
    void save_slot();
    void recall_slot();

private:
    // Not owned here; the Refresh and Exit actions dereference it on every trigger.
    ui_manage_window_t* m_pmanage_window;
    ui_about_window_t* m_pabout;
    QMenu* m_pfile_menu;
    QMenu* m_phelp_menu;
    // Disabled until device_count_change reports at least one device.
    QAction* m_psave;
    QAction* m_precall;
    QAction* m_prefresh;
    QAction* m_pexit;
    QAction* m_phelp_cn;
    QAction* m_phelp_en;
    QAction* m_pwebsite;
    QAction* m_pabout_action;
};
