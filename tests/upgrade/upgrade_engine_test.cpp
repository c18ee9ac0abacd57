// The firmware upgrade end to end against kvr_sim over VXI-11: normal-mode and
// boot-mode instruments, the old model table and the old Orca-A transfer,
// block sizes and padding, refused blocks, a dropped link, and the files and
// instruments that must be refused before any packet.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kvr_fwpack.h"
#include "upgrade/upgrade_file.h"
#include "upgrade_sim_fixture.h"

namespace {

using bytes_t = upgrade_sim_fixture_t::bytes_t;

// Counts exact matches only: a logged line counts when it equals command as a whole.
std::size_t count_of(const std::vector<std::string>& commands, const std::string& command)
{
    return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), command));
}

bool has(const std::vector<std::string>& commands, const std::string& command)
{
    return count_of(commands, command) > 0;
}

// True when any logged command starts with either packet tag, so it covers both transfer formats;
// rfind(x, 0) == 0 is a prefix test.
bool any_packet(const std::vector<std::string>& commands)
{
    return std::any_of(commands.begin(), commands.end(),
        [](const std::string& c) { return c.rfind("UPGRADE1", 0) == 0 || c.rfind("USBTMC01", 0) == 0; });
}

// The received image is the payload, then 0xFF up to the padded length.
void expect_image(upgrade_sim_fixture_t& f, const bytes_t& payload, std::size_t padded)
{
    // The size is asserted first, so the two comparisons below stay inside the image and are
    // skipped when the size is wrong.
    const bytes_t image = f.image();
    ASSERT_EQ(image.size(), padded);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), image.begin()));
    EXPECT_TRUE(std::all_of(image.begin() + static_cast<std::ptrdiff_t>(payload.size()), image.end(),
        [](std::uint8_t b) { return b == 0xFF; }));
}

// Success means the last report is (100, "Upgrade success!"), and every earlier report has an
// empty text and a progress that does not fall.
void expect_success_reports(const upgrade_sim_fixture_t& f)
{
    ASSERT_FALSE(f.reports().empty());
    EXPECT_EQ(f.reports().back(), std::make_pair(100, std::string("Upgrade success!")));
    // last starts at 0, so a negative progress in the first report also fails.
    int last = 0;
    for (std::size_t i = 0; i + 1 < f.reports().size(); ++i) {
        EXPECT_EQ(f.reports()[i].second, "");
        EXPECT_GE(f.reports()[i].first, last);
        last = f.reports()[i].first;
    }
}

TEST(upgrade_engine_sim, normal_mode_instrument_is_updated_end_to_end)
{
    upgrade_sim_fixture_t f("Orca-B");
    ASSERT_TRUE(f.ready());
    // Long enough for both encrypted body blocks.
    const bytes_t payload = upgrade_sim_fixture_t::random_bytes(200000 - 164, 1);
    // 203 is the product id packed into the file; the engine must report the same id from the
    // instrument afterwards.
    ASSERT_TRUE(f.upgrade(f.write_file("orca.ads", fwpack_ads(payload, 203))));
    expect_success_reports(f);
    EXPECT_FALSE(f.engine().is_bootmode());
    EXPECT_EQ(f.engine().product_id(), 203);
    // A payload of 200000 - 164 = 199836 bytes is padded with 0xFF to 200704 = 196 * 1024, the
    // next multiple of 1024.
    expect_image(f, payload, 200704);

    const std::vector<std::string> commands = f.commands();
    // at gives the first occurrence; a missing command gives end(), which compares after every
    // found one, so a missing later step fails the EXPECT_LT chain.
    const auto at = [&commands](const std::string& c) { return std::find(commands.begin(), commands.end(), c); };
    ASSERT_TRUE(has(commands, "*UPGRADE"));
    // Order for a unit in its main firmware: identify, ask the product id, send *UPGRADE, open the
    // packet session, announce the padded length, then send block 0.
    EXPECT_LT(at("*IDN?"), at("system:product:id?"));
    EXPECT_LT(at("system:product:id?"), at("*UPGRADE"));
    EXPECT_LT(at("*UPGRADE"), at("UPGRADE1 enter"));
    EXPECT_LT(at("UPGRADE1 enter"), at("FILE:LEN 200704"));
    EXPECT_LT(at("FILE:LEN 200704"), at("UPGRADE1 data 0, 1024 bytes"));
    // The engine's last command is *GOTOMAIN, here and in the failure cases below.
    EXPECT_EQ(commands.back(), "*GOTOMAIN");
    // With a product id answered, the older identity query is not sent.
    EXPECT_FALSE(has(commands, "IDN-HLVN-PRI?"));
    EXPECT_TRUE(f.wait_for_mode("main"));
}

TEST(upgrade_engine_sim, boot_mode_instrument_is_updated_without_upgrade_command)
{
    upgrade_sim_fixture_t f("Lynx-B");
    ASSERT_TRUE(f.ready());
    // "boot inst0" puts the simulated unit in its boot loader before the run, so the engine finds
    // it there and sends no *UPGRADE.
    ASSERT_EQ(f.sim().control("boot inst0"), "ok");
    const bytes_t payload = upgrade_sim_fixture_t::random_bytes(30000, 2);
    ASSERT_TRUE(f.upgrade(f.write_file("lynx.ugf", fwpack_ads(payload, 102))));
    expect_success_reports(f);
    EXPECT_TRUE(f.engine().is_bootmode());
    // 30000 bytes are padded to 30720 = 30 * 1024.
    expect_image(f, payload, 30720);
    EXPECT_FALSE(has(f.commands(), "*UPGRADE"));
    EXPECT_EQ(f.commands().back(), "*GOTOMAIN");

    // Back in its main firmware, the same device goes through "*UPGRADE" again.
    ASSERT_TRUE(f.wait_for_mode("main"));
    // Clears the simulator's log so only the second run's commands are checked.
    ASSERT_EQ(f.sim().control("clear-log inst0"), "ok");
    ASSERT_TRUE(f.upgrade(f.write_file("lynx.ads", fwpack_ads(payload, 102))));
    EXPECT_FALSE(f.engine().is_bootmode());
    EXPECT_TRUE(has(f.commands(), "*UPGRADE"));
}

TEST(upgrade_engine_sim, five_thousand_bytes_over_tcpip_go_as_five_padded_blocks)
{
    upgrade_sim_fixture_t f("Orca-B-V");
    ASSERT_TRUE(f.ready());
    const bytes_t payload = upgrade_sim_fixture_t::random_bytes(5000, 3);
    ASSERT_TRUE(f.upgrade(f.write_file("fw.ADS", fwpack_ads(payload, 204))));
    const std::vector<std::string> commands = f.commands();
    // 5000 bytes pad to 5120: five 1024-byte blocks numbered 0 to 4, each sent once with its
    // status read once, and no block 5.
    EXPECT_TRUE(has(commands, "FILE:LEN 5120"));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(count_of(commands, "UPGRADE1 data " + std::to_string(i) + ", 1024 bytes"), 1U) << i;
        EXPECT_EQ(count_of(commands, "UPGRADE1 status " + std::to_string(i)), 1U) << i;
    }
    EXPECT_FALSE(has(commands, "UPGRADE1 data 5, 1024 bytes"));
    expect_image(f, payload, 5120);
    std::vector<int> steps;
    for (const auto& [progress, text] : f.reports()) {
        steps.push_back(progress);
    }
    // Progress rises by 20 per block of five, and the final 100 appears twice, the second time
    // with the success report.
    EXPECT_EQ(steps, (std::vector<int>{20, 40, 60, 80, 100, 100}));
}

TEST(upgrade_engine_sim, a_block_is_sent_at_most_three_times)
{
    struct row_t {
        int refusals;
        bool ok;
    };
    // Two refusals: the third send is taken; three: the block is given up.
    for (const row_t row : {row_t{1, true}, row_t{2, true}, row_t{3, false}}) {
        SCOPED_TRACE(row.refusals);
        upgrade_sim_fixture_t f("Orca-B");
        ASSERT_TRUE(f.ready());
        ASSERT_EQ(f.sim().control("boot inst0"), "ok");
        // "refuse inst0 2 n" makes the simulator refuse block 2 n times.
        ASSERT_EQ(f.sim().control("refuse inst0 2 " + std::to_string(row.refusals)), "ok");
        const bytes_t payload = upgrade_sim_fixture_t::random_bytes(4096, 4);
        EXPECT_EQ(f.upgrade(f.write_file("fw.ads", fwpack_ads(payload, 203))), row.ok);
        const std::vector<std::string> commands = f.commands();
        // Sends are refusals + 1, capped at 3: one refusal gives 2 sends, two give 3, three also
        // give 3 and the run fails.
        const std::size_t sends = static_cast<std::size_t>(std::min(row.refusals + 1, 3));
        EXPECT_EQ(count_of(commands, "UPGRADE1 data 2, 1024 bytes"), sends);
        if (row.ok) {
            expect_image(f, payload, 4096);
            continue;
        }
        // The failure text names the block and the number of sends.
        EXPECT_EQ(f.texts(), std::vector<std::string>{"FileNum:2 Send 3 times"});
        // Progress stops at 50: of the four 1024-byte blocks of 4096 bytes, blocks 0 and 1 were
        // done.
        EXPECT_EQ(f.reports().back().first, 50);
        EXPECT_FALSE(has(commands, "UPGRADE1 data 3, 1024 bytes"));
        EXPECT_EQ(commands.back(), "*GOTOMAIN");
    }
}

TEST(upgrade_engine_sim, link_dropped_mid_transfer_fails_and_the_boot_loader_takes_a_second_run)
{
    upgrade_sim_fixture_t f("Orca-B");
    ASSERT_TRUE(f.ready());
    // The simulator drops the link partway through the transfer.
    ASSERT_EQ(f.sim().control("drop-at inst0 3"), "ok");
    const bytes_t payload = upgrade_sim_fixture_t::random_bytes(8000, 5);
    const std::string path = f.write_file("fw.ads", fwpack_ads(payload, 203));
    EXPECT_FALSE(f.upgrade(path));
    EXPECT_EQ(f.texts(), std::vector<std::string>{"Failed to get update status!"});
    // The failed run leaves the unit in its boot loader, so the second run starts there without
    // *UPGRADE and completes; 8000 bytes pad to 8192.
    EXPECT_EQ(f.sim().control("mode inst0"), "bootloader");

    ASSERT_TRUE(f.upgrade(path));
    EXPECT_TRUE(f.engine().is_bootmode());
    expect_success_reports(f);
    expect_image(f, payload, 8192);
}

TEST(upgrade_engine_sim, model_absent_from_the_old_table_stops_before_any_packet)
{
    upgrade_sim_fixture_t f("Orca-B");
    ASSERT_TRUE(f.ready());
    // With no product id and an unknown model name the old-table lookup fails, so the run stops
    // before *UPGRADE and before any packet.
    ASSERT_EQ(f.sim().control("product-id inst0 none"), "ok");
    ASSERT_EQ(f.sim().control("reply inst0 IDN-HLVN-PRI?=KVROrca-Z"), "ok");
    const std::string path = f.write_file("fw.ads", fwpack_ads(bytes_t(3000, 1), 203));
    // The engine's debug lines go to standard output, which gtest captures so both messages can be
    // searched.
    testing::internal::CaptureStdout();
    const bool ok = f.upgrade(path);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok);
    EXPECT_NE(console.find("[UPGRADE_DEBUG ]: query_kvr_product_id: system:product:id? failure\n"), std::string::npos);
    EXPECT_NE(console.find("[UPGRADE_DEBUG ]: update_thread_process: Invalid product id!\n"), std::string::npos);
    EXPECT_EQ(f.texts(), std::vector<std::string>{"This ADS file does not match the device!"});
    EXPECT_EQ(f.engine().product_id(), -1);
    const std::vector<std::string> commands = f.commands();
    EXPECT_TRUE(has(commands, "IDN-HLVN-PRI?"));
    EXPECT_FALSE(has(commands, "*UPGRADE"));
    EXPECT_FALSE(any_packet(commands));
    // The unit stays in its main firmware and the simulator reports no open link.
    EXPECT_EQ(f.sim().control("mode inst0"), "main");
    EXPECT_EQ(f.sim().control("links inst0"), "0");
}

TEST(upgrade_engine_sim, model_without_family_mark_stops_with_a_final_failure)
{
    upgrade_sim_fixture_t f("Orca-B");
    ASSERT_TRUE(f.ready());
    ASSERT_EQ(f.sim().control("product-id inst0 none"), "ok");
    // A model reply with no family mark gives the generic failure text rather than the mismatch
    // text, and no *CPU? query is sent.
    ASSERT_EQ(f.sim().control("reply inst0 IDN-HLVN-PRI?=unknown"), "ok");
    EXPECT_FALSE(f.upgrade(f.write_file("fw.ads", fwpack_ads(bytes_t(3000, 1), 203))));
    EXPECT_EQ(f.texts(), std::vector<std::string>{"Upgrade failure!"});
    EXPECT_FALSE(has(f.commands(), "*UPGRADE"));
    EXPECT_FALSE(has(f.commands(), "*CPU?"));
}

// Older instruments name no product: the old table gives it, and a Lynx-A's 600 travels as 88.
TEST(upgrade_engine_sim, old_model_table_identifies_the_product)
{
    struct row_t {
        const char* model;
        int old_id;
        const char* reply; // what "system:product:id?" gets, none: no answer
    };
    // Three ways to lose the product id: no answer, an answer that is not a number, and a number
    // beyond int; each falls back to the old table.
    for (const row_t& row :
        {row_t{"Lynx-A", 600, nullptr}, row_t{"Orca-B", 64, "abc"}, row_t{"Orca-B-W", 65, "99999999999"}}) {
        SCOPED_TRACE(row.model);
        upgrade_sim_fixture_t f(row.model);
        ASSERT_TRUE(f.ready());
        if (row.reply == nullptr) {
            ASSERT_EQ(f.sim().control("product-id inst0 none"), "ok");
        } else {
            ASSERT_EQ(f.sim().control(std::string("reply inst0 system:product:id?=") + row.reply), "ok");
        }
        const bytes_t payload = upgrade_sim_fixture_t::random_bytes(2500, 6);
        // The file is packed with the old id, so the run succeeds only if the table lookup gave
        // that same id.
        ASSERT_TRUE(f.upgrade(f.write_file("fw.ads", fwpack_ads(payload, row.old_id))));
        EXPECT_EQ(f.engine().product_id(), row.old_id);
        EXPECT_TRUE(f.engine().is_old_product_id());
        EXPECT_FALSE(f.engine().has_orca_a_st_cpu());
        // *CPU? is asked after an old-table identification, and here it reports no old-format CPU.
        EXPECT_TRUE(has(f.commands(), "*CPU?"));
        expect_image(f, payload, 3072);
    }
}

TEST(upgrade_engine_sim, old_orca_a_units_take_the_plain_format_in_2048_byte_blocks)
{
    upgrade_sim_fixture_t f("Orca-A", "Orca-A");
    ASSERT_TRUE(f.ready());
    ASSERT_EQ(f.sim().control("product-id inst0 none"), "ok");
    const bytes_t payload = upgrade_sim_fixture_t::random_bytes(5000, 7);
    // fwpack_orca_a builds the old plain format, which must go as USBTMC01 packets in 2048-byte
    // blocks with no FILE:LEN announcement.
    ASSERT_TRUE(f.upgrade(f.write_file("orca-a.ads", fwpack_orca_a(payload))));
    EXPECT_TRUE(f.engine().is_orca_a_st());
    EXPECT_TRUE(f.engine().has_orca_a_st_cpu());
    EXPECT_EQ(f.engine().product_id(), 61);
    const std::vector<std::string> commands = f.commands();
    EXPECT_TRUE(has(commands, "USBTMC01 enter"));
    EXPECT_TRUE(has(commands, "USBTMC01 data 2, 2048 bytes"));
    EXPECT_FALSE(has(commands, "UPGRADE1 enter"));
    EXPECT_FALSE(std::any_of(
        commands.begin(), commands.end(), [](const std::string& c) { return c.rfind("FILE:LEN", 0) == 0; }));
    // 5000 bytes pad to 6144 = 3 * 2048.
    expect_image(f, payload, 6144);
    // Progress must not exceed 100, even with 2048-byte blocks.
    for (const auto& report : f.reports()) {
        EXPECT_LE(report.first, 100);
    }
    EXPECT_EQ(f.reports().back(), std::make_pair(100, std::string("Upgrade success!")));

    // A file of the new format does not name the old unit.
    ASSERT_TRUE(f.wait_for_mode("main"));
    // A new-format file carrying the same id 61 is still refused for this unit, which is sent back
    // with *GOTOMAIN.
    EXPECT_FALSE(f.upgrade(f.write_file("new.ads", fwpack_ads(payload, 61))));
    EXPECT_EQ(f.texts(), std::vector<std::string>{"This file does not match the device!"});
    EXPECT_EQ(f.commands().back(), "*GOTOMAIN");
}

TEST(upgrade_engine_sim, foreign_and_broken_files_send_the_instrument_back_to_its_firmware)
{
    const bytes_t payload = upgrade_sim_fixture_t::random_bytes(3000, 8);
    bytes_t broken = fwpack_ads(payload, 203);
    // One flipped bit at offset 2000 must make the whole file read as broken.
    broken[2000] ^= 0x10;
    const std::pair<bytes_t, const char*> rows[] = {
        {fwpack_ads(payload, 204), "This file does not match the device!"},
        {broken, "This file is broken!"},
    };
    for (const auto& [file, text] : rows) {
        SCOPED_TRACE(text);
        upgrade_sim_fixture_t f("Orca-B");
        ASSERT_TRUE(f.ready());
        EXPECT_FALSE(f.upgrade(f.write_file("fw.ads", file)));
        EXPECT_EQ(f.texts(), std::vector<std::string>{text});
        // Both files are refused after "UPGRADE1 enter" but before block 0, and the unit is sent
        // back to its firmware.
        const std::vector<std::string> commands = f.commands();
        EXPECT_TRUE(has(commands, "UPGRADE1 enter"));
        EXPECT_FALSE(has(commands, "UPGRADE1 data 0, 1024 bytes"));
        EXPECT_EQ(commands.back(), "*GOTOMAIN");
        EXPECT_TRUE(f.wait_for_mode("main"));
    }
}

TEST(upgrade_engine_sim, files_without_payload_or_too_large_are_refused_before_the_instrument_hears_of_them)
{
    upgrade_sim_fixture_t f("Orca-B");
    ASSERT_TRUE(f.ready());
    const std::pair<const char*, bytes_t> rows[] = {
        {"empty.ads", bytes_t()},
        {"header-only.ads", fwpack_ads({}, 203)},
        {"huge.ads", bytes_t(upgrade_layout::IMAGE_BUFFER + 1, 0)},
    };
    // Each file is refused with no command logged, so it is checked before the engine talks to the
    // instrument.
    for (const auto& [name, file] : rows) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(f.upgrade(f.write_file(name, file)));
        EXPECT_EQ(f.texts(), std::vector<std::string>{"This file is broken!"});
        EXPECT_TRUE(f.commands().empty());
    }
    // A path that does not exist gets the same text and also sends nothing.
    EXPECT_FALSE(f.upgrade("no/such/file.ads"));
    EXPECT_EQ(f.texts(), std::vector<std::string>{"This file is broken!"});
    EXPECT_TRUE(f.commands().empty());
}

TEST(upgrade_engine_sim, old_format_file_without_payload_is_refused_before_the_boot_loader)
{
    upgrade_sim_fixture_t f("Orca-A", "Orca-A");
    ASSERT_TRUE(f.ready());
    ASSERT_EQ(f.sim().control("product-id inst0 none"), "ok");
    // An old-format file with an empty payload is refused before *UPGRADE and before any packet of
    // either format.
    EXPECT_FALSE(f.upgrade(f.write_file("orca-a.ads", fwpack_orca_a({}))));
    EXPECT_EQ(f.texts(), std::vector<std::string>{"This file is broken!"});
    EXPECT_FALSE(has(f.commands(), "*UPGRADE"));
    EXPECT_FALSE(any_packet(f.commands()));
}

TEST(upgrade_engine_sim, extensions_choose_the_upgrader)
{
    upgrade_sim_fixture_t f("Orca-B");
    ASSERT_TRUE(f.ready());
    const bytes_t file = fwpack_ads(bytes_t(1500, 9), 203);
    // Only the endings .ads, .ADS and .ugf pass: the mixed-case .Ads, any other ending and no
    // ending get the generic failure with no command sent.
    for (const char* name : {"fw.Ads", "fw.bin", "firmware", "settings.cfg", "SETTINGS.CFG"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(f.upgrade(f.write_file(name, file)));
        EXPECT_EQ(f.texts(), std::vector<std::string>{"Upgrade failure!"});
        EXPECT_TRUE(f.commands().empty());
    }
    for (const char* name : {"fw.ads", "fw.ADS", "fw.ugf"}) {
        SCOPED_TRACE(name);
        // Each successful run ends in *GOTOMAIN, so the next run first waits for the main
        // firmware.
        ASSERT_TRUE(f.wait_for_mode("main"));
        EXPECT_TRUE(f.upgrade(f.write_file(name, file)));
        EXPECT_EQ(f.texts(), std::vector<std::string>{"Upgrade success!"});
    }
}

TEST(upgrade_engine_sim, unreachable_instrument_ends_with_a_final_failure)
{
    upgrade_sim_fixture_t f("Orca-B");
    ASSERT_TRUE(f.ready());
    // inst7 names no instrument at the simulator's address, so the link fails and no product id is
    // read, leaving -1.
    f.set_resource("TCPIP0::" + f.sim().address() + "::inst7::INSTR");
    EXPECT_FALSE(f.upgrade(f.write_file("fw.ads", fwpack_ads(bytes_t(1500, 9), 203))));
    EXPECT_EQ(f.texts(), std::vector<std::string>{"Upgrade failure!"});
    EXPECT_EQ(f.engine().product_id(), -1);
}

TEST(upgrade_engine_units, serial_numbers_of_usb_resource_names)
{
    // The serial is the fourth ::-separated field, with or without a trailing ::INSTR; an empty or
    // absent fourth field gives an empty string.
    const std::pair<const char*, const char*> rows[] = {
        {"USB0::0x1AB1::0x0E11::KVROB300300000::INSTR", "KVROB300300000"},
        {"USB0::0x1AB1::0x0E11::KVROB300300000", "KVROB300300000"},
        {"USB0::0x1AB1::0x0E11::::INSTR", ""},
        {"USB0::0x1AB1::0x0E11", ""},
        {"", ""},
    };
    for (const auto& [name, serial] : rows) {
        EXPECT_EQ(upgrade_engine_t::get_serial_number_from_usb_resource_name(name), serial) << name;
    }
    const std::vector<std::string> names = {"TCPIP0::1.2.3.4::inst0::INSTR", "USB0::0x1::0x2::KVR00000000000::INSTR",
        "USB0::0x1::0x3::KVROA300000001::INSTR"};
    // Gives the index of the name carrying the serial; an unknown serial and an empty one both
    // give -1, even though the TCPIP name has no serial.
    EXPECT_EQ(upgrade_engine_t::find_resource_with_serial(names, "KVR00000000000"), 1);
    EXPECT_EQ(upgrade_engine_t::find_resource_with_serial(names, "KVROA300000001"), 2);
    EXPECT_EQ(upgrade_engine_t::find_resource_with_serial(names, "KVRXX"), -1);
    EXPECT_EQ(upgrade_engine_t::find_resource_with_serial(names, ""), -1);
}

TEST(upgrade_engine_units, product_identifier_answers)
{
    // Rows expecting -99 must fail. Leading spaces and a sign are accepted, text after the digits
    // is ignored ("+7x" gives 7), and values beyond int, a lone sign or no digit at all fail.
    const std::pair<const char*, int> rows[] = {
        {"203\n", 203},
        {"  61", 61},
        {"+7x", 7},
        {"-1", -1},
        {"2147483647", 2147483647},
        {"", -99},
        {"\n", -99},
        {"abc", -99},
        {"2147483648", -99},
        {"99999999999999999999", -99},
        {"-", -99},
    };
    for (const auto& [answer, expected] : rows) {
        // id starts at -99 so a failing parse must leave it unwritten.
        int id = -99;
        const bool ok = upgrade_engine_t::parse_product_id(answer, id);
        EXPECT_EQ(ok, expected != -99) << '"' << answer << '"';
        EXPECT_EQ(id, expected) << '"' << answer << '"';
    }
}

TEST(upgrade_engine_units, packet_header_layout)
{
    // After the 8-byte tag come four little-endian 32-bit fields: the payload length 1024, then
    // 0x00100010, the block number 3 and 0xFFFFFC01, each as passed in.
    const std::string packet = upgrade_engine_t::make_packet(false, 0x00100010, 3, 0xFFFFFC01U, std::string(1024, 'x'));
    ASSERT_EQ(packet.size(), 24U + 1024U);
    EXPECT_EQ(packet.substr(0, 8), "UPGRADE1");
    EXPECT_EQ(
        packet.substr(8, 16), std::string("\x00\x04\x00\x00\x10\x00\x10\x00\x03\x00\x00\x00\x01\xFC\xFF\xFF", 16));
    // The old format takes the USBTMC01 tag; with no payload the length field is 0, then
    // 0x00100002 little-endian and two zero fields for 0 and 0.
    EXPECT_EQ(upgrade_engine_t::make_packet(true, 0x00100002, 0, 0),
        std::string("USBTMC01") + std::string(4, '\0') + std::string("\x02\x00\x10\x00", 4) + std::string(8, '\0'));
    // The old model table has 14 entries; two are checked, one being the 600 used in the old-table
    // test.
    EXPECT_EQ(upgrade_engine_t::old_model_table().size(), 14U);
    EXPECT_EQ(upgrade_engine_t::old_model_table().at("KVRLynx-A"), 600);
    EXPECT_EQ(upgrade_engine_t::old_model_table().at("KVROrca-B_V-H743"), 69);
}

} // namespace
