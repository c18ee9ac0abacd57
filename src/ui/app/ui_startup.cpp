/*
 * Holds main()'s start-up steps: application attributes and names, the set-up file from the
 * command line, the configuration folder for the resource manager, the style sheet and the font.
 */
#include "ui/app/ui_startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QStandardPaths>

#include "cfg/cfg_resource_mngr.h"
#include "ui/ui_log.h"

namespace ui_startup {

void prepare()
{
    // These attributes take effect only when set before the application object is built.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QCoreApplication::setOrganizationName(QStringLiteral("corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("corvane"));
    ui_log_apply_environment();
}

std::string setup_path_from_arguments(const QStringList& arguments)
{
    // arguments.at(0) is the program itself. Example: setup.power as first argument in a run from
    // /tmp gives /tmp/setup.power.
    if (arguments.size() < 2 || arguments.at(1).isEmpty()) {
        return std::string();
    }
    return QFileInfo(arguments.at(1)).absoluteFilePath().toStdString();
}

QString config_folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

void use_config_folder()
{
    const QString folder = config_folder();
    // The folder is handed over only when it is known and exists or could be created; otherwise
    // set_folder is not called.
    if (!folder.isEmpty() && QDir().mkpath(folder)) {
        cfg_resource_mngr_t::set_folder(folder.toStdString());
    }
}

QString load_style_sheet()
{
    static const char* const STYLE_SHEETS[] = {":/qss/ui.qss"};
    QString style;
    for (const char* name : STYLE_SHEETS) {
        QFile file(QString::fromLatin1(name));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        style += QString::fromUtf8(file.readAll());
    }
    return style;
}

QStringList load_font()
{
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/wqy-microhei.ttc"));
    // A negative id means the registration failed.
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    qCDebug(ui_log) << "font family:" << families;
    if (!families.isEmpty()) {
        QApplication::setFont(QFont(families.first()));
    }
    return families;
}

}  // namespace ui_startup
