/*
 * Builds one device window as a horizontal splitter, resource tree left and operate tabs right,
 * both tied to a device manager it creates and deletes itself.
 */
#include "ui/app/ui_central_widget.h"

#include "ui/app/ui_connect_window.h"
#include "ui/app/ui_operate_window.h"
#include "ui/mngr/ui_device_mngr.h"
#include "ui/mngr/ui_status_bar_mngr.h"

ui_central_widget_t::ui_central_widget_t(const std::string& model, const pugi::xml_node& cfg_data, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent), m_pdevice_mngr(new ui_device_mngr_t(this, model, cfg_data))
{
    // The manager already exists from the initializer, since both views take it at construction.
    m_pconnect_window = new ui_connect_window_t(m_pdevice_mngr, this);
    m_poperate_window = new ui_operate_window_t(this, m_pdevice_mngr);
    // The two connections recolour the tree when a connect or disconnect ends.
    m_pdevice_mngr->wire_views(m_pconnect_window, m_poperate_window);
    connect(m_pdevice_mngr, &ui_device_mngr_t::connect_over, m_pconnect_window,
            &ui_connect_window_t::device_connected);
    connect(m_pdevice_mngr, &ui_device_mngr_t::disconnect_over, m_pconnect_window,
            &ui_connect_window_t::device_disconnected);
    addWidget(m_pconnect_window);
    addWidget(m_poperate_window);
    setHandleWidth(1);
    setOpaqueResize(true);
    setChildrenCollapsible(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Index 1 is the operate window, so extra width goes to it and the tree keeps its width.
    setStretchFactor(1, 1);
}

ui_central_widget_t::~ui_central_widget_t()
{
    // Detaching first stops back-end notices reaching widgets about to go; the manager is deleted
    // before Qt deletes the child widgets.
    m_poperate_window->detach_backend();
    delete m_pdevice_mngr;
    m_pdevice_mngr = nullptr;
}

void ui_central_widget_t::become_current()
{
    ui_status_bar_mngr_t::instance().set_current_window(this);
    m_pdevice_mngr->refresh_status();
}

void ui_central_widget_t::refresh(bool scan)
{
    m_pconnect_window->refresh_resource(scan);
}

void ui_central_widget_t::connect_resource(const QString& res)
{
    // Emitting the tree's own signal takes the same path as a double-click.
    Q_EMIT m_pconnect_window->connect_device(res);
}

bool ui_central_widget_t::busy() const
{
    return m_poperate_window->busy();
}
