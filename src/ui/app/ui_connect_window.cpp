/*
 * Shows the resources the device manager's configuration lists as a one-column tree: names
 * starting with USB at the top level, all others under one fixed network item. Right-click and
 * double-click become connect, disconnect, delete or create requests; connect and disconnect leave
 * as signals, delete and create are handled here. The connected name is remembered so a rebuild
 * can colour it green again, and the manager's busy notices disable the tree while an operation
 * runs.
 */
#include "ui/app/ui_connect_window.h"

#include <QApplication>
#include <QFontMetrics>

#include <algorithm>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "cfg/cfg_main.h"
#include "ui/dialogs/ui_add_device_window.h"
#include "ui/app/ui_operate_window.h"
#include "ui/mngr/ui_device_mngr.h"
#include "ui/widgets/ui_widgets.h"

namespace {

const QString CONNECT_TEXT = QStringLiteral("Connect");
const QString DISCONNECT_TEXT = QStringLiteral("Disconnect");
const QString DELETE_TEXT = QStringLiteral("Delete");
const QString CREATE_TEXT = QStringLiteral("Create VISA TCP/IP Resource");

}  // namespace

ui_connect_window_t::ui_connect_window_t(ui_device_mngr_t* pdevice_mngr, QWidget* parent)
    : QFrame(parent), m_pdevice_mngr(pdevice_mngr), m_ptree(new ui_tree_widget_t(this)), m_pnetwork_item(nullptr),
      m_pbusy_label(new QLabel(this))
{
    auto* playout = new QVBoxLayout(this);
    playout->setContentsMargins(0, 0, 0, 0);
    playout->addWidget(m_ptree);
    playout->addWidget(m_pbusy_label);
    m_pbusy_label->setObjectName(QStringLiteral("connectBusy"));
    m_pbusy_label->setWordWrap(true);
    m_pbusy_label->hide();
    setMinimumWidth(5);
    setMaximumWidth(400);
    setBaseSize(170, 300);

    m_ptree->setColumnCount(1);
    auto* pheader = new QTreeWidgetItem();
    pheader->setText(0, QStringLiteral("Devices and Interfaces"));
    pheader->setIcon(0, QIcon(QStringLiteral(":/image/custom_device.ico")));
    m_ptree->setHeaderItem(pheader);
    // The network item is made once and never removed by remove_resource_items or delete_resource,
    // so m_pnetwork_item stays valid.
    m_pnetwork_item = new QTreeWidgetItem(m_ptree);
    m_pnetwork_item->setText(0, QString::fromLatin1(NETWORK_ITEM_TEXT));
    m_pnetwork_item->setIcon(0, QIcon(QStringLiteral(":/image/custom_network.png")));
    m_ptree->setTextElideMode(Qt::ElideNone);
    m_ptree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The built-in context menu is off; itemPressed with the right button opens show_menu at the
    // cursor instead.
    m_ptree->setContextMenuPolicy(Qt::NoContextMenu);

    connect(m_ptree, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem* pitem, int) {
        if (QApplication::mouseButtons() & Qt::RightButton) {
            show_menu(pitem, QCursor::pos());
        }
    });
    connect(m_ptree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* pitem, int) {
        // The network item is a folder, not a resource, so a double-click on it asks for nothing.
        if (pitem != nullptr && pitem != m_pnetwork_item) {
            Q_EMIT connect_device(pitem->text(0));
        }
    });
    // With a null manager there are no busy notices, and refresh_resource returns at once, leaving
    // the tree empty.
    if (m_pdevice_mngr != nullptr) {
        connect(m_pdevice_mngr, &ui_device_mngr_t::busy_changed, this, &ui_connect_window_t::process_busy_change);
    }
    refresh_resource(true);
}

QSize ui_connect_window_t::sizeHint() const
{
    // Wide enough for the longest resource name (names are never elided), within the maximum.
    int width = baseSize().width();
    const QFontMetrics metrics(m_ptree->font());
    for (QTreeWidgetItemIterator it(m_ptree); *it != nullptr; ++it) {
        int depth = 0;
        for (QTreeWidgetItem* pparent = (*it)->parent(); pparent != nullptr; pparent = pparent->parent()) {
            ++depth;
        }
        // Example: a 150-pixel name under the network item (depth 1) with indentation 20 needs 150
        // + 2 * 20 + 16 = 206 pixels.
        const int needed = metrics.horizontalAdvance((*it)->text(0)) + (depth + 1) * m_ptree->indentation() + 16;
        width = std::max(width, needed);
    }
    // A 500-pixel need is cut to the 400 maximum set in the constructor; the height stays the base
    // 300.
    return QSize(std::min(width, maximumWidth()), baseSize().height());
}

QList<QTreeWidgetItem*> ui_connect_window_t::find_items(const QString& res) const
{
    // MatchRecursive also searches the network item's children, so a name is found at either
    // level.
    return m_ptree->findItems(res, Qt::MatchExactly | Qt::MatchRecursive, 0);
}

void ui_connect_window_t::fill(const std::vector<std::string>& resources)
{
    // Any name not starting with USB, not only TCPIP ones, goes under the network item.
    static const QRegularExpression usb(QStringLiteral("^USB"));
    for (const std::string& name : resources) {
        const QString text = QString::fromStdString(name);
        if (usb.match(text).hasMatch()) {
            auto* pitem = new QTreeWidgetItem(m_ptree);
            pitem->setText(0, text);
        } else {
            auto* pitem = new QTreeWidgetItem(m_pnetwork_item);
            pitem->setText(0, text);
        }
    }
    m_pnetwork_item->setExpanded(true);
}

void ui_connect_window_t::remove_resource_items()
{
    // Network children are detached then freed; top-level items are taken from the end so removal
    // does not shift indices still to visit.
    qDeleteAll(m_pnetwork_item->takeChildren());
    for (int index = m_ptree->topLevelItemCount() - 1; index >= 0; --index) {
        if (m_ptree->topLevelItem(index) != m_pnetwork_item) {
            delete m_ptree->takeTopLevelItem(index);
        }
    }
}

void ui_connect_window_t::refresh_resource(bool scan)
{
    if (m_pdevice_mngr == nullptr) {
        return;
    }
    std::vector<std::string> resources;
    if (scan) {
        m_pdevice_mngr->cfg()->list_resources_and_rearm(resources);
    } else {
        m_pdevice_mngr->cfg()->list_resources(resources);
    }
    remove_resource_items();
    fill(resources);
    // Colour lives on the items the rebuild replaced, so the remembered connected name is painted
    // green again; a red mark is not restored.
    if (!m_connected.isEmpty()) {
        colour(m_connected, Qt::green);
    }
}

void ui_connect_window_t::colour(const QString& res, const QColor& colour)
{
    // Every item with that text is coloured, at either level.
    for (QTreeWidgetItem* pitem : find_items(res)) {
        pitem->setForeground(0, QBrush(colour));
    }
}

void ui_connect_window_t::device_connected(QString res)
{
    colour(res, Qt::green);
    // Only one connected name is kept; a later connect replaces it.
    m_connected = res;
}

void ui_connect_window_t::device_disconnected(QString res)
{
    colour(res, Qt::red);
    // After clearing, a rebuild paints nothing, so the red shows only until the next refresh.
    m_connected.clear();
}

void ui_connect_window_t::delete_resource(QTreeWidgetItem* pitem)
{
    // Only direct children of the network item can be deleted; USB items and the network item
    // itself are refused.
    if (pitem == nullptr || pitem->parent() != m_pnetwork_item) {
        return;
    }
    if (m_pdevice_mngr != nullptr) {
        // The configuration forgets the resource too when a manager exists; the item is then taken
        // out of the tree and freed.
        m_pdevice_mngr->cfg()->remove_resource(pitem->text(0).toStdString());
    }
    m_pnetwork_item->removeChild(pitem);
    delete pitem;
}

QStringList ui_connect_window_t::menu_entries(QTreeWidgetItem* pitem) const
{
    if (pitem == nullptr) {
        return {};
    }
    if (pitem == m_pnetwork_item) {
        return {CREATE_TEXT};
    }
    // Each resource offers connect and disconnect; delete is offered only for names starting with
    // TCPIP, though delete_resource accepts any network child.
    QStringList entries {CONNECT_TEXT, DISCONNECT_TEXT};
    static const QRegularExpression tcpip(QStringLiteral("^TCPIP"));
    if (tcpip.match(pitem->text(0)).hasMatch()) {
        entries << DELETE_TEXT;
    }
    return entries;
}

void ui_connect_window_t::trigger_menu_entry(QTreeWidgetItem* pitem, const QString& text)
{
    // Text the item's menu would not offer, and a null item, do nothing.
    if (!menu_entries(pitem).contains(text)) {
        return;
    }
    if (text == CREATE_TEXT) {
        create_network_resource();
    } else if (text == CONNECT_TEXT) {
        Q_EMIT connect_device(pitem->text(0));
    } else if (text == DISCONNECT_TEXT) {
        Q_EMIT disconnect_device(pitem->text(0));
    } else if (text == DELETE_TEXT) {
        delete_resource(pitem);
    }
}

void ui_connect_window_t::show_menu(QTreeWidgetItem* pitem, const QPoint& position)
{
    const QStringList entries = menu_entries(pitem);
    if (entries.isEmpty()) {
        return;
    }
    QMenu menu(this);
    for (const QString& entry : entries) {
        menu.addAction(entry);
    }
    QAction* pchosen = menu.exec(position);
    if (pchosen != nullptr) {
        // The item may have gone while the menu was open (a refresh).
        const QString text = pchosen->text();
        // The tree is walked to confirm pitem is still one of its items before using it; a freed
        // item matches nothing.
        for (QTreeWidgetItemIterator it(m_ptree); *it != nullptr; ++it) {
            if (*it == pitem) {
                trigger_menu_entry(pitem, text);
                break;
            }
        }
    }
}

void ui_connect_window_t::create_network_resource()
{
    // The dialog lives on the stack, so its connection ends when exec returns.
    ui_add_device_window_t dialog(this);
    connect(&dialog, &ui_add_device_window_t::add_network_device, this,
            &ui_connect_window_t::process_add_network_device);
    dialog.exec();
}

void ui_connect_window_t::process_add_network_device(QString res)
{
    // A name already under the network item is not added twice; only the tree gains the item, the
    // configuration is not told here.
    for (int index = 0; index < m_pnetwork_item->childCount(); ++index) {
        if (m_pnetwork_item->child(index)->text(0) == res) {
            return;
        }
    }
    auto* pitem = new QTreeWidgetItem(m_pnetwork_item);
    pitem->setText(0, res);
    m_pnetwork_item->setExpanded(true);
}

void ui_connect_window_t::process_busy_change(bool busy, QString text)
{
    // A disabled tree blocks new connect requests while the manager's operation runs; the label
    // shows the text only while busy.
    m_ptree->setDisabled(busy);
    m_pbusy_label->setText(text);
    m_pbusy_label->setVisible(busy);
    if (busy) {
        setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
    }
}
