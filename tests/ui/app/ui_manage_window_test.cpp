/*
 * Tests of the tab-managing window on its own: serial tab titles, the model picker on the add
 * page, the ten-tab limit, and connecting simulated instruments by double-clicking them in the add
 * page's resource tree. SetUp builds and shows a 1200 by 600 window, and TearDown destroys it
 * before the base fixture's teardown. Connections finish asynchronously, so tests wait with
 * ui_wait_until for up to 20 s and pump events before checking the message boxes that m_panswerer
 * recorded.
 */
#include <QFile>
#include <QSignalSpy>
#include <QTabBar>
#include <QTreeWidgetItem>

#include "cfg/cfg_main.h"
#include "support/ui_test_support.h"
#include "ui/app/ui_central_widget.h"
#include "ui/app/ui_connect_window.h"
#include "ui/app/ui_manage_add_window.h"
#include "ui/app/ui_manage_window.h"
#include "ui/mngr/ui_connect_mngr.h"
#include "ui/mngr/ui_device_mngr.h"
#include "ui/widgets/ui_widgets.h"

namespace {

class ui_manage_window_test : public ui_test_t {
protected:
    QStringList titles() const
    {
        QStringList result;
        for (int index = 1; index < m_pmanage->count() - 1; ++index) {
            result << m_pmanage->tabText(index);
        }
        return result;
    }
    void SetUp() override
    {
        ui_test_t::SetUp();
        m_pmanage = std::make_unique<ui_manage_window_t>();
        m_pmanage->resize(1200, 600);
        m_pmanage->show();
    }
    void TearDown() override
    {
        m_pmanage.reset();
        ui_test_t::TearDown();
    }
    std::unique_ptr<ui_manage_window_t> m_pmanage;
};

TEST_F(ui_manage_window_test, serial_titles_keep_counting_after_closing)
{
    // The spy records every device_count_change emission with its count argument.
    QSignalSpy count(m_pmanage.get(), &ui_manage_window_t::device_count_change);
    m_pmanage->add_device_tab(PLIB_KVR_MODEL_ORCA_B, pugi::xml_node());
    m_pmanage->add_device_tab(PLIB_KVR_MODEL_RAVEN_D, pugi::xml_node());
    ASSERT_EQ(titles(), (QStringList {"1.Orca-B", "2.Raven-D"}));
    // A newly added tab becomes the current one, here index 2.
    EXPECT_EQ(m_pmanage->currentIndex(), 2);
    // The home and add tabs have no close button to press.
    EXPECT_FALSE(m_pmanage->close_tab(0));
    EXPECT_FALSE(m_pmanage->close_tab(m_pmanage->count() - 1));
    EXPECT_TRUE(m_pmanage->close_tab(1));
    m_pmanage->add_device_tab(PLIB_KVR_MODEL_ORCA_B, pugi::xml_node());
    // Serial numbers are not reused: the new tab gets 3, not the freed 1.
    EXPECT_EQ(titles(), (QStringList {"2.Raven-D", "3.Orca-B"}));
    // Four emissions come from the two adds, one close and one add. The third carries 1 and the
    // fourth carries 2.
    ASSERT_EQ(count.count(), 4);
    EXPECT_EQ(count.at(2).at(0).toInt(), 1);
    EXPECT_EQ(count.at(3).at(0).toInt(), 2);
}

TEST_F(ui_manage_window_test, choosing_a_model_on_the_add_page_opens_its_tab)
{
    ui_manage_add_window_t* padd = m_pmanage->add_page();
    ui_select_model_window_t* pselect = padd->select_model_window();
    // "Raven" in the series box, then the Raven-D button.
    pselect->combo()->setCurrentIndex(4);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the signal
    // is emitted by hand.
    Q_EMIT pselect->combo()->activated(4);
    QWidget* ppage = pselect->model_widget()->current_page();
    ASSERT_EQ(ppage, pselect->model_widget()->page_of(PLIB_KVR_SERIES_RAVEN));
    QAbstractButton* pbutton = pselect->model_widget()->button_group()->button(PLIB_KVR_MODEL_RAVEN_D);
    ASSERT_NE(pbutton, nullptr);
    EXPECT_EQ(pbutton->text(), "Raven-D");
    EXPECT_EQ(pbutton->size(), QSize(120, 40));
    pbutton->click();
    EXPECT_EQ(titles(), QStringList {"1.Raven-D"});
    // The first page lists the generic models.
    QAbstractButton* pcommander = pselect->model_widget()->button_group()->button(PLIB_KVR_MODEL_COMMANDER);
    ASSERT_NE(pcommander, nullptr);
    EXPECT_EQ(pcommander->text(), "commander");
}

// Ten device tabs fill the window: another model is refused, and an
// instrument double-clicked on the add page is connected nowhere.
TEST_F(ui_manage_window_test, the_tab_limit_refuses_and_connects_nothing)
{
    ui_sim_bench_t bench({"Orca-B"});
    ASSERT_TRUE(bench.running());
    use_bench(bench, 1);
    for (int tab = 0; tab < 10; ++tab) {
        ASSERT_TRUE(m_pmanage->try_add_device(PLIB_KVR_MODEL_ORCA_B));
    }
    // Ten device tabs plus the home and add tabs make 12.
    EXPECT_EQ(m_pmanage->count(), 12);
    EXPECT_FALSE(m_pmanage->try_add_device(PLIB_KVR_MODEL_RAVEN_D));
    ASSERT_EQ(m_panswerer->texts(), QStringList {"Reached maximum connection limit!"});
    EXPECT_EQ(m_pmanage->count(), 12);

    // The add tab is made current before the refresh so that its resource tree gets filled.
    m_pmanage->setCurrentIndex(m_pmanage->count() - 1);
    m_pmanage->refresh(true, -1);
    ui_connect_window_t* ptree = m_pmanage->add_page()->connect_window();
    QTreeWidgetItem* pitem = ui_wait_for_item(ptree, QString::fromStdString(bench.resource(0)));
    ASSERT_NE(pitem, nullptr);
    ui_double_click(ptree, pitem);
    ui_device_mngr_t* padd_mngr = m_pmanage->add_page()->device_mngr();
    ASSERT_TRUE(ui_wait_until([&] { return !padd_mngr->busy(); }, 20000));
    // Once the manager is idle, pumping events for a further 200 ms lets queued results reach the
    // message boxes.
    ui_pump(200);
    EXPECT_EQ(m_panswerer->texts(),
              (QStringList {"Reached maximum connection limit!", "Reached maximum connection limit!"}));
    EXPECT_EQ(ui_connect_mngr::instance().bound_count(), 0U);
    EXPECT_TRUE(bench.received(0, "IDN-HLVN-PRI?"));
    EXPECT_FALSE(bench.received(0, "*IDN?"));
    for (int index = 1; index < m_pmanage->count() - 1; ++index) {
        EXPECT_FALSE(m_pmanage->device_window(index)->device_mngr()->busy());
        EXPECT_TRUE(m_pmanage->device_window(index)->device_mngr()->resource().empty());
    }
}

// Below the limit the add page asks the model, opens its tab and connects it there.
TEST_F(ui_manage_window_test, double_click_on_the_add_page_opens_and_connects)
{
    ui_sim_bench_t bench({"Orca-B", "commander"});
    ASSERT_TRUE(bench.running());
    use_bench(bench, 2);
    // With no device tabs, index 1 is the add tab.
    m_pmanage->setCurrentIndex(1);
    m_pmanage->refresh(true, -1);
    ui_connect_window_t* ptree = m_pmanage->add_page()->connect_window();
    QTreeWidgetItem* pitem = ui_wait_for_item(ptree, QString::fromStdString(bench.resource(0)));
    ASSERT_NE(pitem, nullptr);
    ui_double_click(ptree, pitem);
    ASSERT_TRUE(ui_wait_until([&] { return m_pmanage->device_count() == 1; }, 20000));
    ui_central_widget_t* pwindow = m_pmanage->device_window(1);
    // The tab opens first, and its connection to resource 0 completes later.
    ASSERT_TRUE(ui_wait_until([&] { return pwindow->device_mngr()->resource() == bench.resource(0); }, 20000));
    EXPECT_EQ(titles(), QStringList {"1.Orca-B"});

    // The same resource again: it is open in a window already.
    ui_double_click(ptree, ui_find_item(ptree, QString::fromStdString(bench.resource(0))));
    ui_pump(100);
    // The same resource does not open a second tab, and disconnecting it from the add page is
    // refused as well.
    EXPECT_EQ(m_panswerer->texts(), QStringList {"Resource is already open in a window!"});
    m_pmanage->add_page()->process_disconnect(QString::fromStdString(bench.resource(0)));
    EXPECT_EQ(m_panswerer->texts().last(), "Please disconnect in the open window!");

    // A commander answers "IDN-HLVN-PRI?" with a code the model table has.
    m_panswerer->boxes.clear();
    ui_double_click(ptree, ui_wait_for_item(ptree, QString::fromStdString(bench.resource(1))));
    ASSERT_TRUE(ui_wait_until([&] { return m_pmanage->device_count() == 2; }, 20000));
    EXPECT_EQ(titles().last(), "2.commander");
}

TEST_F(ui_manage_window_test, an_instrument_of_no_known_model_opens_nothing)
{
    ui_sim_bench_t bench({"generic"});
    ASSERT_TRUE(bench.running());
    use_bench(bench, 1);
    m_pmanage->setCurrentIndex(1);
    m_pmanage->refresh(true, -1);
    ui_connect_window_t* ptree = m_pmanage->add_page()->connect_window();
    ui_double_click(ptree, ui_wait_for_item(ptree, QString::fromStdString(bench.resource(0))));
    // Identification is asynchronous, so the test waits for the box to appear, and no tab is
    // opened.
    ASSERT_TRUE(ui_wait_until([&] { return !m_panswerer->boxes.empty(); }, 20000));
    EXPECT_EQ(m_panswerer->texts(), QStringList {"The resource model does not exist!"});
    EXPECT_EQ(m_pmanage->device_count(), 0);
}

}  // namespace
