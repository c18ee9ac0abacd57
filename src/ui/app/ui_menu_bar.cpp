/*
 * Builds the File and Help menus and ties their actions to the tab manager: Refresh and Exit call
 * it directly, Recall hands the chosen path out through a signal, and Save asks the connection
 * manager to write every device. Save starts disabled and follows device_count_change, so it is
 * enabled only while at least one device tab is open.
 */
#include "ui/app/ui_menu_bar.h"

#include <QCoreApplication>
#include <QMenu>

#include "ui/app/ui_about_window.h"
#include "ui/app/ui_help.h"
#include "ui/app/ui_manage_window.h"
#include "ui/dialogs/ui_dialogs.h"
#include "ui/mngr/ui_connect_mngr.h"

namespace {

const QString FILE_CAPTION = QStringLiteral("Select file path");
const QString FILE_FILTER = QStringLiteral("power(*.power)");

}  // namespace

ui_menu_bar_t::ui_menu_bar_t(ui_manage_window_t* pmanage_window, QWidget* parent)
    : QMenuBar(parent), m_pmanage_window(pmanage_window), m_pabout(new ui_about_window_t(this))
{
    m_pfile_menu = addMenu(tr("&File"));
    m_psave = m_pfile_menu->addAction(QStringLiteral("Save"), this, &ui_menu_bar_t::save_slot, QKeySequence(Qt::CTRL + Qt::Key_S));
    m_psave->setEnabled(false);
    m_precall = m_pfile_menu->addAction(QStringLiteral("Recall"), this, &ui_menu_bar_t::recall_slot,
                                        QKeySequence(Qt::CTRL + Qt::Key_R));
    m_prefresh = m_pfile_menu->addAction(QStringLiteral("Refresh"), this,
                                         [this] { m_pmanage_window->refresh(true, -1); }, QKeySequence(Qt::Key_F5));
    m_pfile_menu->addSeparator();
    m_pexit = m_pfile_menu->addAction(
        QStringLiteral("Exit"), this,
        [this] {
            // Quitting is refused during a firmware update; otherwise exit(0) leaves the event
            // loop with status 0.
            if (m_pmanage_window->busy()) {
                ui_dialogs::information(this, QStringLiteral("Tips"),
                                        QStringLiteral("A firmware update is running; wait until it ends!"));
                return;
            }
            QCoreApplication::exit(0);
        },
        QKeySequence(Qt::CTRL + Qt::Key_Q));

    m_phelp_menu = addMenu(tr("&Help"));
    QMenu* pcontents = m_phelp_menu->addMenu(tr("Contents"));
    // One manual for now, in English.
    m_phelp_cn = pcontents->addAction(QStringLiteral("Help_CN"), this, [] { ui_help::open(ui_help::manual_url()); });
    m_phelp_en = pcontents->addAction(QStringLiteral("Help_EN"), this, [] { ui_help::open(ui_help::manual_url()); });
    m_pwebsite = m_phelp_menu->addAction(QStringLiteral("Website"), this, [] { ui_help::open(ui_help::website_url()); });
    m_pabout_action = m_phelp_menu->addAction(QStringLiteral("About"), this, [this] { m_pabout->exec(); });

    connect(m_pmanage_window, &ui_manage_window_t::device_count_change, this,
            &ui_menu_bar_t::process_device_count_changed);
}

void ui_menu_bar_t::process_device_count_changed(int cnt)
{
    m_psave->setEnabled(cnt >= 1);
}

void ui_menu_bar_t::save_slot()
{
    const QString path = ui_dialogs::save_file(this, FILE_CAPTION, FILE_FILTER, QStringLiteral(".power"));
    // An empty path means the dialog was cancelled, and nothing is written.
    if (path.isEmpty()) {
        return;
    }
    // Paths are UTF-8 on Linux, whatever the locale says.
    if (!ui_connect_mngr::instance().save_all(path.toStdString())) {
        ui_dialogs::warning(this, QStringLiteral("Warnning!"),
                            QStringLiteral("The set-up file could not be written: %1").arg(path));
    }
}

void ui_menu_bar_t::recall_slot()
{
    const QString path = ui_dialogs::open_file(this, FILE_CAPTION, FILE_FILTER);
    if (path.isEmpty()) {
        return;
    }
    // The bar performs no recall itself; whatever is connected to this signal does.
    Q_EMIT recall_config_data_from_xml_file_signal(path.toStdString());
}
