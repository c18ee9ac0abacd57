/*
 * Tests saving and recalling power-supply set-up files: devices are filled with settings a fresh
 * device lacks, written with cfg_save_setup, read back with cfg_load_setup, and restored into new
 * devices through restore_from_setup, then compared field by field. Other tests check the XML text
 * itself: number formatting, flag and colour spelling, which devices are left out and which
 * elements are omitted. Hand-written or mutated files then check that missing, malformed,
 * out-of-range and unparseable content falls back to defaults or clamped values. Files that do not
 * parse must be refused and left unchanged on disk.
 */
#include "cfg/cfg_setup_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cfg/cfg_setup_all.h"
#include "cfg_device_fixture.h"
#include "cfg_mutation.h"
#include "support/kvr_sim_process.h"

namespace {

// Values no fresh device has, on every channel, so a recall that loses one shows.
void set_everything(cfg_device_t& device, double base, plib_work_mode_t mode, const std::string& record_path)
{
    cfg_main_t& cfg = device.cfg();
    drv_if_t& drv = device.drv();
    // Slope fields of list steps are filled only when the driver reports list slope support;
    // otherwise they keep their defaults on both sides, so the comparison still holds.
    const bool slope = drv.support_list_slope();
    cfg.set_work_mode(mode);
    for (const plib_ch_t ch : drv.get_channels()) {
        // k differs per channel and, because the two devices get different bases, per device too,
        // so values swapped between channels or devices would not compare equal.
        const double k = base + static_cast<int>(ch);
        cfg.set_voltage(ch, k + 0.25, true);
        cfg.set_current(ch, k / 8, true);
        cfg.set_output(ch, ch == PLIB_CH_1 ? PLIB_SWITCH_ON : PLIB_SWITCH_OFF);
        // Each optional setting is set only where the driver supports it on that channel, so the
        // snapshot holds only values the device accepts.
        if (drv.support_sense(ch)) {
            cfg.set_sense(ch, PLIB_SENSE_MODE_4W);
        }
        if (drv.support_priority(ch)) {
            cfg.set_priority(ch, PLIB_PRIORITY_CC);
        }
        if (drv.support_output_enable(ch)) {
            cfg.set_output_enable(ch, 1);
        }
        if (drv.support_list_enable(ch)) {
            cfg.set_list_enable(ch, 1);
        }
        if (drv.support_list_coupling(ch)) {
            cfg.set_list_coupling(ch, 1);
        }
        // Channel 1 gets the opposite flag and output state from the others, so a recall that
        // copies one channel's values onto another shows.
        cfg.set_use_on_pc(ch, ch == PLIB_CH_1 ? 1 : 0);
        cfg.set_steps(ch, 3);
        cfg.set_cycles(ch, 7 + static_cast<int>(ch));
        cfg_list_steps_t steps;
        for (std::uint32_t i = 1; i <= 3; ++i) {
            cfg_list_step_t step;
            step.step = i;
            step.voltage = k + i;
            step.current = 0.5 * i;
            step.width = 1.5;
            if (slope) {
                step.delay = 0.25;
                step.slope_mode = PLIB_SLOPE_MODE_SLOPE;
                step.rise_slope = 2.5 * i;
                step.fall_slope = 1.25;
            }
            steps.push_back(step);
        }
        // Three steps are stored, matching set_steps(ch, 3) above, and the save must accept the
        // list or the recall comparison has nothing to check.
        EXPECT_TRUE(cfg.set_list_steps(ch, steps));
    }
    cfg_data_wave_t& wave = cfg.wave();
    wave.set_volt_visible(1, 0);
    wave.set_curr_visible(3, 0);
    wave.set_volt_color(0, 0x80123456);
    wave.set_curr_color(2, 0x00ABCDEF);
    wave.set_volt_div(2.5);
    wave.set_curr_div(0.25 + base);
    wave.set_time_div(40);
    wave.set_interval(2);
    wave.set_position(1);
    wave.set_file_path(record_path);
    wave.set_auto_stop_enable(1);
    wave.set_auto_stop_mode(1);
    wave.set_auto_stop_time(600);
    wave.set_auto_stop_points(500);
}

void expect_same_home(const cfg_home_snapshot_t& want, const cfg_home_snapshot_t& got)
{
    EXPECT_EQ(got.work_mode, want.work_mode);
    EXPECT_EQ(got.all_outputs, want.all_outputs);
    // The size check comes first so that a mismatch stops here. If both maps have the same size
    // but different channels, at() throws, and gtest reports that as a failure too.
    ASSERT_EQ(got.channels.size(), want.channels.size());
    for (const auto& [ch, w] : want.channels) {
        SCOPED_TRACE(ch);
        const cfg_home_channel_t& g = got.channels.at(ch);
        EXPECT_EQ(g.channel, w.channel);
        EXPECT_EQ(g.output, w.output);
        EXPECT_EQ(g.sense, w.sense);
        EXPECT_EQ(g.voltage, w.voltage);
        EXPECT_EQ(g.current, w.current);
        EXPECT_EQ(g.output_enable, w.output_enable);
        EXPECT_EQ(g.list_enable, w.list_enable);
        EXPECT_EQ(g.list_coupling, w.list_coupling);
        EXPECT_EQ(g.priority, w.priority);
    }
}

void expect_same_list(cfg_main_t& want_cfg, cfg_main_t& got_cfg, const std::vector<plib_ch_t>& channels)
{
    // List counters are compared through the snapshots. The step contents are then fetched per
    // channel through get_list_steps, because they are checked for every channel the caller passes
    // in.
    const cfg_list_snapshot_t want = want_cfg.list().snapshot();
    const cfg_list_snapshot_t got = got_cfg.list().snapshot();
    ASSERT_EQ(got.settings.size(), want.settings.size());
    for (const auto& [ch, w] : want.settings) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(got.settings.at(ch).use_on_pc, w.use_on_pc);
        EXPECT_EQ(got.settings.at(ch).steps, w.steps);
        EXPECT_EQ(got.settings.at(ch).cycles, w.cycles);
    }
    for (const plib_ch_t ch : channels) {
        SCOPED_TRACE(ch);
        cfg_list_steps_t w;
        cfg_list_steps_t g;
        ASSERT_TRUE(want_cfg.get_list_steps(ch, w));
        ASSERT_TRUE(got_cfg.get_list_steps(ch, g));
        // Sizes must agree before indexing g, or g[i] could read past its end.
        ASSERT_EQ(g.size(), w.size());
        for (std::size_t i = 0; i < w.size(); ++i) {
            EXPECT_EQ(g[i].step, w[i].step);
            EXPECT_EQ(g[i].voltage, w[i].voltage);
            EXPECT_EQ(g[i].current, w[i].current);
            EXPECT_EQ(g[i].width, w[i].width);
            EXPECT_EQ(g[i].delay, w[i].delay);
            EXPECT_EQ(g[i].slope_mode, w[i].slope_mode);
            EXPECT_EQ(g[i].rise_slope, w[i].rise_slope);
            EXPECT_EQ(g[i].fall_slope, w[i].fall_slope);
        }
    }
}

// Traces are kept for the instrument's channels only.
void expect_same_wave(const cfg_wave_settings_t& want, const cfg_wave_settings_t& got, std::size_t channels = 4)
{
    // Only the first channels trace entries are compared, so entries past the device's channel
    // count, which the file leaves out, cannot cause a failure.
    for (std::size_t i = 0; i < channels; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got.volt_visible[i], want.volt_visible[i]);
        EXPECT_EQ(got.volt_color[i], want.volt_color[i]);
        EXPECT_EQ(got.curr_visible[i], want.curr_visible[i]);
        EXPECT_EQ(got.curr_color[i], want.curr_color[i]);
    }
    EXPECT_EQ(got.volt_div, want.volt_div);
    EXPECT_EQ(got.curr_div, want.curr_div);
    EXPECT_EQ(got.time_div, want.time_div);
    EXPECT_EQ(got.interval, want.interval);
    EXPECT_EQ(got.position, want.position);
    EXPECT_EQ(got.file_path, want.file_path);
    EXPECT_EQ(got.auto_stop_enable, want.auto_stop_enable);
    EXPECT_EQ(got.auto_stop_mode, want.auto_stop_mode);
    EXPECT_EQ(got.auto_stop_time, want.auto_stop_time);
    EXPECT_EQ(got.auto_stop_points, want.auto_stop_points);
}

std::size_t count_of(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // The search restarts one character past each match, so overlapping matches count:
    // count_of("aaa", "aa") is 2. An empty part matches at every offset and gives text.size() + 1.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(cfg_setup_file, two_devices_are_saved_in_order_and_recalled_value_for_value)
{
    // The simulator serves two instruments. connect returns 0 on success, and both must connect
    // before any settings can be pushed.
    kvr_sim_process_t sim({"inst0=Puma-B", "inst1=Raven-D"});
    ASSERT_TRUE(sim.running());
    cfg_temp_dir_t dir;
    cfg_device_t puma("Puma-B");
    cfg_device_t raven("Raven-D");
    ASSERT_EQ(puma.connect(sim.instr_resource("inst0")), 0);
    ASSERT_EQ(raven.connect(sim.instr_resource("inst1")), 0);
    // The record path holds UTF-8 multi-byte sequences, so the round trip also covers non-ASCII
    // text in file_path.
    set_everything(puma, 1, PLIB_WORK_MODE_SERIES, dir.path("r\xC3\xA9sum\xC3\xA9 record.csv"));
    set_everything(raven, 3, PLIB_WORK_MODE_M_SERIES, dir.path("raven.csv"));

    const std::string path = dir.path("bench.power");
    ASSERT_TRUE(cfg_save_setup(path, {&puma.cfg(), &raven.cfg()}));
    const std::string text = dir.read("bench.power");
    // rfind with start position 0 can match only at offset 0, so this checks that the file begins
    // with the declaration. The first 80 characters are printed if it does not.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << text.substr(0, 80);
    EXPECT_EQ(count_of(text, "<root>"), 1u);
    // One root and one SoftwareVersion are shared by both devices, while each device gets its own
    // cfg_data element.
    EXPECT_EQ(count_of(text, "<SoftwareVersion>V1.0.3R1</SoftwareVersion>"), 1u);
    EXPECT_EQ(count_of(text, "<cfg_data>"), 2u);
    // Puma-B was passed first, so its product_type must come before Raven-D's in the text.
    EXPECT_LT(text.find("<product_type>Puma-B</product_type>"), text.find("<product_type>Raven-D</product_type>"));

    pugi::xml_document document;
    std::vector<cfg_setup_entry_t> entries;
    ASSERT_TRUE(cfg_load_setup(path, document, entries));
    ASSERT_EQ(entries.size(), 2u);
    // Entries come back in file order, so entry i is paired with the device saved in position i.
    cfg_device_t* originals[] = {&puma, &raven};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        cfg_device_t& original = *originals[i];
        SCOPED_TRACE(entries[i].model);
        ASSERT_EQ(entries[i].model, original.cfg().get_model());
        // The recalled device is never connected, so everything it reports comes from
        // restore_from_setup alone.
        cfg_device_t recalled(entries[i].model);
        recalled.cfg().restore_from_setup(entries[i].cfg_data);
        expect_same_home(original.cfg().home_snapshot(), recalled.cfg().home_snapshot());
        expect_same_list(original.cfg(), recalled.cfg(), original.drv().get_channels());
        expect_same_wave(original.cfg().wave().snapshot(), recalled.cfg().wave().snapshot(),
                         original.drv().get_channels().size());
    }
}

TEST(cfg_setup_file, home_and_list_numbers_keep_four_significant_digits)
{
    cfg_temp_dir_t dir;
    cfg_device_t device("Raven-D");
    cfg_main_t& cfg = device.cfg();
    cfg.set_voltage(PLIB_CH_1, 12.3456, false);
    cfg.set_current(PLIB_CH_1, 0.00012, false);
    cfg.set_voltage(PLIB_CH_2, 3.3, false);
    cfg.set_current(PLIB_CH_2, 123456.0, false);
    cfg_list_step_t step;
    step.step = 1;
    step.voltage = 12.3456;
    step.rise_slope = 0.123449;
    cfg.set_list_steps(PLIB_CH_1, {step});
    const std::string path = dir.path("numbers.power");
    ASSERT_TRUE(cfg_save_setup(path, {&cfg}));
    const std::string text = dir.read("numbers.power");
    // These strings are what four-significant-digit general formatting gives. 12.3456 rounds to
    // 12.35, 0.00012 is already four digits or fewer, and 3.3 gets no trailing zeros. 123456
    // switches to exponent form 1.235e+05, and 0.123449 rounds down to 0.1234.
    for (const char* expected : {"<voltage>12.35</voltage>", "<current>0.00012</current>", "<voltage>3.3</voltage>",
                                 "<current>1.235e+05</current>", "<rise_slope>0.1234</rise_slope>"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    }
    pugi::xml_document document;
    std::vector<cfg_setup_entry_t> entries;
    ASSERT_TRUE(cfg_load_setup(path, document, entries));
    cfg_device_t recalled("Raven-D");
    recalled.cfg().restore_from_setup(entries.at(0).cfg_data);
    // The recalled voltage is the rounded text value, not the 12.3456 first set, so precision lost
    // on save stays lost.
    EXPECT_EQ(recalled.cfg().get_voltage(PLIB_CH_1), 12.35);
}

TEST(cfg_setup_file, commanders_and_boot_mode_devices_contribute_nothing)
{
    cfg_temp_dir_t dir;
    cfg_device_t boot("bootloader");
    cfg_device_t orca("Orca-B");
    cfg_device_t commander("commander");
    const std::string path = dir.path("mixed.power");
    // A bootloader-mode device and a commander are saved alongside Orca-B. Saving still succeeds,
    // but only Orca-B's cfg_data is written.
    ASSERT_TRUE(cfg_save_setup(path, {&boot.cfg(), &orca.cfg(), &commander.cfg()}));
    pugi::xml_document document;
    std::vector<cfg_setup_entry_t> entries;
    ASSERT_TRUE(cfg_load_setup(path, document, entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].model, "Orca-B");
}

TEST(cfg_setup_file, flags_are_digits_colours_hexadecimal_and_the_record_path_utf8)
{
    cfg_temp_dir_t dir;
    cfg_device_t device("Orca-B");
    cfg_data_wave_t& wave = device.cfg().wave();
    // Only trace 0's voltage visibility changes, so the other expected strings show the defaults a
    // fresh device writes.
    wave.set_volt_visible(0, 0);
    wave.set_file_path("/data/mesures \xC3\xA9t\xC3\xA9.csv");
    const std::string path = dir.path("flags.power");
    ASSERT_TRUE(cfg_save_setup(path, {&device.cfg()}));
    const std::string text = dir.read("flags.power");
    // The element names are spelled "visable" in the file and must be matched as spelled. Flags
    // appear as decimal digits, and colours as 0x-prefixed upper-case hexadecimal.
    for (const char* expected :
         {"<volt_visable>0</volt_visable>", "<curr_visable>1</curr_visable>", "<volt_color>0xFF00FF00</volt_color>",
          "<curr_color>0xFFC84100</curr_color>", "<channel_name>CH2</channel_name>",
          "<interval_time>0.5</interval_time>", "<auto_stop_enable>0</auto_stop_enable>",
          "<auto_stop_time>300</auto_stop_time>", "<file_path>/data/mesures \xC3\xA9t\xC3\xA9.csv</file_path>"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    }
    // Orca channels have no sense or priority choice, nor the three enables.
    EXPECT_EQ(text.find("<sense>"), std::string::npos);
    EXPECT_EQ(text.find("<output_enable>"), std::string::npos);
    // No CH3 trace is written, consistent with traces being kept only for the device's own
    // channels.
    EXPECT_EQ(text.find("<channel_name>CH3</channel_name>"), std::string::npos);
    pugi::xml_document document;
    // The written file, including its UTF-8 path, must also parse back as XML.
    EXPECT_TRUE(document.load_file(path.c_str()));
}

// A one-device set-up file around the children given for cfg_data.
std::string setup_text(const std::string& model, const std::string& children)
{
    // No encoding attribute is given, so the loader must accept a bare declaration.
    return "<?xml version=\"1.0\"?><root><SoftwareVersion>V1.0.3R1</SoftwareVersion><cfg_data><product_type>" + model
           + "</product_type>" + children + "</cfg_data></root>";
}

cfg_device_t& recall_into(cfg_device_t& device, const cfg_temp_dir_t& dir, const std::string& text)
{
    pugi::xml_document document;
    std::vector<cfg_setup_entry_t> entries;
    // EXPECT rather than ASSERT is used here because gtest's ASSERT macros can only be used in
    // functions returning void, and this one returns a reference.
    EXPECT_TRUE(cfg_load_setup(dir.write("in.power", text), document, entries));
    EXPECT_EQ(entries.size(), 1u);
    // With no entry, the device is returned untouched rather than indexing an empty vector.
    if (!entries.empty()) {
        device.cfg().restore_from_setup(entries[0].cfg_data);
    }
    return device;
}

TEST(cfg_setup_file, missing_elements_take_their_defaults)
{
    cfg_temp_dir_t dir;
    cfg_device_t device("Puma-B");
    // These values are set first so that the test shows the recall replaces them instead of
    // merging with them.
    device.cfg().set_voltage(PLIB_CH_1, 7, false);
    device.cfg().wave().set_interval(9);
    recall_into(device, dir,
                setup_text("Puma-B", "<home><channel name=\"CH2\"><onoff>ON</onoff></channel></home>"
                                     "<list><list_state><channel name=\"CH3\"/></list_state>"
                                     "<list_step><channel name=\"CH3\"><step_data/></channel></list_step></list>"));
    cfg_main_t& cfg = device.cfg();
    const cfg_home_snapshot_t home = cfg.home_snapshot();
    // The whole cache is replaced: CH1's voltage goes with it.
    ASSERT_EQ(home.channels.size(), 1u);
    EXPECT_EQ(home.all_outputs, PLIB_SWITCH_OFF);
    EXPECT_EQ(home.work_mode, PLIB_WORK_MODE_INDEPENDENT);
    EXPECT_EQ(cfg.get_output(PLIB_CH_2), PLIB_SWITCH_ON);
    EXPECT_EQ(cfg.get_sense(PLIB_CH_2), PLIB_SENSE_MODE_2W);
    EXPECT_EQ(cfg.get_priority(PLIB_CH_2), PLIB_PRIORITY_CV);
    EXPECT_EQ(cfg.get_voltage(PLIB_CH_2), 0.0);
    EXPECT_EQ(cfg.get_list_coupling(PLIB_CH_2), 0);
    // CH3 appears only as an empty list_state element, so all three list counters take their
    // defaults, with cycles defaulting to 1 rather than 0.
    EXPECT_EQ(cfg.get_use_on_pc(PLIB_CH_3), 0);
    EXPECT_EQ(cfg.get_steps(PLIB_CH_3), 0u);
    EXPECT_EQ(cfg.get_cycles(PLIB_CH_3), 1u);
    cfg_list_steps_t steps;
    ASSERT_TRUE(cfg.get_list_steps(PLIB_CH_3, steps));
    // An empty step_data still yields one step, with step number 0 and fast slope mode.
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].step, 0u);
    EXPECT_EQ(steps[0].slope_mode, PLIB_SLOPE_MODE_FAST);
    // No wave element: every wave setting is a fresh device's.
    expect_same_wave(cfg_wave_settings_t(), cfg.wave().snapshot());
}

TEST(cfg_setup_file, malformed_elements_are_skipped_and_the_rest_restored)
{
    // The bad names cover an empty name, a missing or non-numeric suffix, indices outside CH1 to
    // CH4, a negative index and a number too long to fit.
    const char* bad_channel_names[] = {"", "C", "CH", "CHx", "CH0", "CH5", "CH-1", "CH99999999999"};
    cfg_temp_dir_t dir;
    for (const char* name : bad_channel_names) {
        SCOPED_TRACE(name);
        const std::string bad = std::string("<channel name=\"") + name + "\"><voltage>9</voltage></channel>";
        // Each bad channel sits beside a valid one, so the test shows that only the bad element is
        // dropped and the valid one next to it is still restored.
        const std::string children
            = "<home>" + bad + "<channel name=\"CH1\"><voltage>1e999</voltage><current>2.5</current></channel></home>"
              + "<list><list_state>" + bad + "<channel name=\"CH2\"><steps>99999999999</steps><cycles>-4</cycles>"
              + "</channel></list_state><list_step>" + bad + "</list_step></list>"
              + "<wave><channel_data><channel_name>" + name + "</channel_name><volt_color>0x1</volt_color>"
              + "</channel_data><channel_data><channel_name>CH4</channel_name><volt_color>0xZZ</volt_color>"
              + "<curr_color>0x1FFFFFFFF</curr_color><volt_visable>no</volt_visable></channel_data>"
              + "<global_data><plot_parameter><interval_time>nan</interval_time><volt_div>1e999</volt_div>"
              + "</plot_parameter><record_settings><auto_stop_time>99999999999</auto_stop_time>"
              + "<auto_stop_points>1</auto_stop_points></record_settings></global_data></wave>";
        cfg_device_t device("Puma-B");
        recall_into(device, dir, setup_text("Puma-B", children));
        cfg_main_t& cfg = device.cfg();
        const cfg_home_snapshot_t home = cfg.home_snapshot();
        ASSERT_EQ(home.channels.size(), 1u);
        // A voltage of 1e999 cannot be read as a finite double, so only that value is skipped: the
        // voltage stays 0 while the current 2.5 beside it is restored.
        EXPECT_EQ(cfg.get_voltage(PLIB_CH_1), 0.0);
        EXPECT_EQ(cfg.get_current(PLIB_CH_1), 2.5);
        const cfg_list_snapshot_t list = cfg.list().snapshot();
        EXPECT_EQ(list.settings.size(), 1u);
        // The only list_step child is the bad channel, so no step lists are stored at all.
        EXPECT_TRUE(list.lists.empty());
        // 99999999999 overflows 32 bits, and the expected value is the 32-bit maximum, so steps
        // saturates rather than being skipped.
        EXPECT_EQ(cfg.get_steps(PLIB_CH_2), 0xFFFFFFFFu);
        const cfg_wave_settings_t wave = cfg.wave().snapshot();
        const cfg_wave_settings_t defaults;
        // Bad channel names, the non-hex 0xZZ and the 33-bit 0x1FFFFFFFF leave every colour at its
        // default.
        EXPECT_EQ(wave.volt_color, defaults.volt_color);
        EXPECT_EQ(wave.curr_color, defaults.curr_color);
        // Index 3 is CH4, and its visibility text "no" is expected to end up as 0.
        EXPECT_EQ(wave.volt_visible[3], 0);
        // Out of range or unreadable numbers are held to the setting's range.
        EXPECT_EQ(wave.interval, defaults.interval);
        EXPECT_EQ(wave.volt_div, defaults.volt_div);
        // 99999999999 is clamped down to 3600000, and the single point below it is raised to 50,
        // the values the test expects at the setting's range limits.
        EXPECT_EQ(wave.auto_stop_time, 3600000u);
        EXPECT_EQ(wave.auto_stop_points, 50u);
    }
}

TEST(cfg_setup_file, files_that_do_not_load_are_refused_and_left_alone)
{
    cfg_temp_dir_t dir;
    cfg_device_t device("Orca-B");
    const struct {
        const char* name;
        const char* content;
    } rows[] = {
        {"not xml", "power supply settings"},
        {"no root", "<?xml version=\"1.0\"?><setup><cfg_data/></setup>"},
        {"cut short", "<?xml version=\"1.0\"?><root><cfg_data><home>"},
        {"empty", ""},
    };
    // Each bad file is tried in both directions: appending must fail without changing a byte, and
    // loading must fail and leave entries empty.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.write("bad.power", row.content);
        EXPECT_FALSE(device.cfg().append_to_setup_file(path));
        EXPECT_EQ(dir.read("bad.power"), row.content);
        pugi::xml_document document;
        std::vector<cfg_setup_entry_t> entries;
        EXPECT_FALSE(cfg_load_setup(path, document, entries));
        EXPECT_TRUE(entries.empty());
    }
    EXPECT_FALSE(device.cfg().append_to_setup_file(dir.path("missing.power")));
    // A path inside a folder that does not exist makes the save fail instead of creating the
    // folder.
    EXPECT_FALSE(cfg_save_setup(dir.path("no/such/folder.power"), {&device.cfg()}));
}

TEST(cfg_setup_file, damaged_files_restore_without_harm)
{
    cfg_temp_dir_t dir;
    cfg_device_t saved("Raven-D");
    set_everything(saved, 2, PLIB_WORK_MODE_M_SERIES, dir.path("rec.csv"));
    ASSERT_TRUE(cfg_save_setup(dir.path("good.power"), {&saved.cfg()}));
    const std::string good = dir.read("good.power");
    cfg_device_t device("Raven-D");
    // 300 seeded mutations of a valid file are tried. Those that fail to load are skipped, and the
    // rest must restore without pushing values outside their limits.
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        pugi::xml_document document;
        std::vector<cfg_setup_entry_t> entries;
        if (!cfg_load_setup(dir.write("damaged.power", cfg_mutated(good, seed)), document, entries)) {
            continue;
        }
        for (const cfg_setup_entry_t& entry : entries) {
            // Restores pile up on the same device across seeds, so the bounds below must hold
            // after any sequence of damaged recalls.
            device.cfg().restore_from_setup(entry.cfg_data);
        }
        // The limit of 2 is checked for every seed, and the failing seed is printed to reproduce
        // the case. interval must stay within 0.5 to 100.
        ASSERT_LE(device.cfg().home_snapshot().channels.size(), 2u) << seed;
        const cfg_wave_settings_t wave = device.cfg().wave().snapshot();
        ASSERT_GE(wave.interval, 0.5) << seed;
        ASSERT_LE(wave.interval, 100.0) << seed;
    }
}

} // namespace
