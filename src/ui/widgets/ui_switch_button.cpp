/*
 * On/off switch made of two adjacent fixed-size buttons. Clicking either button flips the state,
 * and paint recolours both. set_state emits stateChanged, while set_state_quietly does not.
 */
#include "ui/widgets/ui_switch_button.h"

#include <QGridLayout>

ui_switch_button_t::ui_switch_button_t(const QString& on_text, const QString& off_text, QWidget* parent)
    : QWidget(parent), m_pon(new QPushButton(on_text, this)), m_poff(new QPushButton(off_text, this))
{
    auto* playout = new QGridLayout(this);
    playout->setSpacing(0);
    playout->setContentsMargins(0, 0, 0, 0);
    playout->setAlignment(Qt::AlignCenter);
    // SetFixedSize holds the widget at the two buttons' combined size: 56 by 24 with zero spacing
    // and margins.
    playout->setSizeConstraint(QLayout::SetFixedSize);
    m_pon->setFixedSize(BUTTON_WIDTH, BUTTON_HEIGHT);
    m_poff->setFixedSize(BUTTON_WIDTH, BUTTON_HEIGHT);
    playout->addWidget(m_pon, 0, 0);
    playout->addWidget(m_poff, 0, 1);
    // Both buttons toggle, so clicking the lit on part turns the switch off.
    connect(m_pon, &QPushButton::clicked, this, &ui_switch_button_t::toggle);
    connect(m_poff, &QPushButton::clicked, this, &ui_switch_button_t::toggle);
    // Emitted inside the constructor, before any receiver can have been connected.
    set_state(0);
}

void ui_switch_button_t::paint(std::int32_t state)
{
    // Any state other than 1 paints as off, for example 0, -1 or 2.
    if (state == 1) {
        m_pon->setStyleSheet(QStringLiteral("background-color: #2169b3;"));
        m_poff->setStyleSheet(QStringLiteral("background-color: #757677;"));
    } else {
        m_pon->setStyleSheet(QStringLiteral("background-color: #757677;"));
        m_poff->setStyleSheet(QStringLiteral("background-color: #575859;"));
    }
}

void ui_switch_button_t::set_state_quietly(std::int32_t state)
{
    paint(state);
    m_state = state;
}

void ui_switch_button_t::set_state(std::int32_t state)
{
    set_state_quietly(state);
    // Emitted even when the new state equals the old one; nothing compares them.
    Q_EMIT stateChanged(state);
}

void ui_switch_button_t::toggle()
{
    set_state(m_state == 1 ? 0 : 1);
}
