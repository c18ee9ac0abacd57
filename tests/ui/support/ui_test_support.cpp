/*
 * Helpers shared by the UI tests: waits that keep the event loop running, a recorder that answers
 * message and file dialogs instead of showing them, and a wrapper around the instrument simulator.
 * It also provides tree lookups and clicks. ui_test_t gives each test its own configuration folder
 * and resource list through environment variables and cfg_resource_mngr_t. It installs the
 * answerer in SetUp and removes it in TearDown, after connections and the resource scan have
 * stopped. use_bench must run before windows are built, so their trees list the bench's resources.
 */
#include "support/ui_test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTreeWidgetItem>

#include <cstdlib>
#include <sstream>

#include "cfg/cfg_resource_mngr.h"
#include "ui/app/ui_connect_window.h"
#include "ui/mngr/ui_connect_mngr.h"
#include "ui/widgets/ui_widgets.h"

// Polls pred while the Qt event loop keeps running, so queued signals and cross-thread posts are
// delivered during the wait; pred is checked once more at the deadline, so a change at the last
// moment still counts.
bool ui_wait_until(const std::function<bool()>& pred, int timeout_ms)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (pred()) {
            return true;
        }
        if (timer.elapsed() >= timeout_ms) {
            return pred();
        }
        // Each pass processes events for at most 10 ms and then sleeps 5 ms, so pred is re-checked
        // roughly every 5 to 15 ms.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// Runs the event loop for a fixed time whatever the state, for waits with no condition to test; ms
// of 0 or less returns at once.
void ui_pump(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// Installs itself as the dialog answerer for its own lifetime, so dialogs raised through
// ui_dialogs during a test are recorded and answered here.
ui_test_answerer_t::ui_test_answerer_t()
{
    ui_dialogs::set_answerer(this);
}

ui_test_answerer_t::~ui_test_answerer_t()
{
    ui_dialogs::set_answerer(nullptr);
}

// Every box is recorded; anything but a question gets Ok, and a question takes the next queued
// answer, or Yes when the queue is empty.
QMessageBox::StandardButton ui_test_answerer_t::answer_box(const ui_box_t& box)
{
    boxes.push_back(box);
    if (box.kind != ui_box_kind_t::QUESTION) {
        return QMessageBox::Ok;
    }
    if (box_answers.empty()) {
        return QMessageBox::Yes;
    }
    const QMessageBox::StandardButton answer = box_answers.front();
    box_answers.pop_front();
    return answer;
}

// File requests are recorded the same way; with no queued path the answer is an empty QString, as
// a cancelled file dialog gives.
QString ui_test_answerer_t::answer_file(const ui_file_request_t& request)
{
    files.push_back(request);
    if (file_answers.empty()) {
        return QString();
    }
    const QString path = file_answers.front();
    file_answers.pop_front();
    return path;
}

QStringList ui_test_answerer_t::texts() const
{
    QStringList result;
    for (const ui_box_t& box : boxes) {
        result << box.text;
    }
    return result;
}

namespace {

// Names instruments by position, so {"Orca-B", "Raven-D"} gives inst0=Orca-B and inst1=Raven-D,
// followed by extra unchanged.
std::vector<std::string> instrument_arguments(const std::vector<std::string>& models, const std::vector<std::string>& extra)
{
    std::vector<std::string> args;
    for (std::size_t index = 0; index < models.size(); ++index) {
        args.push_back("inst" + std::to_string(index) + "=" + models[index]);
    }
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

}  // namespace

ui_sim_bench_t::ui_sim_bench_t(const std::vector<std::string>& models, const std::vector<std::string>& extra)
    : m_sim(instrument_arguments(models, extra))
{
}

// Indexes follow the order of the models given to the constructor.
std::string ui_sim_bench_t::resource(int index) const
{
    return m_sim.instr_resource("inst" + std::to_string(index));
}

std::vector<std::string> ui_sim_bench_t::commands(int index)
{
    std::istringstream log(m_sim.control("log inst" + std::to_string(index)));
    std::vector<std::string> result;
    std::string line;
    while (std::getline(log, line)) {
        // "<ms> <source> <command>"
        const std::size_t first = line.find(' ');
        // The text after the second space is kept, so the line "12 src *IDN?" yields "*IDN?";
        // lines with fewer than two spaces are skipped.
        const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        if (second != std::string::npos) {
            result.push_back(line.substr(second + 1));
        }
    }
    return result;
}

// Only whole commands match, so a prefix of a logged command does not count.
bool ui_sim_bench_t::received(int index, const std::string& command)
{
    for (const std::string& line : commands(index)) {
        if (line == command) {
            return true;
        }
    }
    return false;
}

void ui_test_t::SetUp()
{
    // The test stops here unless m_folder is valid, before any environment variable is changed.
    ASSERT_TRUE(m_folder.isValid());
    // The user's configuration folder: the resource list file and the VISA
    // layer's own list go there, never into the user's home.
    const QString config = m_folder.filePath(QStringLiteral("config"));
    QDir().mkpath(config + QStringLiteral("/corvane"));
    ::setenv("XDG_CONFIG_HOME", config.toLocal8Bit().constData(), 1);
    ::setenv("CORVANE_VISA_RESOURCES", "", 1);
    // The resource store writes into the same folder, and the resource variable was emptied above
    // so no bench from an earlier test carries over.
    cfg_resource_mngr_t::set_folder((config + QStringLiteral("/corvane")).toStdString());
    m_panswerer = std::make_unique<ui_test_answerer_t>();
}

void ui_test_t::TearDown()
{
    // Bindings from every window are cleared, so the next test starts with an empty registry.
    ui_connect_mngr::instance().destroy_all();
    // As the program does at exit: no search may outlive the VISA layer's state.
    cfg_resource_mngr_t::instance().stop_scan();
    m_panswerer.reset();
}

// Joins the first count bench resources, each followed by a space, into the variable that lists
// resources for the VISA layer.
void ui_test_t::use_bench(ui_sim_bench_t& bench, int count)
{
    std::string names;
    for (int index = 0; index < count; ++index) {
        names += bench.resource(index) + " ";
    }
    ::setenv("CORVANE_VISA_RESOURCES", names.c_str(), 1);
}

// Returns the first match, or nullptr when res is absent.
QTreeWidgetItem* ui_find_item(ui_connect_window_t* pwindow, const QString& res)
{
    const QList<QTreeWidgetItem*> items = pwindow->find_items(res);
    return items.isEmpty() ? nullptr : items.first();
}

QTreeWidgetItem* ui_wait_for_item(ui_connect_window_t* pwindow, const QString& res)
{
    // Without a manage window nobody refreshes the tree when the search ends.
    ui_wait_until([&] {
        // The tree is refreshed only while the item is missing, so it is not rebuilt on every pass
        // once the item is there.
        if (ui_find_item(pwindow, res) == nullptr) {
            pwindow->refresh_resource(false);
        }
        return ui_find_item(pwindow, res) != nullptr;
    });
    // The wait's own result is not used; a nullptr here means the item never appeared.
    return ui_find_item(pwindow, res);
}

void ui_double_click(ui_connect_window_t* pwindow, QTreeWidgetItem* pitem)
{
    ui_tree_widget_t* ptree = pwindow->tree();
    // Scrolling first brings the item's rectangle into the viewport, since the clicks below use
    // viewport coordinates.
    ptree->scrollToItem(pitem);
    const QPoint centre = ptree->visualItemRect(pitem).center();
    // A double-click is preceded by a press, as with a real mouse.
    QTest::mouseClick(ptree->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(ptree->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
}
