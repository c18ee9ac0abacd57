/*
 * Sends every message box and file dialog through two helpers, which either ask the installed
 * answerer or show the real Qt dialog. The folder of the last chosen file is kept so that the next
 * dialog starts there. Open and save both start in start_folder(). A non-empty result updates the
 * remembered folder, and save also appends the caller's suffix when the chosen name has none.
 */
#include "ui/dialogs/ui_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// Not owned. Set by set_answerer; null means the real dialogs are shown.
ui_dialog_answerer_t* g_panswerer = nullptr;
// Absolute folder of the last file chosen; empty until a file has been picked.
QString g_last_folder;

QMessageBox::StandardButton show_box(QWidget* parent, const ui_box_t& box)
{
    // With an answerer installed no widget is shown and its answer is returned as the pressed
    // button.
    if (g_panswerer != nullptr) {
        return g_panswerer->answer_box(box);
    }
    switch (box.kind) {
    case ui_box_kind_t::INFORMATION:
        return QMessageBox::information(parent, box.title, box.text, QMessageBox::Ok);
    case ui_box_kind_t::WARNING:
        return QMessageBox::warning(parent, box.title, box.text, QMessageBox::Ok);
    case ui_box_kind_t::QUESTION:
        return QMessageBox::warning(parent, box.title, box.text, QMessageBox::Yes | QMessageBox::No);
    }
    // Reached only for a kind outside the enum. NoButton is not Yes, so confirm then returns
    // false.
    return QMessageBox::NoButton;
}

QString run_file_dialog(QWidget* parent, const ui_file_request_t& request)
{
    if (g_panswerer != nullptr) {
        return g_panswerer->answer_file(request);
    }
    if (request.mode == ui_file_mode_t::OPEN) {
        return QFileDialog::getOpenFileName(parent, request.caption, request.directory, request.filter);
    }
    return QFileDialog::getSaveFileName(parent, request.caption, request.directory, request.filter);
}

void remember_folder(const QString& path)
{
    if (!path.isEmpty()) {
        // absolutePath drops the file name: "/home/u/data/run.csv" gives "/home/u/data".
        g_last_folder = QFileInfo(path).absolutePath();
    }
}

}  // namespace

namespace ui_dialogs {

void information(QWidget* parent, const QString& title, const QString& text)
{
    show_box(parent, {ui_box_kind_t::INFORMATION, title, text});
}

void warning(QWidget* parent, const QString& title, const QString& text)
{
    show_box(parent, {ui_box_kind_t::WARNING, title, text});
}

bool confirm(QWidget* parent, const QString& title, const QString& text)
{
    // Any button other than Yes, including NoButton, yields false.
    return show_box(parent, {ui_box_kind_t::QUESTION, title, text}) == QMessageBox::Yes;
}

QString start_folder()
{
    // A remembered folder that no longer exists falls back to the home folder.
    if (!g_last_folder.isEmpty() && QDir(g_last_folder).exists()) {
        return g_last_folder;
    }
    return QDir::homePath();
}

QString open_file(QWidget* parent, const QString& caption, const QString& filter)
{
    const QString path = run_file_dialog(parent, {ui_file_mode_t::OPEN, caption, start_folder(), filter});
    remember_folder(path);
    return path;
}

QString save_file(QWidget* parent, const QString& caption, const QString& filter, const QString& suffix)
{
    QString path = run_file_dialog(parent, {ui_file_mode_t::SAVE, caption, start_folder(), filter});
    // A cancel returns before the suffix step, so an empty name never turns into just the suffix.
    if (path.isEmpty()) {
        return path;
    }
    // The native dialogs of Linux desktops do not add the filter's suffix.
    if (QFileInfo(path).suffix().isEmpty()) {
        // Example: "trace" with suffix ".csv" becomes "trace.csv", while "trace.txt" is kept
        // because it already has a suffix.
        path += suffix;
    }
    remember_folder(path);
    return path;
}

void set_answerer(ui_dialog_answerer_t* panswerer)
{
    g_panswerer = panswerer;
}

}  // namespace ui_dialogs
