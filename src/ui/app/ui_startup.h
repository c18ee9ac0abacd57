#pragma once
// The steps of start-up that main() runs in order, each usable on its own.
// Thread: GUI.

#include <QString>
#include <QStringList>

#include <string>

namespace ui_startup {

// Before the application object: high-DPI scaling, the "corvane" log switch.
void prepare();
// The set-up file named on the command line (the first argument after the
// program), made absolute against the current folder; empty without one.
std::string setup_path_from_arguments(const QStringList& arguments);
// The folder the resource list file lives in: the user's configuration folder.
QString config_folder();
// Points the resource manager at config_folder(); before its first use.
void use_config_folder();
// The compiled-in style sheets, concatenated; a missing one contributes nothing.
QString load_style_sheet();
// Registers the compiled-in font and makes it the default; returns the
// families its registration reported (empty when it failed).
QStringList load_font();

}  // namespace ui_startup
