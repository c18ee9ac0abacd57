/*
 * Shows the program's logo and name as one 80-pixel-high button with a 64-pixel icon, alone in a
 * vertical layout; no click on it is connected here.
 */
#include "ui/app/ui_manage_home_window.h"

#include <QPushButton>
#include <QVBoxLayout>

ui_manage_home_window_t::ui_manage_home_window_t(QWidget* parent) : QFrame(parent)
{
    auto* playout = new QVBoxLayout(this);
    auto* plogo = new QPushButton(QIcon(QStringLiteral(":/image/Corvane.ico")), QStringLiteral("Corvane"), this);
    plogo->setObjectName(QStringLiteral("homeLogo"));
    plogo->setFixedHeight(80);
    plogo->setIconSize(QSize(64, 64));
    playout->addWidget(plogo);
}
