#pragma once
// The resource tree of a device window or of the add page: the resources the
// resource manager knows, USB ones at the top level, network ones under
// "Network Devices"; the connected one green, a disconnected one red.
// Thread: GUI only.

#include <QFrame>
#include <QString>

class QLabel;
class QPoint;
class QTreeWidgetItem;
class ui_device_mngr_t;
class ui_tree_widget_t;

class ui_connect_window_t : public QFrame {
    Q_OBJECT
public:
    static constexpr const char* NETWORK_ITEM_TEXT = "Network Devices";

    // Fills the tree from a fresh scan of the resource manager.
    ui_connect_window_t(ui_device_mngr_t* pdevice_mngr, QWidget* parent = nullptr);

    // The splitter opens the tree wide enough for its longest name.
    QSize sizeHint() const override;

    ui_tree_widget_t* tree() const { return m_ptree; }
    QTreeWidgetItem* network_item() const { return m_pnetwork_item; }
    // Every item whose text is res, anywhere in the tree.
    QList<QTreeWidgetItem*> find_items(const QString& res) const;
    QString connected_resource() const { return m_connected; }
    // The entries the context menu of item offers.
    QStringList menu_entries(QTreeWidgetItem* pitem) const;
    // Runs the entry of the item's context menu named text, as a click would.
    void trigger_menu_entry(QTreeWidgetItem* pitem, const QString& text);
    // The dialog for a network instrument, run modally.
    void create_network_resource();

Q_SIGNALS:
    void connect_device(QString res);
    void disconnect_device(QString res);

public Q_SLOTS:
    void device_connected(QString res);
    void device_disconnected(QString res);
    void delete_resource(QTreeWidgetItem* pitem);
    void refresh_resource(bool scan);
    // A network resource the add-device dialog created.
    void process_add_network_device(QString res);
    // Shows that an instrument operation runs (tree disabled, busy cursor, text).
    void process_busy_change(bool busy, QString text);

private:
    void fill(const std::vector<std::string>& resources);
    void remove_resource_items();
    void colour(const QString& res, const QColor& colour);
    void show_menu(QTreeWidgetItem* pitem, const QPoint& position);

    ui_device_mngr_t* m_pdevice_mngr;
    ui_tree_widget_t* m_ptree;
    QTreeWidgetItem* m_pnetwork_item;
    QLabel* m_pbusy_label;
    QString m_connected;
};
