/*
 * Checks the dialog that adds a network instrument by IPv4 address, and how the connect tree uses
 * it. ADDRESS_CASES drives the OK button through accepted and refused addresses; refusals are
 * caught by the test answerer as warning boxes instead of real message boxes. The later tests go
 * through the context menu of the tree's network item. They check that cfg_resource_mngr_t stores
 * each resource once and that only network resources offer Delete.
 */
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>

#include "cfg/cfg_resource_mngr.h"
#include "support/ui_test_support.h"
#include "ui/app/ui_central_widget.h"
#include "ui/app/ui_connect_window.h"
#include "ui/dialogs/ui_add_device_window.h"
#include "ui/widgets/ui_widgets.h"

namespace {

class ui_add_device_test : public ui_test_t {};

// One address typed into the dialog, and whether OK must accept it.
struct address_case_t {
    const char* text;
    bool accepted;
};

const address_case_t ADDRESS_CASES[] = {
    {"192.168.1.10", true},  {"0.0.0.0", true},       {"255.255.255.255", true}, {"10.0.0.254", true},
    {"300.1.1.1", false},    {"192a168b1c10", false}, {"1.2.3", false},          {"1.2.3.4.5", false},
    {"", false},             {"256.1.1.1", false},    {" 1.2.3.4", false},       {"1.2.3.4 ", false},
    {"01.2.3.4", true},      {"1..2.3", false},       {"a.b.c.d", false},
};

TEST_F(ui_add_device_test, ok_accepts_dotted_quads_and_refuses_the_rest)
{
    for (const address_case_t& row : ADDRESS_CASES) {
        // The answerer's record is shared by all rows, so it is cleared before each dialog to
        // count only this row's boxes.
        m_panswerer->boxes.clear();
        ui_add_device_window_t dialog;
        QString added;
        // added stays empty unless add_network_device fires, which is how a refused address is
        // told apart from an accepted one.
        QObject::connect(&dialog, &ui_add_device_window_t::add_network_device, [&added](QString res) { added = res; });
        dialog.show();
        dialog.address_edit()->setText(QString::fromLatin1(row.text));
        QTest::mouseClick(dialog.ok_button(), Qt::LeftButton);
        if (row.accepted) {
            EXPECT_TRUE(m_panswerer->boxes.empty()) << row.text;
            EXPECT_EQ(added, QStringLiteral("TCPIP0::%1::inst0::INSTR").arg(row.text)) << row.text;
            EXPECT_FALSE(dialog.isVisible()) << row.text;
        } else {
            ASSERT_EQ(m_panswerer->boxes.size(), 1U) << row.text;
            EXPECT_EQ(m_panswerer->boxes[0].kind, ui_box_kind_t::WARNING);
            EXPECT_EQ(m_panswerer->boxes[0].title, "Tips");
            EXPECT_EQ(m_panswerer->boxes[0].text, "Invalid IP address!");
            EXPECT_TRUE(added.isEmpty()) << row.text;
            // A refused address leaves the dialog open so the user can correct it.
            EXPECT_TRUE(dialog.isVisible()) << row.text;
        }
    }
}

TEST_F(ui_add_device_test, dialog_shape)
{
    ui_add_device_window_t dialog;
    EXPECT_EQ(dialog.size(), QSize(400, 150));
    EXPECT_EQ(dialog.windowTitle(), "New Device");
    EXPECT_EQ(dialog.address_edit()->size(), QSize(250, 22));
    // The text the dialog starts with already counts as a valid address.
    EXPECT_TRUE(ui_add_device_window_t::is_valid_address(dialog.address_edit()->text()));
    dialog.show();
    QTest::mouseClick(dialog.cancel_button(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}

// The road a user takes: right-click "Network Devices", the entry, an
// address, OK; the same address a second time adds no second item.
TEST_F(ui_add_device_test, tree_adds_a_network_resource_once)
{
    ui_central_widget_t window("Orca-B", pugi::xml_node());
    window.resize(1200, 600);
    window.show();
    ui_connect_window_t* ptree = window.connect_window();
    const QString name = QStringLiteral("TCPIP0::192.168.7.8::inst0::INSTR");
    for (int round = 0; round < 2; ++round) {
        // The dialog is expected to be the active modal widget while trigger_menu_entry runs, so
        // its answer is queued beforehand as a zero-delay timer that types the address and clicks
        // OK.
        QTimer::singleShot(0, [] {
            auto* pdialog = qobject_cast<ui_add_device_window_t*>(QApplication::activeModalWidget());
            ASSERT_NE(pdialog, nullptr);
            pdialog->address_edit()->setText(QStringLiteral("192.168.7.8"));
            QTest::mouseClick(pdialog->ok_button(), Qt::LeftButton);
        });
        ASSERT_EQ(ptree->menu_entries(ptree->network_item()), QStringList {"Create VISA TCP/IP Resource"});
        ptree->trigger_menu_entry(ptree->network_item(), QStringLiteral("Create VISA TCP/IP Resource"));
    }
    // Both rounds typed the same address, yet the tree and the stored resource list each hold it
    // only once.
    EXPECT_EQ(ptree->find_items(name).size(), 1);
    std::vector<std::string> listed;
    cfg_resource_mngr_t::instance().list_resources(listed);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), name.toStdString()), 1);
    // The repeated address raises no warning box; it is passed over without a word.
    EXPECT_TRUE(m_panswerer->boxes.empty());
}

TEST_F(ui_add_device_test, context_menu_entries_by_kind_of_resource)
{
    // Resources stored before the window is built appear in its tree at construction, which is why
    // the lookups below need no wait.
    cfg_resource_mngr_t::instance().add_resource("USB0::0x1234::0x5678::SN1::INSTR");
    cfg_resource_mngr_t::instance().add_resource("TCPIP0::10.1.1.1::inst0::INSTR");
    ui_central_widget_t window("Orca-B", pugi::xml_node());
    ui_connect_window_t* ptree = window.connect_window();
    QTreeWidgetItem* pusb = ui_find_item(ptree, "USB0::0x1234::0x5678::SN1::INSTR");
    QTreeWidgetItem* ptcpip = ui_find_item(ptree, "TCPIP0::10.1.1.1::inst0::INSTR");
    ASSERT_NE(pusb, nullptr);
    ASSERT_NE(ptcpip, nullptr);
    // USB resources sit at the top level of the tree; TCP/IP resources go under the network item.
    EXPECT_EQ(pusb->parent(), nullptr);
    EXPECT_EQ(ptcpip->parent(), ptree->network_item());
    EXPECT_EQ(ptree->menu_entries(pusb), (QStringList {"Connect", "Disconnect"}));
    // Only network resources can be deleted from the menu.
    EXPECT_EQ(ptree->menu_entries(ptcpip), (QStringList {"Connect", "Disconnect", "Delete"}));

    // Double-clicking "Network Devices" connects nothing.
    QSignalSpy asked(ptree, &ui_connect_window_t::connect_device);
    window.resize(1200, 600);
    window.show();
    // The window is shown first so the network item has an on-screen rectangle to double-click.
    ui_double_click(ptree, ptree->network_item());
    EXPECT_EQ(asked.count(), 0);

    // Delete removes the resource from the tree and from the stored list alike.
    ptree->trigger_menu_entry(ptcpip, QStringLiteral("Delete"));
    EXPECT_EQ(ui_find_item(ptree, "TCPIP0::10.1.1.1::inst0::INSTR"), nullptr);
    std::vector<std::string> listed;
    cfg_resource_mngr_t::instance().list_resources(listed);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "TCPIP0::10.1.1.1::inst0::INSTR"), 0);
}

}  // namespace
