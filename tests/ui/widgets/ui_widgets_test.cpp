/*
 * Exercises the shared widgets on their own, with no instrument or back-end. The switch button is
 * driven by real mouse clicks and by its quiet setter, and its look is checked against the exact
 * style sheet strings below, so a style change in the widget has to be copied here. The status bar
 * is fed a table of texts and states and both label texts are compared afterwards. The widget
 * family is checked for its fixed sizes and ranges. Only the focus test shows a window and needs
 * the event loop, which it runs through ui_wait_until.
 */
#include <QSignalSpy>
#include <QTest>

#include "support/ui_test_support.h"
#include "ui/widgets/ui_status_bar.h"
#include "ui/widgets/ui_switch_button.h"
#include "ui/widgets/ui_widgets.h"

namespace {

// Compared by exact string equality with styleSheet(), spacing and semicolon included. At state 0
// the on half is GREY_STYLE and the off half DARK_STYLE; at state 1 the on half is ON_STYLE and
// the off half GREY_STYLE.
const char* const ON_STYLE = "background-color: #2169b3;";
const char* const GREY_STYLE = "background-color: #757677;";
const char* const DARK_STYLE = "background-color: #575859;";


TEST(ui_switch_button, clicks_toggle_and_paint_the_state)
{
    // A new button starts at state 0 and is already painted for it before any click.
    ui_switch_button_t button(QStringLiteral("ON"), QStringLiteral("OFF"));
    EXPECT_EQ(button.get_state(), 0);
    EXPECT_EQ(button.on_button()->styleSheet(), GREY_STYLE);
    EXPECT_EQ(button.off_button()->styleSheet(), DARK_STYLE);
    EXPECT_EQ(button.on_button()->size(), QSize(28, 24));

    // The spy is attached before the clicks so both emissions are counted; each carries the new
    // state as its only argument.
    QSignalSpy changed(&button, &ui_switch_button_t::stateChanged);
    // A click on the off half takes state 0 to 1, and the later click on the on half takes it back
    // to 0, so either half's click toggles the state.
    QTest::mouseClick(button.off_button(), Qt::LeftButton);
    EXPECT_EQ(button.get_state(), 1);
    EXPECT_EQ(button.on_button()->styleSheet(), ON_STYLE);
    EXPECT_EQ(button.off_button()->styleSheet(), GREY_STYLE);
    QTest::mouseClick(button.on_button(), Qt::LeftButton);
    EXPECT_EQ(button.get_state(), 0);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
    EXPECT_EQ(changed.at(1).at(0).toInt(), 0);

    // The quiet setter repaints to the on look but emits nothing, so the spy count stays at 2.
    button.set_state_quietly(1);
    EXPECT_EQ(button.get_state(), 1);
    EXPECT_EQ(button.on_button()->styleSheet(), ON_STYLE);
    EXPECT_EQ(changed.count(), 2);
    // Any state but 1 toggles to 1.
    button.set_state_quietly(7);
    button.toggle();
    EXPECT_EQ(button.get_state(), 1);
}

TEST(ui_status_bar, shows_device_and_state_texts)
{
    struct row_t {
        QString text;
        int state;
        QString device_label;
        QString state_label;
    };
    // Each row gives the text and state passed to update_status and the exact rich text both
    // labels must show. State -1 shows Unavailable in both labels, 1 and 0 give Connected and
    // Disconnected, and a state outside these, such as 5, still shows the device text but leaves
    // the status word empty.
    const row_t rows[] = {
        {"Unavailable", -1, " Device: <span style='color:gray;'>Unavailable</span> ",
         " Status: <span style='color:gray;'>Unavailable</span> "},
        {"TCPIP0::1.2.3.4::inst0::INSTR", 1, " Device: <span style='color:yellow;'>TCPIP0::1.2.3.4::inst0::INSTR</span> ",
         " Status: <span style='color:green;'>Connected</span> "},
        {"TCPIP0::1.2.3.4::inst0::INSTR", 0, " Device: <span style='color:yellow;'>TCPIP0::1.2.3.4::inst0::INSTR</span> ",
         " Status: <span style='color:red;'>Disconnected</span> "},
        {"x", 5, " Device: <span style='color:yellow;'>x</span> ", " Status:  "},
    };
    ui_status_bar_t bar;
    // A new bar already shows the Unavailable device text before any update_status call.
    EXPECT_EQ(bar.device_label_text(), rows[0].device_label);
    for (const row_t& row : rows) {
        bar.update_status(row.text, row.state);
        EXPECT_EQ(bar.device_label_text(), row.device_label) << row.state;
        EXPECT_EQ(bar.state_label_text(), row.state_label) << row.state;
    }
}

TEST(ui_widgets, fixed_sizes_of_the_family)
{
    ui_combo_box_t combo;
    ui_double_spin_box_t dspin;
    ui_label_t label;
    ui_line_edit_t edit;
    ui_progress_bar_t progress;
    ui_push_button_t push(QStringLiteral("Set"));
    ui_radio_button_t radio;
    ui_spin_box_t spin;
    ui_text_edit_t text;
    EXPECT_EQ(combo.maximumHeight(), 22);
    EXPECT_EQ(dspin.maximumHeight(), 24);
    EXPECT_EQ(dspin.decimals(), 3);
    EXPECT_EQ(dspin.maximum(), 10000.0);
    EXPECT_EQ(label.maximumHeight(), 28);
    EXPECT_EQ(edit.maximumHeight(), 22);
    EXPECT_EQ(progress.maximumHeight(), 12);
    EXPECT_EQ(progress.maximum(), 100);
    EXPECT_EQ(push.maximumHeight(), 28);
    EXPECT_EQ(radio.maximumHeight(), 24);
    EXPECT_EQ(spin.maximumHeight(), 24);
    EXPECT_EQ(spin.maximumWidth(), 60);
    EXPECT_EQ(spin.maximum(), 9999);
    EXPECT_EQ(text.maximumHeight(), 44);
    // set_value followed by get_value must give back the same number.
    combo.set_value(3);
    EXPECT_EQ(combo.get_value(), 3);
}

TEST(ui_widgets, double_spin_box_announces_focus)
{
    QWidget window;
    // Both boxes are children of window, which deletes them, so the raw new needs no delete.
    auto* pfirst = new ui_double_spin_box_t(&window);
    auto* psecond = new ui_double_spin_box_t(&window);
    window.show();
    // Only the second box is spied: focusing it must emit selected exactly once, and the first
    // box's focus must not add to that count.
    QSignalSpy selected(psecond, &ui_double_spin_box_t::selected);
    pfirst->setFocus();
    psecond->setFocus();
    // Focus changes arrive through the event loop, so events are processed for up to 2000 ms; the
    // EXPECT after it reports a timeout as a wrong count.
    ui_wait_until([&] { return selected.count() == 1; }, 2000);
    EXPECT_EQ(selected.count(), 1);
}

}  // namespace
