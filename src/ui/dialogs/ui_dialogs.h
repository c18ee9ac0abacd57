#pragma once
// The one door through which the program shows message boxes and file
// dialogs. Every box and file dialog of the program goes through here, so a
// test can install an answerer that records each box and answers it.
// Thread: GUI only.

#include <QMessageBox>
#include <QString>

class QWidget;

enum class ui_box_kind_t {
    INFORMATION,  // one OK button
    WARNING,      // one OK button
    QUESTION,     // a warning box with Yes and No
};

struct ui_box_t {
    ui_box_kind_t kind;
    QString title;
    QString text;
};

enum class ui_file_mode_t { OPEN, SAVE };

struct ui_file_request_t {
    ui_file_mode_t mode;
    QString caption;
    QString directory;  // where the dialog starts
    QString filter;
};

// What a test installs in place of the real dialogs.
class ui_dialog_answerer_t {
public:
    virtual ~ui_dialog_answerer_t() = default;
    // The button pressed: QMessageBox::Ok for the one-button boxes, Yes or No for questions.
    virtual QMessageBox::StandardButton answer_box(const ui_box_t& box) = 0;
    // The chosen path; empty for cancel.
    virtual QString answer_file(const ui_file_request_t& request) = 0;
};

namespace ui_dialogs {

// An information box titled title with one OK button.
void information(QWidget* parent, const QString& title, const QString& text);
// A warning box with one OK button.
void warning(QWidget* parent, const QString& title, const QString& text);
// A warning box with Yes and No; true for Yes.
bool confirm(QWidget* parent, const QString& title, const QString& text);

// A file to read, starting in the last folder used (else the home folder);
// empty when cancelled.
QString open_file(QWidget* parent, const QString& caption, const QString& filter);
// A file to write; suffix (".power", ".csv") is added when the name has no
// suffix. Empty when cancelled.
QString save_file(QWidget* parent, const QString& caption, const QString& filter, const QString& suffix);

// Installs an answerer (not owned) in place of the real dialogs; null restores them.
void set_answerer(ui_dialog_answerer_t* panswerer);
// The folder the next file dialog starts in.
QString start_folder();

}  // namespace ui_dialogs
