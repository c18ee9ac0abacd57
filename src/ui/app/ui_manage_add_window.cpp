/*
 * Builds the add tab: a resource tree on the left and a model chooser on the right, one button
 * page per series stacked behind a combo box. Clicking a model button emits that model as
 * selected_model. Double-clicking a resource asks the instrument for its model through the add
 * page's own device manager and run_io, then emits the model and the resource from finish_connect.
 * Resources already bound to a window are refused with a message.
 */
#include "ui/app/ui_manage_add_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "cfg/cfg_remote.h"
#include "plib/plib_model_table.h"
#include "plib/plib_text.h"
#include "cfg/cfg_main.h"
#include "ui/app/ui_connect_window.h"
#include "ui/dialogs/ui_dialogs.h"
#include "ui/mngr/backend_mngr.h"
#include "ui/mngr/ui_connect_mngr.h"
#include "ui/app/ui_operate_window.h"
#include "ui/mngr/ui_device_mngr.h"
#include "ui/widgets/ui_widgets.h"

namespace {

struct series_entry_t {
    const char* text;
    plib_kvr_series_t series;
};

// This order sets both the combo index and the stacked page index, so Common is index 0 in each.
const series_entry_t SERIES_ENTRIES[] = {
    {"Common", PLIB_KVR_SERIES_PSEUDO}, {"Lynx", PLIB_KVR_SERIES_LYNX},   {"Orca", PLIB_KVR_SERIES_ORCA},
    {"Puma", PLIB_KVR_SERIES_PUMA},     {"Raven", PLIB_KVR_SERIES_RAVEN}, {"Wren", PLIB_KVR_SERIES_WREN},
};

// The pseudo models are listed by the table only on request of their own series.
std::map<plib_kvr_model_t, std::string> models_of(plib_kvr_series_t series)
{
    // The pseudo series has a fixed pair of models rather than a table lookup.
    if (series == PLIB_KVR_SERIES_PSEUDO) {
        return {{PLIB_KVR_MODEL_COMMANDER, "commander"}, {PLIB_KVR_MODEL_BOOTLOADER, "bootloader"}};
    }
    return plib_model_table_t::instance().models_of_series(series);
}

}  // namespace

ui_manage_model_widget_t::ui_manage_model_widget_t(QWidget* parent)
    : QFrame(parent), m_pgroup(new QButtonGroup(this)), m_pstack(new QStackedLayout(this))
{
    for (const series_entry_t& entry : SERIES_ENTRIES) {
        auto* ppage = new QWidget(this);
        auto* pgrid = new QGridLayout(ppage);
        int index = 0;
        // Each button's group id is its model value, so idClicked can cast it back to the model.
        for (const auto& [model, code] : models_of(entry.series)) {
            auto* pbutton = new ui_push_button_t(QString::fromStdString(code), ppage);
            pbutton->setFixedSize(BUTTON_WIDTH, BUTTON_HEIGHT);
            // Example with COLUMNS 4: the sixth button (index 5) lands on row 1, column 2; columns
            // 0 and 5 stay for spacers.
            pgrid->addWidget(pbutton, index / COLUMNS, 1 + index % COLUMNS);
            m_pgroup->addButton(pbutton, model);
            ++index;
        }
        // The row after the last button: 6 buttons give (6 + 3) / 4 = 2, 0 buttons give 0; the
        // stretch there keeps the buttons packed at the top.
        const int spacer_row = (index + COLUMNS - 1) / COLUMNS;
        pgrid->addWidget(new QWidget(ppage), spacer_row, 0);
        pgrid->addWidget(new QWidget(ppage), spacer_row, COLUMNS + 1);
        pgrid->setRowStretch(spacer_row, 1);
        m_pstack->addWidget(ppage);
        m_pages.insert(entry.series, ppage);
    }
    // Index 0 is the Common page, matching the combo's first entry.
    m_pstack->setCurrentIndex(0);
    connect(m_pgroup, &QButtonGroup::idClicked, this,
            [this](int id) { Q_EMIT clicked_model(static_cast<plib_kvr_model_t>(id)); });
}

QWidget* ui_manage_model_widget_t::current_page() const
{
    return m_pstack->currentWidget();
}

void ui_manage_model_widget_t::set_current_series(plib_kvr_series_t series)
{
    QWidget* ppage = m_pages.value(series, nullptr);
    if (ppage != nullptr) {
        m_pstack->setCurrentWidget(ppage);
    }
}

ui_select_model_window_t::ui_select_model_window_t(QWidget* parent)
    : QFrame(parent), m_pcombo(new ui_combo_box_t(this)), m_pmodel_widget(new ui_manage_model_widget_t(this))
{
    int index = 0;
    for (const series_entry_t& entry : SERIES_ENTRIES) {
        m_pcombo->addItem(QString::fromLatin1(entry.text));
        m_series_of_index.insert(index++, entry.series);
    }
    auto* plabel = new ui_label_t(QStringLiteral("Select Series:"), this);
    auto* prow = new QHBoxLayout();
    prow->addStretch();
    prow->addWidget(plabel);
    prow->addWidget(m_pcombo);
    prow->addStretch();
    auto* playout = new QVBoxLayout(this);
    playout->addStretch();
    playout->addLayout(prow);
    playout->addWidget(m_pmodel_widget);
    playout->addStretch();

    // activated fires only on a user choice, so setting the combo index in code does not switch
    // the page.
    connect(m_pcombo, QOverload<int>::of(&QComboBox::activated), this, [this](int combo_index) {
        // An index the map lacks yields PLIB_KVR_SERIES_NONE, which has no page, so the page shown
        // stays.
        Q_EMIT series_change(m_series_of_index.value(combo_index, PLIB_KVR_SERIES_NONE));
    });
    connect(this, &ui_select_model_window_t::series_change, m_pmodel_widget,
            &ui_manage_model_widget_t::set_current_series);
    connect(m_pmodel_widget, &ui_manage_model_widget_t::clicked_model, this,
            &ui_select_model_window_t::selected_model);
}

ui_manage_add_window_t::ui_manage_add_window_t(QWidget* parent)
    : QSplitter(Qt::Horizontal, parent),
      m_pdevice_mngr(new ui_device_mngr_t(this, "commander", pugi::xml_node())),
      m_pconnect_window(new ui_connect_window_t(m_pdevice_mngr, this)),
      m_pselect(new ui_select_model_window_t(this))
{
    // The add page's tree asks the page, not its manager, to connect.
    m_pdevice_mngr->wire_views(nullptr, nullptr);
    // The tree's connect and disconnect go to this page's handlers, not to the manager.
    connect(m_pconnect_window, &ui_connect_window_t::connect_device, this, &ui_manage_add_window_t::process_connect);
    connect(m_pconnect_window, &ui_connect_window_t::disconnect_device, this,
            &ui_manage_add_window_t::process_disconnect);
    connect(m_pselect, &ui_select_model_window_t::selected_model, this, &ui_manage_add_window_t::selected_model);
    addWidget(m_pconnect_window);
    addWidget(m_pselect);
    setHandleWidth(1);
    setOpaqueResize(true);
    // Unlike a device window, the panes here may be collapsed.
    setChildrenCollapsible(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setStyleSheet(QStringLiteral("QSplitter::handle{background-color: black;}"));
    setStretchFactor(1, 1);
}

ui_manage_add_window_t::~ui_manage_add_window_t()
{
    // The manager is deleted explicitly; the widgets are left to Qt as children.
    delete m_pdevice_mngr;
    m_pdevice_mngr = nullptr;
}

void ui_manage_add_window_t::process_connect(QString res)
{
    const std::string name = res.toStdString();
    // An empty name, or an operation already running on this manager, is ignored without a
    // message.
    if (name.empty() || m_pdevice_mngr->busy()) {
        return;
    }
    // A resource already bound in a window is refused, so one instrument is not opened in two
    // windows.
    if (ui_connect_mngr::instance().is_bound(name)) {
        ui_dialogs::information(m_pconnect_window, QStringLiteral("Tips"),
                                QStringLiteral("Resource is already open in a window!"));
        return;
    }
    // The worker captures the configuration pointer and the name, not the page, so it touches no
    // widgets while it runs.
    cfg_main_t* pcfg = m_pdevice_mngr->cfg();
    m_pdevice_mngr->run_io<std::string>(
        QStringLiteral("Asking %1 for its model ...").arg(res),
        [pcfg, name] {
            // The add page's generic entry opens the session without identifying.
            pcfg->set_resource(name);
            std::string code;
            // The session is closed and the resource reset whether or not the connect succeeded; a
            // failed connect leaves code empty.
            if (pcfg->connect(PLIB_SWITCH_ON) == CFG_CONNECT_OK) {
                code = cfg_remote_t::strip_family_prefix(pcfg->query_private_model());
            }
            pcfg->connect(PLIB_SWITCH_OFF);
            pcfg->set_resource(std::string());
            return code;
        },
        [this, res](std::string code) { finish_connect(res, code); });
}

void ui_manage_add_window_t::finish_connect(const QString& res, const std::string& code)
{
    const plib_kvr_model_t model = plib_model_table_t::instance().model_of_code(code);
    // An empty code from a failed query and a code the model table does not know both give the
    // same message.
    if (code.empty() || model == PLIB_KVR_MODEL_NONE) {
        ui_dialogs::information(m_pconnect_window, QStringLiteral("Tips"),
                                QStringLiteral("The resource model does not exist!"));
        return;
    }
    // The model is sent before the resource it should connect.
    Q_EMIT selected_model(model);
    Q_EMIT connect_resource(res);
}

void ui_manage_add_window_t::process_disconnect(QString res)
{
    const std::string name = res.toStdString();
    // Disconnect belongs to the window holding the resource; here a bound resource only gets a
    // hint and any other does nothing.
    if (!name.empty() && ui_connect_mngr::instance().is_bound(name)) {
        ui_dialogs::information(m_pconnect_window, QStringLiteral("Tips"),
                                QStringLiteral("Please disconnect in the open window!"));
    }
}
