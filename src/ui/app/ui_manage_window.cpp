/*
 * Keeps the device tabs between a fixed home tab at index 0 and the add tab at the last index, so
 * indexes 1 to count()-2 are device windows. The add page's selected_model opens a tab through
 * try_add_device, which remembers it in m_plast_added so the add page's following connect_resource
 * lands in that tab and nowhere else. Every path that opens or closes device tabs emits
 * device_count_change. Closing is refused while an affected window runs a firmware update, and
 * recall checks its file before closing anything.
 */
#include "ui/app/ui_manage_window.h"

#include <QTabBar>

#include "cfg/cfg_resource_mngr.h"
#include "cfg/cfg_setup_all.h"
#include "plib/plib_model_table.h"
#include "ui/app/ui_central_widget.h"
#include "ui/app/ui_connect_window.h"
#include "ui/app/ui_manage_add_window.h"
#include "ui/app/ui_manage_home_window.h"
#include "ui/bridge/ui_notify_bridge.h"
#include "ui/dialogs/ui_dialogs.h"
#include "ui/mngr/ui_status_bar_mngr.h"
#include "ui/ui_log.h"

ui_manage_window_t::ui_manage_window_t(QWidget* parent)
    : QTabWidget(parent),
      m_phome(new ui_manage_home_window_t(this)),
      m_padd(new ui_manage_add_window_t(this)),
      m_presource_bridge(new ui_notify_bridge_t(this))
{
    setUsesScrollButtons(true);
    setTabsClosable(true);
    setMovable(false);
    tabBar()->setExpanding(true);
    addTab(m_phome, QIcon(QStringLiteral(":/image/home.png")), QString());
    addTab(m_padd, QIcon(QStringLiteral(":/image/add.png")), QString());
    // setTabsClosable gives every tab a close button; the first two tabs, home and add at this
    // point, lose theirs, sized to zero so they take no room in the tab bar.
    for (int index = 0; index < 2; ++index) {
        for (QTabBar::ButtonPosition side : {QTabBar::LeftSide, QTabBar::RightSide}) {
            if (QWidget* pbutton = tabBar()->tabButton(index, side)) {
                pbutton->resize(0, 0);
                pbutton->hide();
            }
        }
    }

    connect(this, &QTabWidget::currentChanged, this, &ui_manage_window_t::process_current_changed);
    // A click refreshes that tab without a scan, also when it is already current and
    // currentChanged does not fire.
    connect(tabBar(), &QTabBar::tabBarClicked, this, [this](int index) { refresh(false, index); });
    connect(this, &QTabWidget::tabCloseRequested, this, &ui_manage_window_t::close_tab);
    connect(m_padd, &ui_manage_add_window_t::selected_model, this, &ui_manage_window_t::try_add_device);
    connect(m_padd, &ui_manage_add_window_t::connect_resource, this, &ui_manage_window_t::process_resource_connect);

    // The search runs on the timer thread: its notice reaches the tabs queued.
    connect(m_presource_bridge, &ui_notify_bridge_t::notified, this,
            &ui_manage_window_t::process_resource_list_change);
    // The callback holds its own copy of the bridge's link, so the resource manager may call it
    // from its own thread; 0 is the only value used, and it arrives as
    // process_resource_list_change.
    const std::function<void(int)> notify = m_presource_bridge->callback();
    cfg_resource_mngr_t::instance().set_change_callback([notify] { notify(0); });
}

ui_manage_window_t::~ui_manage_window_t()
{
    // Back-end notices stop before any tab goes, so none reaches a half-torn window.
    cfg_resource_mngr_t::instance().set_change_callback(nullptr);
    m_presource_bridge->cut();
    // Device windows first, while the add page and the home page still stand.
    while (count() > 2) {
        // Index 1 is the first device tab while count() > 2, and removeTab only detaches the page,
        // so it is deleted by hand. Example: with count() 5 the loop runs three times and leaves
        // home and add.
        QWidget* pwidget = widget(1);
        removeTab(1);
        delete pwidget;
    }
}

ui_central_widget_t* ui_manage_window_t::device_window(int index) const
{
    // Example with count() 4: tab 0 home, 1 and 2 devices, 3 add; indexes 1 and 2 pass, while 0, 3
    // and -1 give null. A page of another type also gives null through qobject_cast.
    if (index < 1 || index >= count() - 1) {
        return nullptr;
    }
    return qobject_cast<ui_central_widget_t*>(widget(index));
}

bool ui_manage_window_t::try_add_device(plib_kvr_model_t model)
{
    // Cleared first so that a refused or failed add leaves no stale target for
    // process_resource_connect.
    m_plast_added = nullptr;
    // The limit counts the home and add tabs: at 12 tabs ten devices are open and another is
    // refused.
    if (count() >= TAB_LIMIT) {
        ui_dialogs::information(this, QStringLiteral("Tips"), QStringLiteral("Reached maximum connection limit!"));
        return false;
    }
    m_plast_added = add_device_tab(model, pugi::xml_node());
    return m_plast_added != nullptr;
}

ui_central_widget_t* ui_manage_window_t::add_device_tab(plib_kvr_model_t model, const pugi::xml_node& cfg_data)
{
    // A model without a code opens nothing. This method checks no tab limit; its callers do.
    const std::string code = plib_model_table_t::instance().code_of_model(model);
    if (code.empty()) {
        return nullptr;
    }
    auto* pwindow = new ui_central_widget_t(code, cfg_data, this);
    ++m_serial;
    // Inserted before the add tab so that the add tab stays last. m_serial only grows, so closing
    // tab "2." and adding another numbers the new one 3.
    const int index = insertTab(count() - 1, pwindow, QStringLiteral("%1.").arg(m_serial) + QString::fromStdString(code));
    setCurrentIndex(index);
    Q_EMIT device_count_change(device_count());
    return pwindow;
}

bool ui_manage_window_t::refuse_when_busy(ui_central_widget_t* pwindow)
{
    if (pwindow != nullptr && pwindow->busy()) {
        ui_dialogs::information(this, QStringLiteral("Tips"),
                                QStringLiteral("A firmware update is running; wait until it ends!"));
        return true;
    }
    return false;
}

bool ui_manage_window_t::close_tab(int index)
{
    ui_central_widget_t* pwindow = device_window(index);
    // A home or add index gives null and is refused, so those tabs never close here.
    if (pwindow == nullptr || refuse_when_busy(pwindow)) {
        return false;
    }
    // Forgets the connect target when it is the tab closing, so a late connect_resource is
    // dropped.
    if (pwindow == m_plast_added) {
        m_plast_added = nullptr;
    }
    removeTab(index);
    // Deleted at once, not later: its back-end notices are cut in its destructor.
    delete pwindow;
    Q_EMIT device_count_change(device_count());
    return true;
}

bool ui_manage_window_t::busy() const
{
    for (int index = 1; index < count() - 1; ++index) {
        ui_central_widget_t* pwindow = device_window(index);
        if (pwindow != nullptr && pwindow->busy()) {
            return true;
        }
    }
    return false;
}

bool ui_manage_window_t::close_all()
{
    // Every window is checked before any closes, so one busy window leaves all tabs open.
    for (int index = 1; index < count() - 1; ++index) {
        if (refuse_when_busy(device_window(index))) {
            return false;
        }
    }
    m_plast_added = nullptr;
    while (count() > 2) {
        QWidget* pwidget = widget(1);
        removeTab(1);
        delete pwidget;
    }
    Q_EMIT device_count_change(device_count());
    return true;
}

bool ui_manage_window_t::recall(const std::string& path)
{
    // Read and checked before any tab closes: a bad file must not cost the user his windows.
    pugi::xml_document document;
    std::vector<cfg_setup_entry_t> entries;
    if (!cfg_load_setup(path, document, entries)) {
        ui_dialogs::information(this, QStringLiteral("Tips"),
                                QStringLiteral("The set-up file cannot be read: %1").arg(QString::fromStdString(path)));
        return false;
    }
    // Example: a file with 65 entries is refused against the limit of 64, and no tab has closed
    // yet.
    if (entries.size() > static_cast<std::size_t>(RECALL_LIMIT)) {
        ui_dialogs::information(
            this, QStringLiteral("Tips"),
            QStringLiteral("The set-up file holds %1 devices, more than %2 can be opened at once!")
                .arg(entries.size())
                .arg(RECALL_LIMIT));
        return false;
    }
    // Reached only after the file passed both checks; a busy window still stops the recall here
    // with the old tabs intact.
    if (!close_all()) {
        return false;
    }
    const plib_model_table_t& table = plib_model_table_t::instance();
    for (const cfg_setup_entry_t& entry : entries) {
        // Entries are matched by code string; an unknown one is logged and skipped while the rest
        // still open, so the result is true even when every entry was skipped.
        if (!table.is_known_model(entry.model)) {
            qCInfo(ui_log).noquote() << "recall: skipped the unknown product type"
                                     << QString::fromStdString(entry.model);
            continue;
        }
        add_device_tab(table.model_of_code(entry.model), entry.cfg_data);
    }
    return true;
}

void ui_manage_window_t::refresh(bool scan, int index)
{
    // An index below 1, including the home tab's 0 and the -1 the menu and resource notices pass,
    // is replaced by the current tab's.
    if (index < 1) {
        index = currentIndex();
    }
    ui_central_widget_t* pwindow = device_window(index);
    // A device tab refreshes itself; for the home or add tab the add page's resource list is
    // refreshed instead, scanning only when scan is true.
    if (pwindow != nullptr) {
        pwindow->refresh(scan);
    } else {
        m_padd->connect_window()->refresh_resource(scan);
    }
}

void ui_manage_window_t::process_resource_list_change()
{
    refresh(false, -1);
}

void ui_manage_window_t::process_resource_connect(QString res)
{
    // Only into the tab the add page has just opened: at the limit no tab was
    // opened, and the tab before the add tab belongs to someone else.
    ui_central_widget_t* pwindow = m_plast_added;
    // One-shot: cleared before use so that a second connect from the add page is ignored; indexOf
    // confirms the window is still one of the tabs.
    m_plast_added = nullptr;
    if (pwindow != nullptr && indexOf(pwindow) >= 0) {
        pwindow->connect_resource(res);
    }
}

void ui_manage_window_t::process_current_changed(int index)
{
    ui_central_widget_t* pwindow = device_window(index);
    // Fewer than three tabs means no device is open; the status bar is then detached from any
    // window and shows unavailable.
    if (count() < 3 || pwindow == nullptr) {
        ui_status_bar_mngr_t::instance().set_current_window(nullptr);
        ui_status_bar_mngr_t::instance().show_unavailable();
        return;
    }
    pwindow->become_current();
}
