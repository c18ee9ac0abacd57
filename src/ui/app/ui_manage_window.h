#pragma once
// The main window's tabs: the home page first, the add page last, and one
// device window per tab between them.
// Thread: GUI only. The resource manager's change notice arrives through a
// bridge, which the destructor cuts before the tabs go.

#include <QTabWidget>

#include <string>

#include <pugixml.hpp>

#include "plib/plib_types.h"

class ui_central_widget_t;
class ui_manage_add_window_t;
class ui_manage_home_window_t;
class ui_notify_bridge_t;

class ui_manage_window_t : public QTabWidget {
    Q_OBJECT
public:
    // Home and add tabs count.
    static constexpr int TAB_LIMIT = 12;
    // A set-up file naming more devices is refused: each opens a window with
    // its own threads.
    static constexpr int RECALL_LIMIT = 64;

    explicit ui_manage_window_t(QWidget* parent = nullptr);
    ~ui_manage_window_t() override;

    int device_count() const { return count() - 2; }
    // The device window of tab index; null for the home and add tabs.
    ui_central_widget_t* device_window(int index) const;
    ui_manage_home_window_t* home_page() const { return m_phome; }
    ui_manage_add_window_t* add_page() const { return m_padd; }
    int serial() const { return m_serial; }

    bool try_add_device(plib_kvr_model_t model);
    ui_central_widget_t* add_device_tab(plib_kvr_model_t model, const pugi::xml_node& cfg_data);
    // False (and nothing closed) while the window runs a firmware update.
    bool close_tab(int index);
    // False (and nothing closed) while a window runs a firmware update.
    bool close_all();
    // Replaces the device tabs by those of the set-up file; an unreadable
    // file leaves them and says so. False when nothing was recalled.
    bool recall(const std::string& path);
    void refresh(bool scan, int index);
    // True while some device window runs a firmware update.
    bool busy() const;

Q_SIGNALS:
    void device_count_change(int cnt);

public Q_SLOTS:
    void process_resource_connect(QString res);
    void process_current_changed(int index);
    void process_resource_list_change();

private:
    bool refuse_when_busy(ui_central_widget_t* pwindow);

    int m_serial = 0;
    ui_manage_home_window_t* m_phome;
    ui_manage_add_window_t* m_padd;
    ui_notify_bridge_t* m_presource_bridge;
    // The tab the add page opened last, which its connect goes to.
    ui_central_widget_t* m_plast_added = nullptr;
};
