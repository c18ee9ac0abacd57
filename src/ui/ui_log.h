#pragma once
// The user interface's diagnostics: one logging category, "corvane", silent
// unless CORVANE_DEBUG=1 (or QT_LOGGING_RULES) switches it on, so a desktop
// launch does not fill the journal.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(ui_log)

// Switches the category's debug lines on when CORVANE_DEBUG is set to
// anything but "0" or empty. Call once at start-up.
void ui_log_apply_environment();
