/*
 * Builds file addresses of the help pages next to the executable and opens them, through an opener
 * tests can set or else the desktop service.
 */
#include "ui/app/ui_help.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>

namespace {

ui_help::opener_t g_opener = nullptr;

}  // namespace

namespace ui_help {

QUrl page_url(const QString& page)
{
    // Resolved from the executable's folder, so it does not depend on the working folder.
    return QUrl::fromLocalFile(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("help/") + page));
}

QUrl manual_url()
{
    return page_url(QStringLiteral("index.html"));
}

QUrl acknowledgment_url()
{
    return page_url(QStringLiteral("open-source.html"));
}

QUrl website_url()
{
    const QString address = QStringLiteral(CORVANE_WEBSITE_URL);
    // An empty build-time address falls back to the manual.
    return address.isEmpty() ? manual_url() : QUrl(address);
}

bool open(const QUrl& url)
{
    if (g_opener != nullptr) {
        return g_opener(url);
    }
    return QDesktopServices::openUrl(url);
}

void set_opener(opener_t opener)
{
    g_opener = opener;
}

}  // namespace ui_help
