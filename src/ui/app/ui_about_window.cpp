/*
 * Builds the fixed-size About dialog: a logo button, a button that opens the acknowledgment page
 * through ui_help::open, and a label with the class's version and build constants, stacked top to
 * bottom.
 */
#include "ui/app/ui_about_window.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/app/ui_help.h"

ui_about_window_t::ui_about_window_t(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint),
      m_plogo(new QPushButton(QIcon(QStringLiteral(":/image/Corvane.ico")), QStringLiteral("Corvane"), this)),
      m_pack(new QPushButton(QStringLiteral("Open-source acknowledgment"), this)),
      m_pinfo(new QLabel(this))
{
    setFixedSize(400, 250);
    setWindowTitle(QStringLiteral("About"));
    auto* playout = new QVBoxLayout(this);
    // The object names let the application style sheet style these three widgets on their own.
    m_plogo->setObjectName(QStringLiteral("aboutLogo"));
    m_plogo->setIconSize(QSize(64, 64));
    m_plogo->setFixedHeight(80);
    m_pack->setObjectName(QStringLiteral("aboutAck"));
    m_pinfo->setObjectName(QStringLiteral("aboutInfo"));
    m_pinfo->setFixedHeight(84);
    m_pinfo->setText(QStringLiteral("\tVersion: %1\n\tBuild: %2").arg(QLatin1String(VERSION), QLatin1String(BUILD)));
    playout->addWidget(m_plogo);
    playout->addWidget(m_pack);
    playout->addWidget(m_pinfo);
    connect(m_pack, &QPushButton::clicked, this, [] { ui_help::open(ui_help::acknowledgment_url()); });
}
