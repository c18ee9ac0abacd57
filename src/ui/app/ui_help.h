#pragma once
// The user manual and the acknowledgment page, HTML files installed in the
// folder "help" next to the executable, opened in the desktop's browser.
// Thread: GUI only.

#include <QString>
#include <QUrl>

namespace ui_help {

// help/<page> next to the executable, as a file address.
QUrl page_url(const QString& page);
// The manual's index (English; the Chinese entry opens it until a Chinese manual exists).
QUrl manual_url();
QUrl acknowledgment_url();
// The address "Website" opens: the one set at build time, else the manual.
QUrl website_url();
// Opens the address in the desktop's browser; false when none could be started.
bool open(const QUrl& url);

// What open() does, replaceable by tests (null restores the browser).
using opener_t = bool (*)(const QUrl& url);
void set_opener(opener_t opener);

}  // namespace ui_help
