/*
 * Builds the main window around the manage window holding the tabs, with a menu bar and status bar
 * tied to it, and registers the status bar with the status-bar manager. A start-up path is
 * recalled at once; later recalls come from the menu bar. Teardown clears the registrations before
 * deleting the tabs, and a close is refused while the tabs report busy.
 */
#include "ui/app/ui_main_window.h"

#include <QCloseEvent>

#include "ui/app/ui_manage_window.h"
#include "ui/app/ui_menu_bar.h"
#include "ui/dialogs/ui_dialogs.h"
#include "ui/mngr/ui_status_bar_mngr.h"
#include "ui/widgets/ui_status_bar.h"

ui_main_window_t::ui_main_window_t(const std::string& path, QWidget* parent) : QMainWindow(parent)
{
    m_pmanage_window = new ui_manage_window_t(this);
    m_pmenu_bar = new ui_menu_bar_t(m_pmanage_window, this);
    m_pstatus_bar = new ui_status_bar_t(m_pmanage_window);
    // The manager holds this status bar until the destructor resets it to null.
    ui_status_bar_mngr_t::instance().set_status_bar(m_pstatus_bar);
    setWindowIcon(QIcon(QStringLiteral(":/image/Corvane.ico")));
    setWindowTitle(QStringLiteral("Corvane"));
    resize(1024, 512);
    setCentralWidget(m_pmanage_window);
    setMenuBar(m_pmenu_bar);
    setStatusBar(m_pstatus_bar);
    connect(m_pmenu_bar, &ui_menu_bar_t::recall_config_data_from_xml_file_signal, m_pmanage_window,
            [this](const std::string& recall_path) { m_pmanage_window->recall(recall_path); });
    if (!path.empty()) {
        m_pmanage_window->recall(path);
    }
}

ui_main_window_t::~ui_main_window_t()
{
    ui_status_bar_mngr_t::instance().set_status_bar(nullptr);
    // Both registrations are cleared first so nothing reaches the status bar or a current window
    // while they are destroyed.
    ui_status_bar_mngr_t::instance().set_current_window(nullptr);
    // The tabs go first: their back-ends stop calling into widgets.
    delete m_pmanage_window;
    m_pmanage_window = nullptr;
}

void ui_main_window_t::closeEvent(QCloseEvent* pevent)
{
    if (m_pmanage_window != nullptr && m_pmanage_window->busy()) {
        ui_dialogs::information(this, QStringLiteral("Tips"),
                                QStringLiteral("A firmware update is running; wait until it ends!"));
        // Ignoring the event keeps the window open; the user must close again after the update
        // ends.
        pevent->ignore();
        return;
    }
    QMainWindow::closeEvent(pevent);
}
