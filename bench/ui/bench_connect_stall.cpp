// How long the GUI event loop stalls while a device window connects: a 10 ms
// QTimer watchdog records the longest gap between its ticks, with the loop
// idle, while connecting to a healthy instrument, and while connecting to a
// mute one (which answers nothing, so identification waits out two VISA
// time-outs). Connecting runs off the GUI thread; the target is a mute
// connect that stalls the loop no longer than 100 ms.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "cfg/cfg_resource_mngr.h"
#include "support/sim_launcher.h"
#include "ui/app/ui_central_widget.h"
#include "ui/dialogs/ui_dialogs.h"
#include "ui/mngr/ui_connect_mngr.h"
#include "ui/mngr/ui_device_mngr.h"

namespace {

constexpr qint64 TARGET_MS = 100;

// The mute instrument fails identification, and its "Tips" box must not wait for a click.
class ok_answerer_t : public ui_dialog_answerer_t {
public:
    QMessageBox::StandardButton answer_box(const ui_box_t&) override { return QMessageBox::Ok; }
    QString answer_file(const ui_file_request_t&) override { return QString(); }
};

// The longest gap between watchdog ticks while the loop runs until done() or
// limit_ms passed; the time it ran in elapsed_ms.
qint64 longest_stall(const std::function<bool()>& done, qint64 limit_ms, qint64& elapsed_ms)
{
    qint64 longest = 0;
    QElapsedTimer since_tick;
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        const qint64 gap = since_tick.restart();
        if (gap > longest) {
            longest = gap;
        }
    });
    QElapsedTimer running;
    running.start();
    since_tick.start();
    watchdog.start(10);
    while (!done() && running.elapsed() < limit_ms) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    // The gap still open when the loop ends counts as well.
    const qint64 open_gap = since_tick.elapsed();
    elapsed_ms = running.elapsed();
    return open_gap > longest ? open_gap : longest;
}

qint64 connect_stall(const std::string& model, const std::string& res, qint64& elapsed_ms, bool& connected)
{
    ui_central_widget_t window(model, pugi::xml_node());
    window.show();
    QCoreApplication::processEvents();
    ui_device_mngr_t* pmngr = window.device_mngr();
    pmngr->process(res, PLIB_SWITCH_ON);
    const qint64 stall = longest_stall([pmngr] { return !pmngr->busy(); }, 60000, elapsed_ms);
    connected = pmngr->resource() == res;
    return stall;
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir config;
    ::setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    cfg_resource_mngr_t::set_folder(config.path().toStdString());
    QApplication application(argc, argv);
    ok_answerer_t answerer;
    ui_dialogs::set_answerer(&answerer);

    const std::string address = bench_loopback_address();
    sim_launcher_t sim(address, {"inst0=Orca-B", "inst1=Orca-B", "--fault", "inst1=mute"});
    if (!sim.ready()) {
        std::fprintf(stderr, "bench_connect_stall: kvr_sim did not start\n");
        return 1;
    }
    const std::string healthy = "TCPIP0::" + address + "::inst0::INSTR";
    const std::string mute = "TCPIP0::" + address + "::inst1::INSTR";

    qint64 idle_ms = 0;
    const qint64 idle = longest_stall([] { return false; }, 2000, idle_ms);
    qint64 healthy_ms = 0;
    bool healthy_connected = false;
    const qint64 healthy_stall = connect_stall("Orca-B", healthy, healthy_ms, healthy_connected);
    qint64 mute_ms = 0;
    bool mute_connected = false;
    const qint64 mute_stall = connect_stall("Orca-B", mute, mute_ms, mute_connected);
    ui_connect_mngr::instance().destroy_all();
    cfg_resource_mngr_t::instance().stop_scan();

    std::printf("%-28s %14s %14s\n", "event loop", "longest stall", "time watched");
    std::printf("%-28s %11lld ms %11lld ms\n", "idle", static_cast<long long>(idle), static_cast<long long>(idle_ms));
    std::printf("%-28s %11lld ms %11lld ms%s\n", "connect, healthy Orca-B", static_cast<long long>(healthy_stall),
                static_cast<long long>(healthy_ms), healthy_connected ? "" : "  (not connected!)");
    std::printf("%-28s %11lld ms %11lld ms%s\n", "connect, mute instrument", static_cast<long long>(mute_stall),
                static_cast<long long>(mute_ms), mute_connected ? "  (connected?)" : "");
    std::printf("target: the mute connect stalls the loop <= %lld ms: %s\n", static_cast<long long>(TARGET_MS),
                mute_stall <= TARGET_MS ? "met" : "NOT met");
    return healthy_connected && !mute_connected ? 0 : 1;
}
