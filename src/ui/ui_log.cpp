/*
 * Defines the category at warning level and can open its debug and info lines from the
 * environment.
 */
#include "ui/ui_log.h"

Q_LOGGING_CATEGORY(ui_log, "corvane", QtWarningMsg)

void ui_log_apply_environment()
{
    const QByteArray value = qgetenv("CORVANE_DEBUG");
    // Any value other than empty or "0", such as "yes", turns on both levels.
    if (!value.isEmpty() && value != "0") {
        QLoggingCategory::setFilterRules(QStringLiteral("corvane.debug=true\ncorvane.info=true"));
    }
}
