/*
 * Wraps QApplication; notify passes every event to the base class unchanged.
 */
#include "ui/app/ui_application.h"

ui_application_t::ui_application_t(int& argc, char** argv) : QApplication(argc, argv)
{
}

bool ui_application_t::notify(QObject* preceiver, QEvent* pevent)
{
    return QApplication::notify(preceiver, pevent);
}
