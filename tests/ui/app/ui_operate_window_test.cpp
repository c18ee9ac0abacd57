/*
 * Checks the operate window's tabs: which tabs each model or driver kind gets, and that moving to
 * the console tabs pauses acquisition polling in that window only, while Home resumes it. The
 * second test opens two windows on simulated instruments and connects each one by double-clicking
 * its resource in the connect tree. It then reads acq_state from each window's cfg_main_t to see
 * which window still polls. Tabs are changed both by mouse clicks on the tab bar and by arrow
 * keys, so both input paths are covered.
 */
#include <QTabBar>
#include <QTest>
#include <QTreeWidgetItem>

#include "cfg/cfg_main.h"
#include "support/ui_test_support.h"
#include "ui/app/ui_central_widget.h"
#include "ui/app/ui_connect_window.h"
#include "ui/app/ui_operate_window.h"
#include "ui/mngr/ui_device_mngr.h"

namespace {

class ui_operate_window_test : public ui_test_t {};

// Collects the tab labels in display order so a whole tab set can be compared against one
// QStringList; a tab widget with no tabs gives an empty list.
QStringList tab_texts(const QTabWidget* ptabs)
{
    QStringList result;
    for (int index = 0; index < ptabs->count(); ++index) {
        result << ptabs->tabText(index);
    }
    return result;
}

TEST_F(ui_operate_window_test, tabs_follow_the_kind_of_driver)
{
    const QStringList all {"Home", "Wave", "List", "Scpi", "Upgrade"};
    const QStringList no_upgrade {"Home", "Wave", "List", "Scpi"};
    // Each row pairs a model string with the exact tabs its window must show: "commander" gets
    // only Scpi, "bootloader" gets Scpi and Upgrade, Orca-B and Lynx-A get all five, and the rest
    // get all but Upgrade.
    const std::pair<const char*, QStringList> rows[] = {
        {"commander", {"Scpi"}}, {"bootloader", {"Scpi", "Upgrade"}},
        {"Orca-B", all},         {"Lynx-A", all},
        {"Puma-B", no_upgrade},  {"Raven-D", no_upgrade},
        {"Wren-A", no_upgrade},
    };
    for (const auto& [model, tabs] : rows) {
        // A null pugi::xml_node is passed for every row, so the model string is the only input
        // that varies between windows.
        ui_central_widget_t window(model, pugi::xml_node());
        EXPECT_EQ(tab_texts(window.operate_window()), tabs) << model;
        // The minimum width must hold for every kind, including the commander window with its
        // single tab.
        EXPECT_GE(window.operate_window()->minimumWidth(), 850);
    }
}

// Two connected instruments: the console tabs pause polling in their own
// window only, Home resumes it, and the keyboard counts like the mouse.
TEST_F(ui_operate_window_test, console_tabs_pause_polling_per_window)
{
    ui_sim_bench_t bench({"Orca-B", "Lynx-A"});
    ASSERT_TRUE(bench.running());
    // Both bench resources are put on the resource list before the windows are built, so each
    // window's connect tree can find them.
    use_bench(bench, 2);
    ui_central_widget_t first("Orca-B", pugi::xml_node());
    ui_central_widget_t second("Lynx-A", pugi::xml_node());
    first.resize(1200, 600);
    second.resize(1200, 600);
    first.show();
    second.show();
    ui_central_widget_t* windows[] = {&first, &second};
    for (int index = 0; index < 2; ++index) {
        ui_connect_window_t* ptree = windows[index]->connect_window();
        // Window index connects to bench instrument index: the first window to inst0 (Orca-B), the
        // second to inst1 (Lynx-A).
        QTreeWidgetItem* pitem = ui_wait_for_item(ptree, QString::fromStdString(bench.resource(index)));
        ASSERT_NE(pitem, nullptr);
        ui_double_click(ptree, pitem);
        // The connect does not finish inside the double-click, so the loop waits up to 20 s for
        // the manager to report a resource.
        ASSERT_TRUE(ui_wait_until([&] { return !windows[index]->device_mngr()->resource().empty(); }, 20000));
    }
    cfg_main_t* pfirst = first.device_mngr()->cfg();
    cfg_main_t* psecond = second.device_mngr()->cfg();
    // Connecting alone must have switched polling on in both windows, so any later 0 comes from a
    // tab change.
    ASSERT_EQ(pfirst->acq_state(), 1);
    ASSERT_EQ(psecond->acq_state(), 1);

    // Clicks the centre of the tab's rectangle so the change goes through the tab bar as a user's
    // click would, rather than through setCurrentIndex.
    auto click_tab = [](ui_central_widget_t& window, int index) {
        QTabBar* pbar = window.operate_window()->tabBar();
        QTest::mouseClick(pbar, Qt::LeftButton, Qt::NoModifier, pbar->tabRect(index).center());
    };
    click_tab(first, 3);  // Scpi
    EXPECT_EQ(pfirst->acq_state(), 0);
    EXPECT_EQ(psecond->acq_state(), 1);
    // Moving from one console tab to the other must not resume polling.
    click_tab(first, 4);  // Upgrade after Scpi: still paused
    EXPECT_EQ(pfirst->acq_state(), 0);

    // The second window's tabs by keyboard: Right from List to Scpi.
    QTabBar* pbar = second.operate_window()->tabBar();
    // setCurrentIndex lands on List, which is not a console tab, so the key press below is the
    // only step that enters Scpi.
    second.operate_window()->setCurrentIndex(2);
    pbar->setFocus();
    QTest::keyClick(pbar, Qt::Key_Right);
    ASSERT_EQ(second.operate_window()->currentIndex(), 3);
    EXPECT_EQ(psecond->acq_state(), 0);
    EXPECT_EQ(pfirst->acq_state(), 0);

    // Home in the first window resumes the first one alone.
    click_tab(first, 0);
    EXPECT_EQ(pfirst->acq_state(), 1);
    EXPECT_EQ(psecond->acq_state(), 0);
    // pbar still has focus: Left goes from Scpi back to List, and leaving the console tabs this
    // way resumes polling too.
    QTest::keyClick(pbar, Qt::Key_Left);
    EXPECT_EQ(psecond->acq_state(), 1);

    // Polls go on in the resumed window.
    bench.control("clear-log inst0");
    // The log is cleared first, so only a poll sent after the resume can satisfy this wait.
    EXPECT_TRUE(ui_wait_until([&] { return bench.received(0, "MEASURE:VOLTAGE? CH1"); }, 5000));
}

}  // namespace
