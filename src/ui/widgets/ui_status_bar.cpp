/*
 * Status bar with two labels, one for the device and one for the state. update_status rewrites
 * both labels from the device text and from a fixed map of three coloured state phrases.
 */
#include "ui/widgets/ui_status_bar.h"

#include "ui/widgets/ui_widgets.h"

ui_status_bar_t::ui_status_bar_t(QWidget* parent)
    : QStatusBar(parent), m_pdevice_label(new ui_label_t(this)), m_pstate_label(new ui_label_t(this))
{
    addWidget(m_pdevice_label);
    addWidget(m_pstate_label);
    // The keys match what the manager sends: -1 is its stored default and the value
    // show_unavailable uses.
    m_state_texts.insert(-1, QStringLiteral("<span style='color:gray;'>Unavailable</span>"));
    m_state_texts.insert(0, QStringLiteral("<span style='color:red;'>Disconnected</span>"));
    m_state_texts.insert(1, QStringLiteral("<span style='color:green;'>Connected</span>"));
    // Starts in the same text and state that the manager stores before any window is set.
    update_status(QStringLiteral("Unavailable"), -1);
}

void ui_status_bar_t::update_status(const QString& device_text, std::int32_t state)
{
    // The placeholder is shown grey and unescaped. Any other text is HTML-escaped, so a name
    // containing < or & shows literally.
    if (device_text == QLatin1String("Unavailable")) {
        m_pdevice_label->setText(QStringLiteral(" Device: <span style='color:gray;'>%1</span> ").arg(device_text));
    } else {
        m_pdevice_label->setText(
            QStringLiteral(" Device: <span style='color:yellow;'>%1</span> ").arg(device_text.toHtmlEscaped()));
    }
    // QMap::value gives an empty string for an unknown state, so state 2 shows " Status:  ".
    m_pstate_label->setText(QStringLiteral(" Status: %1 ").arg(m_state_texts.value(state)));
}

QString ui_status_bar_t::device_label_text() const
{
    return m_pdevice_label->text();
}


QString ui_status_bar_t::state_label_text() const
{
    return m_pstate_label->text();
}
