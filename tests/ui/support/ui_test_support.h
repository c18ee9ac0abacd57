#pragma once
// What the user-interface tests share: an application on the offscreen
// platform (ui_test_main.cpp), a bounded wait that keeps the event loop
// running, a dialog answerer that records every box, a user configuration
// folder of the test's own, and kvr_sim with its instruments listed for the
// VISA search and its command log at hand.

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/kvr_sim_process.h"
#include "ui/dialogs/ui_dialogs.h"

class QTreeWidgetItem;
class ui_connect_window_t;

// Processes events until pred holds or timeout_ms passed; the last answer of pred.
bool ui_wait_until(const std::function<bool()>& pred, int timeout_ms = 10000);
// Processes events for ms.
void ui_pump(int ms);

// Records each box and file dialog and answers them from scripts.
class ui_test_answerer_t : public ui_dialog_answerer_t {
public:
    ui_test_answerer_t();   // installs itself
    ~ui_test_answerer_t() override;  // restores the real dialogs

    QMessageBox::StandardButton answer_box(const ui_box_t& box) override;
    QString answer_file(const ui_file_request_t& request) override;

    // Answers for questions, in order; Yes when none is left.
    std::deque<QMessageBox::StandardButton> box_answers;
    // Paths for file dialogs, in order; cancel when none is left.
    std::deque<QString> file_answers;

    std::vector<ui_box_t> boxes;
    std::vector<ui_file_request_t> files;

    // The texts of the boxes shown so far.
    QStringList texts() const;
};

// A simulated bench whose instruments the VISA search finds.
class ui_sim_bench_t {
public:
    // models: one per instrument, inst0, inst1, ... ; extra: further kvr_sim arguments.
    explicit ui_sim_bench_t(const std::vector<std::string>& models, const std::vector<std::string>& extra = {});

    bool running() const { return m_sim.running(); }
    std::string resource(int index) const;
    // The commands instrument index received, one per line, as the simulator logged them.
    std::vector<std::string> commands(int index);
    bool received(int index, const std::string& command);
    std::string control(const std::string& command) { return m_sim.control(command); }
    void stop() { m_sim.stop(); }

private:
    kvr_sim_process_t m_sim;
};

// Every test of the user interface: a configuration folder of its own, the
// answerer installed, and the back-ends joined at the end.
class ui_test_t : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Lists these instruments for the VISA search; before the first window.
    void use_bench(ui_sim_bench_t& bench, int count);

    QTemporaryDir m_folder;
    std::unique_ptr<ui_test_answerer_t> m_panswerer;
};

// The item of the tree whose text is res; null when absent.
QTreeWidgetItem* ui_find_item(ui_connect_window_t* pwindow, const QString& res);
// Waits until the tree lists res (a search may still be under way).
QTreeWidgetItem* ui_wait_for_item(ui_connect_window_t* pwindow, const QString& res);
// Double-clicks the item as a user would.
void ui_double_click(ui_connect_window_t* pwindow, QTreeWidgetItem* pitem);
