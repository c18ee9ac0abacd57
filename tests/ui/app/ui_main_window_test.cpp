/*
 * Widget tests of the main window: the menu actions' states and shortcuts, setup paths given on
 * the command line, saving and recalling setup files, rejecting bad files, and the help links.
 * start builds and shows the window, optionally with a setup path. The helpers list device tab
 * titles, reach a tab's configuration and write files into the fixture's folder. The fixture's
 * m_panswerer supplies queued file-dialog answers and records every file dialog and message box.
 * With nothing queued, a dialog acts as cancelled.
 */
#include <QAction>
#include <QCoreApplication>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTextStream>
#include <QUrl>

#include "cfg/cfg_main.h"
#include "support/ui_test_support.h"
#include "ui/app/ui_about_window.h"
#include "ui/app/ui_central_widget.h"
#include "ui/app/ui_help.h"
#include "ui/app/ui_main_window.h"
#include "ui/app/ui_manage_window.h"
#include "ui/app/ui_menu_bar.h"
#include "ui/app/ui_startup.h"
#include "ui/mngr/ui_device_mngr.h"
#include "ui/widgets/ui_status_bar.h"

namespace {

class ui_main_window_test : public ui_test_t {
protected:
    ui_main_window_t* start(const std::string& path = std::string())
    {
        m_pwindow = std::make_unique<ui_main_window_t>(path);
        m_pwindow->show();
        return m_pwindow.get();
    }
    // The window is destroyed before the base fixture's teardown runs.
    void TearDown() override
    {
        m_pwindow.reset();
        ui_test_t::TearDown();
    }
    ui_manage_window_t* manage() const { return m_pwindow->manage_window(); }
    QStringList titles() const
    {
        QStringList result;
        // Tab 0 is the home tab and the last tab is the add tab. With count 4, only indices 1 and
        // 2 are listed.
        for (int index = 1; index < manage()->count() - 1; ++index) {
            result << manage()->tabText(index);
        }
        return result;
    }
    // index is a tab index, so 1 is the first device tab.
    cfg_main_t* cfg_of(int index) const { return manage()->device_window(index)->device_mngr()->cfg(); }
    QString file(const QString& name) const { return m_folder.filePath(name); }
    static void write(const QString& path, const QByteArray& text)
    {
        QFile out(path);
        // An ASSERT failing here returns only from this helper, and the calling test goes on.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
    // A set-up file with one "cfg_data" per product type.
    static QByteArray setup_text(const QStringList& product_types)
    {
        // Each listed type becomes one cfg_data entry holding only a product_type. For example,
        // two types give two entries inside root.
        QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><SoftwareVersion>V1.0.3R1</SoftwareVersion>";
        for (const QString& type : product_types) {
            text += "<cfg_data><product_type>" + type.toUtf8() + "</product_type></cfg_data>";
        }
        return text + "</root>\n";
    }

    std::unique_ptr<ui_main_window_t> m_pwindow;
};

TEST_F(ui_main_window_test, starts_with_home_and_add_tabs_and_save_disabled)
{
    ui_main_window_t* pwindow = start();
    EXPECT_EQ(pwindow->windowTitle(), "Corvane");
    // Two tabs means only the home and add tabs. Save stays off with no device, but recall is
    // always offered.
    EXPECT_EQ(manage()->count(), 2);
    EXPECT_EQ(manage()->currentIndex(), 0);
    EXPECT_FALSE(pwindow->menu_bar()->save_action()->isEnabled());
    EXPECT_TRUE(pwindow->menu_bar()->recall_action()->isEnabled());
    EXPECT_EQ(pwindow->menu_bar()->save_action()->shortcut(), QKeySequence("Ctrl+S"));
    EXPECT_EQ(pwindow->menu_bar()->recall_action()->shortcut(), QKeySequence("Ctrl+R"));
    EXPECT_EQ(pwindow->menu_bar()->refresh_action()->shortcut(), QKeySequence("F5"));
    EXPECT_EQ(pwindow->menu_bar()->exit_action()->shortcut(), QKeySequence("Ctrl+Q"));
    EXPECT_EQ(pwindow->status_bar()->state_label_text(), " Status: <span style='color:gray;'>Unavailable</span> ");
}

TEST_F(ui_main_window_test, save_follows_the_number_of_device_tabs)
{
    ui_main_window_t* pwindow = start();
    manage()->try_add_device(PLIB_KVR_MODEL_ORCA_B);
    EXPECT_TRUE(pwindow->menu_bar()->save_action()->isEnabled());
    manage()->try_add_device(PLIB_KVR_MODEL_WREN_A);
    // Save stays enabled while one device tab remains, and turns off only when the last device tab
    // is closed.
    manage()->close_tab(1);
    EXPECT_TRUE(pwindow->menu_bar()->save_action()->isEnabled());
    manage()->close_tab(1);
    EXPECT_FALSE(pwindow->menu_bar()->save_action()->isEnabled());
}

// "corvane setups/bench.power" started in one folder finds the file even
// though the program then works from another.
TEST_F(ui_main_window_test, a_relative_setup_path_from_another_folder)
{
    QDir(m_folder.path()).mkpath(QStringLiteral("setups"));
    write(file(QStringLiteral("setups/bench.power")), setup_text({"Orca-B", "Raven-D"}));
    const QString before = QDir::currentPath();
    // The argument is resolved while the current folder is the fixture folder. The window then
    // starts from the root folder, so it must use the absolute path it was given.
    ASSERT_TRUE(QDir::setCurrent(m_folder.path()));
    const std::string path =
        ui_startup::setup_path_from_arguments({QStringLiteral("corvane"), QStringLiteral("setups/bench.power")});
    ASSERT_TRUE(QDir::setCurrent(QDir::rootPath()));
    start(path);
    QDir::setCurrent(before);
    EXPECT_EQ(QString::fromStdString(path), QFileInfo(file(QStringLiteral("setups/bench.power"))).absoluteFilePath());
    EXPECT_EQ(titles(), (QStringList {"1.Orca-B", "2.Raven-D"}));
    EXPECT_TRUE(m_pwindow->menu_bar()->save_action()->isEnabled());
    // With only the program name on the command line there is no setup path.
    EXPECT_TRUE(ui_startup::setup_path_from_arguments({QStringLiteral("corvane")}).empty());
}

TEST_F(ui_main_window_test, save_then_recall_gives_the_same_tabs_and_values)
{
    ui_main_window_t* pwindow = start();
    manage()->try_add_device(PLIB_KVR_MODEL_ORCA_B);
    manage()->try_add_device(PLIB_KVR_MODEL_RAVEN_D);
    cfg_of(1)->set_voltage(PLIB_CH_1, 12.5, false);
    cfg_of(1)->set_current(PLIB_CH_2, 1.25, false);
    cfg_of(2)->set_voltage(PLIB_CH_2, 33.3, false);

    // The name without suffix gets ".power".
    m_panswerer->file_answers.push_back(file(QStringLiteral("bench")));
    pwindow->menu_bar()->save_slot();
    ASSERT_EQ(m_panswerer->files.size(), 1U);
    EXPECT_EQ(m_panswerer->files[0].mode, ui_file_mode_t::SAVE);
    EXPECT_EQ(m_panswerer->files[0].caption, "Select file path");
    EXPECT_EQ(m_panswerer->files[0].filter, "power(*.power)");
    ASSERT_TRUE(QFileInfo::exists(file(QStringLiteral("bench.power"))));
    EXPECT_TRUE(m_panswerer->boxes.empty());

    // After closing tab 1, the remaining tab's voltage is changed so the checks below can show
    // that recall replaces it. Serial numbers go on from 3 and 4, and 33.3 returns instead of 1.0.
    manage()->close_tab(1);
    cfg_of(1)->set_voltage(PLIB_CH_2, 1.0, false);
    m_panswerer->file_answers.push_back(file(QStringLiteral("bench.power")));
    pwindow->menu_bar()->recall_slot();
    EXPECT_EQ(m_panswerer->files.back().mode, ui_file_mode_t::OPEN);
    // The dialog starts where the last file was.
    EXPECT_EQ(m_panswerer->files.back().directory, QFileInfo(file(QStringLiteral("bench.power"))).absolutePath());
    ASSERT_EQ(titles(), (QStringList {"3.Orca-B", "4.Raven-D"}));
    EXPECT_DOUBLE_EQ(cfg_of(1)->get_voltage(PLIB_CH_1), 12.5);
    EXPECT_DOUBLE_EQ(cfg_of(1)->get_current(PLIB_CH_2), 1.25);
    EXPECT_DOUBLE_EQ(cfg_of(2)->get_voltage(PLIB_CH_2), 33.3);
    EXPECT_TRUE(m_panswerer->boxes.empty());
}

TEST_F(ui_main_window_test, an_unreadable_setup_file_leaves_the_tabs_open)
{
    start();
    manage()->try_add_device(PLIB_KVR_MODEL_ORCA_B);
    struct bad_file_t {
        const char* name;
        QByteArray text;
    };
    // The four files are: one never written (empty text), text that is not XML, XML without the
    // expected root, and a setup cut after 60 bytes. Each must return false, keep the one open tab
    // and show exactly one "Tips" box.
    const bad_file_t files[] = {
        {"missing.power", QByteArray()},
        {"garbage.power", "this is no set-up \x01\x02"},
        {"noroot.power", "<?xml version=\"1.0\"?><other/>"},
        {"cut.power", setup_text({"Orca-B"}).left(60)},
    };
    for (const bad_file_t& bad : files) {
        // Boxes are cleared each pass so that every file is counted on its own.
        m_panswerer->boxes.clear();
        if (!bad.text.isEmpty()) {
            write(file(QString::fromLatin1(bad.name)), bad.text);
        }
        EXPECT_FALSE(manage()->recall(file(QString::fromLatin1(bad.name)).toStdString())) << bad.name;
        EXPECT_EQ(titles(), QStringList {"1.Orca-B"}) << bad.name;
        ASSERT_EQ(m_panswerer->boxes.size(), 1U) << bad.name;
        EXPECT_EQ(m_panswerer->boxes[0].title, "Tips");
    }
}

// Product types the model table does not know never reach the driver
// factory (which would end the program for them).
TEST_F(ui_main_window_test, unknown_product_types_are_skipped)
{
    // Only exact matches are taken: names with a leading or trailing space, a lowercase variant,
    // an empty name and an unknown name are all dropped. The two tabs opened are numbered 1 and 2.
    write(file(QStringLiteral("mixed.power")),
          setup_text({"Orca-Z", " Orca-B", "Orca-B", "", "orca-b", "Raven-D", "Orca-B "}));
    start(file(QStringLiteral("mixed.power")).toStdString());
    EXPECT_EQ(titles(), (QStringList {"1.Orca-B", "2.Raven-D"}));
}

TEST_F(ui_main_window_test, a_file_with_too_many_devices_is_refused)
{
    start();
    manage()->try_add_device(PLIB_KVR_MODEL_ORCA_B);
    QStringList many;
    for (int device = 0; device < ui_manage_window_t::RECALL_LIMIT + 1; ++device) {
        many << QStringLiteral("Orca-B");
    }
    write(file(QStringLiteral("many.power")), setup_text(many));
    // One entry over RECALL_LIMIT refuses the whole file and leaves the existing tab as it was.
    EXPECT_FALSE(manage()->recall(file(QStringLiteral("many.power")).toStdString()));
    EXPECT_EQ(titles(), QStringList {"1.Orca-B"});
    ASSERT_EQ(m_panswerer->boxes.size(), 1U);

    // Fifteen devices are recalled in full: the tab limit is not applied to recall.
    write(file(QStringLiteral("fifteen.power")), setup_text(many.mid(0, 15)));
    EXPECT_TRUE(manage()->recall(file(QStringLiteral("fifteen.power")).toStdString()));
    // 15, not 16, shows that the recalled devices replaced the open tab instead of joining it.
    EXPECT_EQ(manage()->device_count(), 15);
}

TEST_F(ui_main_window_test, a_setup_file_that_cannot_be_written_is_reported)
{
    ui_main_window_t* pwindow = start();
    manage()->try_add_device(PLIB_KVR_MODEL_ORCA_B);
    // The folder does not exist, so writing fails and one warning box is shown.
    m_panswerer->file_answers.push_back(file(QStringLiteral("no/such/folder/bench.power")));
    pwindow->menu_bar()->save_slot();
    ASSERT_EQ(m_panswerer->boxes.size(), 1U);
    EXPECT_EQ(m_panswerer->boxes[0].kind, ui_box_kind_t::WARNING);
    EXPECT_EQ(m_panswerer->boxes[0].title, "Warnning!");

    // A cancelled dialog does nothing.
    m_panswerer->boxes.clear();
    // No answer is queued here, so both dialogs act as cancelled.
    pwindow->menu_bar()->save_slot();
    pwindow->menu_bar()->recall_slot();
    EXPECT_TRUE(m_panswerer->boxes.empty());
    EXPECT_EQ(titles(), QStringList {"1.Orca-B"});
}

// record_url is a plain function with no captures, so the URLs it receives are kept in this
// global.
std::vector<QUrl> g_opened;

bool record_url(const QUrl& url)
{
    g_opened.push_back(url);
    return true;
}

TEST_F(ui_main_window_test, help_entries_open_the_manual_next_to_the_program)
{
    ui_main_window_t* pwindow = start();
    ui_help::set_opener(&record_url);
    pwindow->menu_bar()->help_en_action()->trigger();
    pwindow->menu_bar()->help_cn_action()->trigger();
    pwindow->menu_bar()->website_action()->trigger();
    pwindow->menu_bar()->about_window()->acknowledgment_button()->click();
    // The default opener is put back before any ASSERT, so a failure cannot leave the hook set for
    // later tests.
    ui_help::set_opener(nullptr);
    ASSERT_EQ(g_opened.size(), 4U);
    // Manual pages are looked up in a help folder beside the test executable. Both language
    // entries open the same index page, and the website link is only checked for being valid.
    const QString help = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("help/"));
    EXPECT_EQ(g_opened[0], QUrl::fromLocalFile(help + "index.html"));
    EXPECT_EQ(g_opened[1], g_opened[0]);
    EXPECT_TRUE(g_opened[2].isValid());
    EXPECT_EQ(g_opened[3], QUrl::fromLocalFile(help + "open-source.html"));

    ui_about_window_t* pabout = pwindow->menu_bar()->about_window();
    EXPECT_EQ(pabout->windowTitle(), "About");
    EXPECT_EQ(pabout->size(), QSize(400, 250));
    EXPECT_EQ(pabout->info_label()->text(), "\tVersion: V1.0.3R1\n\tBuild: 2025/11/28");
}

}  // namespace
