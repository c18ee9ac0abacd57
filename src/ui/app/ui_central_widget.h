#pragma once
// One device window: its resource tree on the left, its operate tabs on the
// right, and the device manager that ties them to the instrument.
//
// Threads: GUI only. Destruction cuts the back-end's notices, then deletes
// the device manager (which hands the back-end to the registry's reaper),
// and only then the widgets.

#include <QSplitter>

#include <string>

#include <pugixml.hpp>

class ui_connect_window_t;
class ui_device_mngr_t;
class ui_operate_window_t;

class ui_central_widget_t : public QSplitter {
    Q_OBJECT
public:
    ui_central_widget_t(const std::string& model, const pugi::xml_node& cfg_data, QWidget* parent = nullptr);
    ~ui_central_widget_t() override;

    ui_device_mngr_t* device_mngr() const { return m_pdevice_mngr; }
    ui_connect_window_t* connect_window() const { return m_pconnect_window; }
    ui_operate_window_t* operate_window() const { return m_poperate_window; }

    // Registers with the status-bar manager and shows this window's state.
    void become_current();
    void refresh(bool scan);
    // Asks the tree to connect res, as a double-click on it would.
    void connect_resource(const QString& res);
    // True while something runs that must not be cut short (a firmware update).
    bool busy() const;

private:
    ui_device_mngr_t* m_pdevice_mngr;
    ui_connect_window_t* m_pconnect_window;
    ui_operate_window_t* m_poperate_window;
};
