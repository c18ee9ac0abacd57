/*
 * Tests ui_device_mngr_t, the per-window object that connects a window to an instrument and binds
 * the resource in the shared ui_connect_mngr registry. On connect it sends identification and
 * safe-state commands, and it reports the outcome through the status bar and the tree's item
 * colours. The fixture builds a two-instrument bench (Orca-B on inst0, Raven-D on inst1), installs
 * its own status bar in ui_status_bar_mngr_t, and keeps opened windows in a vector. TearDown
 * empties that vector before the base class destroys all bindings. Connects finish asynchronously,
 * so each test waits for busy() to turn false before it checks results.
 */
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidgetItem>

#include "cfg/cfg_main.h"
#include "support/ui_test_support.h"
#include "ui/app/ui_central_widget.h"
#include "ui/app/ui_connect_window.h"
#include "ui/app/ui_manage_window.h"
#include "ui/mngr/ui_connect_mngr.h"
#include "ui/mngr/ui_device_mngr.h"
#include "ui/mngr/ui_status_bar_mngr.h"
#include "ui/widgets/ui_status_bar.h"
#include "ui/widgets/ui_widgets.h"

namespace {

// Exact rich-text strings the status bar's state label must carry, surrounding spaces included.
const QString CONNECTED = QStringLiteral(" Status: <span style='color:green;'>Connected</span> ");
const QString DISCONNECTED = QStringLiteral(" Status: <span style='color:red;'>Disconnected</span> ");

// Device windows on a bench of an Orca-B (inst0) and a Raven-D (inst1), with
// the status bar following the window made current.
class ui_device_mngr_test : public ui_test_t {
protected:
    // Registers the bench's two resources and points the status bar manager at the fixture's bar,
    // so status text can be read back.
    void SetUp() override
    {
        ui_test_t::SetUp();
        ASSERT_TRUE(m_bench.running());
        use_bench(m_bench, 2);
        ui_status_bar_mngr_t::instance().set_status_bar(&m_status_bar);
    }
    // Windows are destroyed first, while the status bar is still registered; then the manager is
    // pointed at nullptr before m_status_bar goes away with the fixture.
    void TearDown() override
    {
        m_windows.clear();
        ui_status_bar_mngr_t::instance().set_status_bar(nullptr);
        ui_test_t::TearDown();
    }

    // Windows are owned by m_windows, so they live until TearDown; showing and resizing the window
    // gives tree items real rectangles for mouse events.
    ui_central_widget_t* open(const std::string& model)
    {
        m_windows.push_back(std::make_unique<ui_central_widget_t>(model, pugi::xml_node()));
        ui_central_widget_t* pwindow = m_windows.back().get();
        pwindow->resize(1200, 600);
        pwindow->show();
        return pwindow;
    }

    // Double-clicks res in the window's tree and waits until the I/O has ended.
    void connect_by_tree(ui_central_widget_t* pwindow, const std::string& res)
    {
        QTreeWidgetItem* pitem = ui_wait_for_item(pwindow->connect_window(), QString::fromStdString(res));
        ASSERT_NE(pitem, nullptr) << res;
        ui_double_click(pwindow->connect_window(), pitem);
        wait_idle(pwindow);
    }

    // busy() stays true while a connect or disconnect is in flight; the 20 s default bounds a slow
    // simulator.
    static void wait_idle(ui_central_widget_t* pwindow, int timeout_ms = 20000)
    {
        ASSERT_TRUE(ui_wait_until([pwindow] { return !pwindow->device_mngr()->busy(); }, timeout_ms));
    }

    // Returns an invalid QColor when res is not in the tree, so a colour check then fails instead
    // of dereferencing nullptr.
    static QColor colour_of(ui_central_widget_t* pwindow, const std::string& res)
    {
        QTreeWidgetItem* pitem = ui_find_item(pwindow->connect_window(), QString::fromStdString(res));
        return pitem == nullptr ? QColor() : pitem->foreground(0).color();
    }

    // Declared before the windows, so the bench is started before SetUp checks running() and is
    // destroyed after any window left in m_windows.
    ui_sim_bench_t m_bench {{"Orca-B", "Raven-D"}};
    ui_status_bar_t m_status_bar;
    std::vector<std::unique_ptr<ui_central_widget_t>> m_windows;
};

TEST_F(ui_device_mngr_test, connecting_a_free_resource_binds_it_and_colours_it)
{
    ui_central_widget_t* pwindow = open("Orca-B");
    pwindow->become_current();
    // connect_over must fire exactly once for one completed connect.
    QSignalSpy over(pwindow->device_mngr(), &ui_device_mngr_t::connect_over);
    const std::string res = m_bench.resource(0);
    connect_by_tree(pwindow, res);

    EXPECT_EQ(pwindow->device_mngr()->resource(), res);
    EXPECT_TRUE(ui_connect_mngr::instance().is_bound(res));
    EXPECT_EQ(over.count(), 1);
    EXPECT_EQ(colour_of(pwindow, res), QColor(Qt::green));
    // become_current was called before connecting, so the status bar follows this window.
    EXPECT_EQ(m_status_bar.state_label_text(), CONNECTED);
    EXPECT_TRUE(m_status_bar.device_label_text().contains(QString::fromStdString(res)));
    EXPECT_TRUE(m_panswerer->boxes.empty());
    // Identified and put into its safe state.
    EXPECT_TRUE(m_bench.received(0, "*IDN?"));
    EXPECT_TRUE(m_bench.received(0, "OUTPUT CH1,OFF"));
    // The operate window switched polling on.
    EXPECT_EQ(pwindow->device_mngr()->cfg()->acq_state(), 1);

    // Disconnecting through the tree's menu: acquisition off, red, "Disconnected".
    pwindow->connect_window()->trigger_menu_entry(ui_find_item(pwindow->connect_window(), QString::fromStdString(res)),
                                                  QStringLiteral("Disconnect"));
    wait_idle(pwindow);
    // Disconnecting releases the binding and switches acquisition off.
    EXPECT_TRUE(pwindow->device_mngr()->resource().empty());
    EXPECT_FALSE(ui_connect_mngr::instance().is_bound(res));
    EXPECT_EQ(pwindow->device_mngr()->cfg()->acq_state(), 0);
    EXPECT_EQ(colour_of(pwindow, res), QColor(Qt::red));
    EXPECT_EQ(m_status_bar.state_label_text(), DISCONNECTED);
}

TEST_F(ui_device_mngr_test, binding_refusals_leave_both_windows_as_they_were)
{
    ui_central_widget_t* pfirst = open("Orca-B");
    ui_central_widget_t* psecond = open("Orca-B");
    const std::string res = m_bench.resource(0);
    connect_by_tree(pfirst, res);
    ASSERT_EQ(pfirst->device_mngr()->resource(), res);
    // Both logs are cleared after the good connect, so the refusals below can be shown to send
    // nothing.
    m_bench.control("clear-log inst0");
    m_bench.control("clear-log inst1");

    struct refusal_t {
        ui_central_widget_t* pwindow;
        std::string res;
        const char* message;
    };
    // A window that is already bound cannot take a second resource, and a resource bound by one
    // window cannot be taken by another; each refusal shows an information box.
    const refusal_t refusals[] = {
        {pfirst, m_bench.resource(1), "Window already bound other resource!"},
        {psecond, res, "Resource is already bound by other window!"},
    };
    for (const refusal_t& row : refusals) {
        m_panswerer->boxes.clear();
        row.pwindow->device_mngr()->process_connect(QString::fromStdString(row.res));
        wait_idle(row.pwindow);
        ASSERT_EQ(m_panswerer->boxes.size(), 1U) << row.message;
        EXPECT_EQ(m_panswerer->boxes[0].kind, ui_box_kind_t::INFORMATION);
        EXPECT_EQ(m_panswerer->boxes[0].title, "Tips");
        EXPECT_EQ(m_panswerer->boxes[0].text, row.message);
    }
    EXPECT_EQ(pfirst->device_mngr()->resource(), res);
    EXPECT_TRUE(psecond->device_mngr()->resource().empty());
    // The registry still holds only the first window's binding.
    EXPECT_EQ(ui_connect_mngr::instance().bound_count(), 1U);
    // Nothing reached either instrument.
    EXPECT_TRUE(m_bench.commands(0).empty());
    EXPECT_TRUE(m_bench.commands(1).empty());
}

TEST_F(ui_device_mngr_test, a_failed_open_says_nothing_and_binds_nothing)
{
    ui_central_widget_t* pwindow = open("Orca-B");
    QSignalSpy over(pwindow->device_mngr(), &ui_device_mngr_t::connect_over);
    QSignalSpy change(pwindow->device_mngr(), &ui_device_mngr_t::connect_change);
    // An instrument the simulator does not serve: the link cannot be made.
    pwindow->device_mngr()->process_connect(QString::fromStdString(m_bench.resource(7)));
    wait_idle(pwindow);
    // Unlike the refusals, a failed link shows no box and emits neither signal.
    EXPECT_TRUE(m_panswerer->boxes.empty());
    EXPECT_EQ(over.count(), 0);
    EXPECT_EQ(change.count(), 0);
    EXPECT_TRUE(pwindow->device_mngr()->resource().empty());
    EXPECT_EQ(ui_connect_mngr::instance().bound_count(), 0U);
}

TEST_F(ui_device_mngr_test, a_foreign_model_is_let_go_for_another_window)
{
    ui_central_widget_t* praven = open("Raven-D");
    const std::string res = m_bench.resource(0);  // an Orca-B
    connect_by_tree(praven, res);
    // The model check follows *IDN?: a mismatch shows one box and releases the resource instead of
    // leaving it bound.
    ASSERT_EQ(m_panswerer->texts(), QStringList {"Model is not match!"});
    EXPECT_EQ(m_panswerer->boxes[0].title, "Tips");
    EXPECT_TRUE(praven->device_mngr()->resource().empty());
    EXPECT_FALSE(ui_connect_mngr::instance().is_bound(res));
    // The window's configuration snapshot also records no connection.
    EXPECT_EQ(praven->device_mngr()->cfg()->get_resource_snapshot().connected, 0);
    // The foreign instrument was not touched beyond its identification.
    EXPECT_FALSE(m_bench.received(0, "OUTPUT CH1,OFF"));

    ui_central_widget_t* porca = open("Orca-B");
    // After the refusal the resource is free, so a matching window binds it; boxes still holds
    // only the earlier mismatch box.
    connect_by_tree(porca, res);
    EXPECT_EQ(porca->device_mngr()->resource(), res);
    EXPECT_EQ(m_panswerer->boxes.size(), 1U);
}

// A pulled cable: polls fail, the remote service gives notice, the window
// disconnects, and the other instrument carries on.
TEST_F(ui_device_mngr_test, a_pulled_cable_disconnects_only_its_window)
{
    ui_central_widget_t* porca = open("Orca-B");
    ui_central_widget_t* praven = open("Raven-D");
    connect_by_tree(porca, m_bench.resource(0));
    connect_by_tree(praven, m_bench.resource(1));
    ASSERT_EQ(ui_connect_mngr::instance().bound_count(), 2U);
    porca->become_current();
    ASSERT_EQ(m_status_bar.state_label_text(), CONNECTED);

    // The bench control string makes inst0 stop answering like a dropped link; 30 s covers the
    // failing polls and the disconnect that follows.
    m_bench.control("fault inst0 drop");
    ASSERT_TRUE(ui_wait_until([&] { return porca->device_mngr()->resource().empty() && !porca->device_mngr()->busy(); },
                              30000));
    EXPECT_EQ(m_status_bar.state_label_text(), DISCONNECTED);
    EXPECT_EQ(colour_of(porca, m_bench.resource(0)), QColor(Qt::red));
    EXPECT_EQ(porca->device_mngr()->cfg()->acq_state(), 0);
    EXPECT_FALSE(ui_connect_mngr::instance().is_bound(m_bench.resource(0)));

    // The Raven is still polled.
    EXPECT_EQ(praven->device_mngr()->resource(), m_bench.resource(1));
    m_bench.control("clear-log inst1");
    // inst1's log is cleared first, so only a poll sent after the fault can satisfy the wait.
    EXPECT_TRUE(ui_wait_until([&] { return m_bench.received(1, "MEASURE:VOLTAGE? CH1"); }, 5000));
    EXPECT_TRUE(m_panswerer->boxes.empty());
}

// Connecting to an instrument that never answers takes two VISA time-outs;
// meanwhile the window shows that it is busy and keeps painting.
TEST_F(ui_device_mngr_test, the_window_repaints_while_a_mute_instrument_connects)
{
    // inst0 is muted before the window opens, so every command sent to it goes unanswered.
    m_bench.control("fault inst0 mute");
    ui_central_widget_t* pwindow = open("Orca-B");
    QTreeWidgetItem* pitem = ui_wait_for_item(pwindow->connect_window(), QString::fromStdString(m_bench.resource(0)));
    ASSERT_NE(pitem, nullptr);

    // A 10 ms timer records the longest gap between its ticks; a gap far above 10 ms means the GUI
    // thread stopped processing events.
    qint64 longest_gap = 0;
    QElapsedTimer since_tick;
    since_tick.start();
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        longest_gap = std::max(longest_gap, since_tick.restart());
    });
    watchdog.start(10);
    ui_double_click(pwindow->connect_window(), pitem);
    // Straight after the double-click the manager is busy, the tree is disabled and the cursor
    // shows busy.
    ASSERT_TRUE(pwindow->device_mngr()->busy());
    EXPECT_FALSE(pwindow->connect_window()->tree()->isEnabled());
    EXPECT_EQ(pwindow->connect_window()->cursor().shape(), Qt::BusyCursor);
    EXPECT_FALSE(pwindow->device_mngr()->busy_text().isEmpty());
    // The gap is measured from here, so the time spent on setup before the pump does not count.
    since_tick.restart();
    ui_pump(2000);
    // Across 2 s of pumping, no tick was held back by 500 ms or more, so events kept running while
    // the connect waited.
    EXPECT_LT(longest_gap, 500);
    EXPECT_TRUE(pwindow->device_mngr()->busy());

    // A second connect while the first runs is refused without a word.
    pwindow->device_mngr()->process_connect(QString::fromStdString(m_bench.resource(1)));
    EXPECT_TRUE(m_panswerer->boxes.empty());

    // The instrument goes away: the connect fails soon and the window is free again.
    m_bench.stop();
    // Stopping the bench makes the pending connect fail; 30 s covers the VISA time-outs.
    wait_idle(pwindow, 30000);
    EXPECT_TRUE(pwindow->connect_window()->tree()->isEnabled());
    EXPECT_TRUE(pwindow->device_mngr()->resource().empty());
}

// The tab closes at once; its back-end stops on the reaper while the timer
// thread may still be inside a poll of the mute instrument.
TEST_F(ui_device_mngr_test, closing_a_tab_while_a_mute_instrument_is_polled)
{
    // A manage window hosts the device as a tab, so closing goes through close_tab rather than
    // destroying a window directly.
    ui_manage_window_t manage;
    manage.resize(1200, 600);
    manage.show();
    ui_central_widget_t* pwindow = manage.add_device_tab(PLIB_KVR_MODEL_ORCA_B, pugi::xml_node());
    ASSERT_NE(pwindow, nullptr);
    QTreeWidgetItem* pitem = ui_wait_for_item(pwindow->connect_window(), QString::fromStdString(m_bench.resource(0)));
    ASSERT_NE(pitem, nullptr);
    ui_double_click(pwindow->connect_window(), pitem);
    wait_idle(pwindow);
    ASSERT_EQ(pwindow->device_mngr()->cfg()->acq_state(), 1);

    // Muting after the connect leaves polling running against an instrument that no longer
    // answers.
    m_bench.control("fault inst0 mute");
    ui_pump(1200);  // a poll is now waiting for its answer
    QElapsedTimer closing;
    closing.start();
    // Index 1 is the device tab added above; close_tab must return within 1 s even though a poll
    // is waiting for its answer.
    ASSERT_TRUE(manage.close_tab(1));
    EXPECT_LT(closing.elapsed(), 1000);
    EXPECT_EQ(manage.device_count(), 0);
    ui_pump(300);
    // Stopping the bench ends any poll still waiting before the registry is cleared.
    m_bench.stop();
    ui_connect_mngr::instance().destroy_all();
    EXPECT_EQ(ui_connect_mngr::instance().bound_count(), 0U);
}

}  // namespace
