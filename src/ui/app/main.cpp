// Corvane: controls KVR power supplies from a PC.

#include <QDir>

#include "cfg/cfg_resource_mngr.h"
#include "ui/app/ui_application.h"
#include "ui/app/ui_main_window.h"
#include "ui/app/ui_startup.h"
#include "ui/mngr/ui_connect_mngr.h"

int main(int argc, char** argv)
{
    ui_startup::prepare();
    ui_application_t application(argc, argv);
    // Before the working folder changes, so a relative path means what the user meant.
    const std::string path = ui_startup::setup_path_from_arguments(QCoreApplication::arguments());
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    ui_startup::use_config_folder();
    application.setStyleSheet(ui_startup::load_style_sheet());
    ui_startup::load_font();

    int code = 0;
    {
        ui_main_window_t window(path);
        window.show();
        code = application.exec();
    }
    // Every back-end still held stops its threads before the application object goes.
    ui_connect_mngr::instance().destroy_all();
    // A search still running at exit would use the VISA layer while its
    // process-wide state is being destroyed.
    cfg_resource_mngr_t::instance().stop_scan();
    return code;
}
