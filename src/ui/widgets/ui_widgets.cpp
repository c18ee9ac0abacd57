/*
 * Constructors of the sized widget family. Each fixes its height from the class's HEIGHT constant,
 * and a few also set a range, a precision or a width. The only added behaviour is the double spin
 * box's selected() signal on focus.
 */
#include "ui/widgets/ui_widgets.h"

ui_combo_box_t::ui_combo_box_t(QWidget* parent) : QComboBox(parent)
{
    setFixedHeight(HEIGHT);
}

ui_double_spin_box_t::ui_double_spin_box_t(QWidget* parent) : QDoubleSpinBox(parent)
{
    setFixedHeight(HEIGHT);
    // Three decimals and a ceiling of 10000.0. The minimum keeps QDoubleSpinBox's default of 0.
    setDecimals(3);
    setMaximum(10000.0);
}

void ui_double_spin_box_t::focusInEvent(QFocusEvent* event)
{
    // The base handling runs first, so the box already has focus when receivers of selected() act.
    QDoubleSpinBox::focusInEvent(event);
    Q_EMIT selected();
}

ui_label_t::ui_label_t(QWidget* parent) : QLabel(parent)
{
    setFixedHeight(HEIGHT);
}

ui_label_t::ui_label_t(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setFixedHeight(HEIGHT);
}

ui_line_edit_t::ui_line_edit_t(QWidget* parent) : QLineEdit(parent)
{
    setFixedHeight(HEIGHT);
}

ui_line_edit_t::ui_line_edit_t(const QString& text, QWidget* parent) : QLineEdit(text, parent)
{
    setFixedHeight(HEIGHT);
}

ui_progress_bar_t::ui_progress_bar_t(QWidget* parent) : QProgressBar(parent)
{
    setFixedHeight(HEIGHT);
    // Values are percentages from 0 to 100.
    setRange(0, 100);
}

ui_push_button_t::ui_push_button_t(QWidget* parent) : QPushButton(parent)
{
    setFixedHeight(HEIGHT);
}

ui_push_button_t::ui_push_button_t(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setFixedHeight(HEIGHT);
}

ui_push_button_t::ui_push_button_t(const QIcon& icon, const QString& text, QWidget* parent)
    : QPushButton(icon, text, parent)
{
    setFixedHeight(HEIGHT);
}

ui_radio_button_t::ui_radio_button_t(QWidget* parent) : QRadioButton(parent)
{
    setFixedHeight(HEIGHT);
}

ui_radio_button_t::ui_radio_button_t(const QString& text, QWidget* parent) : QRadioButton(text, parent)
{
    setFixedHeight(HEIGHT);
}

ui_spin_box_t::ui_spin_box_t(QWidget* parent) : QSpinBox(parent)
{
    setFixedHeight(HEIGHT);
    // The fixed 60-pixel width goes with a maximum of 9999, four digits. The minimum stays at
    // QSpinBox's default of 0.
    setFixedWidth(WIDTH);
    setMaximum(9999);
}

ui_text_edit_t::ui_text_edit_t(QWidget* parent) : QTextEdit(parent)
{
    setFixedHeight(HEIGHT);
}

ui_text_edit_t::ui_text_edit_t(const QString& text, QWidget* parent) : QTextEdit(text, parent)
{
    setFixedHeight(HEIGHT);
}
