// Every model kvr_sim plays starts and identifies itself in the three ways
// the program asks: *IDN?, the private model query and the product number.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model_test_support.h"
#include "visa/vxi11_codes.h"

using namespace sim_test;

namespace {

// Fields that `parse_idn` cannot classify stay empty strings.
struct identity_t {
    std::string maker;
    std::string model;
    std::string serial;
    std::string version;
};

// The program's reading of a *IDN? answer: four comma-separated tokens,
// classified by the family prefix, their length and their dots.
identity_t parse_idn(std::string reply)
{
    identity_t id;
    // An answer of only whitespace gets a comma appended. Otherwise its last character, the line
    // feed, becomes a comma, so the fourth token is ended by a comma like the first three.
    if (reply.find_last_not_of(" \t\n\r") == std::string::npos) {
        reply += ',';
    } else {
        reply.back() = ',';
    }
    // At most four tokens are taken, and the loop stops early once no comma is left.
    for (int tokens = 0; tokens < 4; ++tokens) {
        const std::size_t comma = reply.find(',');
        if (comma == std::string::npos) {
            break;
        }
        const std::string token = reply.substr(0, comma);
        reply.erase(0, comma + 1);
        // The family check runs only while the model or the serial is still empty, and it ignores
        // case. A token of up to 10 characters becomes the model and a longer one the serial. For
        // example, `KVRLynx-A-V` (11 characters) is first stored as the serial, then overwritten
        // by the real serial token, so the model stays empty.
        if (id.model.empty() || id.serial.empty()) {
            std::string upper = token;
            std::transform(upper.begin(), upper.end(), upper.begin(),
                [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            if (upper.find("KVR") != std::string::npos || upper.find("KVT") != std::string::npos) {
                (token.size() <= 10 ? id.model : id.serial) = token;
                continue;
            }
        }
        // A token with three or more dots is the version. Any other token becomes the maker only
        // while both the serial and the maker are still empty.
        if (!token.empty() && std::count(token.begin(), token.end(), '.') >= 3) {
            id.version = token;
        } else if (id.serial.empty() && id.maker.empty()) {
            id.maker = token;
        }
    }
    return id;
}

// `getline` yields no empty part after a trailing separator, so "a,b," gives two parts and an
// empty text gives none.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);) {
        parts.push_back(part);
    }
    return parts;
}

// The bounds are inclusive. For example, 200 falls in the first range and 1310 in the last.
bool product_id_in_range(long id)
{
    return (id >= 60 && id <= 559) || (id >= 600 && id <= 659) || (id >= 800 && id <= 899)
        || (id >= 1300 && id <= 1399);
}

// Every model once, commander first, and a second Orca-B for serial numbers.
std::vector<std::string> all_models()
{
    // That is the commander, the 30 table codes and a repeated Orca-B: 32 instruments, but only 31
    // distinct models.
    std::vector<std::string> models{commander_code};
    models.insert(models.end(), kvr_model_codes().begin(), kvr_model_codes().end());
    models.push_back("Orca-B");
    return models;
}

std::vector<std::string> instrument_args(const std::vector<std::string>& models)
{
    std::vector<std::string> args;
    for (std::size_t i = 0; i < models.size(); ++i) {
        // Instrument i is named "inst" plus i, which is the name linked by index in the test
        // below.
        args.push_back("inst" + std::to_string(i) + "=" + models[i]);
    }
    return args;
}

} // namespace

TEST(kvr_sim_models, every_model_starts_and_identifies_itself_over_vxi11)
{
    const std::vector<std::string> models = all_models();
    kvr_sim_process_t sim(instrument_args(models));
    ASSERT_TRUE(sim.running());
    vxi11_client_t client(sim.address());
    ASSERT_TRUE(client.connected());

    std::set<std::string> serials;
    std::set<long> product_ids;
    for (std::size_t i = 0; i < models.size(); ++i) {
        const std::string& code = models[i];
        SCOPED_TRACE(code);
        const int lid = client.link("inst" + std::to_string(i));
        ASSERT_GE(lid, 0);

        // A VXI-11 answer keeps its line feed, which is stripped before the split.
        const std::string idn = client.query(lid, "*IDN?\n");
        ASSERT_FALSE(idn.empty());
        EXPECT_EQ(idn.back(), '\n');
        const std::vector<std::string> fields = split(idn.substr(0, idn.size() - 1), ',');
        // Exactly four fields are required, so a comma inside any field fails here.
        ASSERT_EQ(fields.size(), 4U) << idn;
        EXPECT_EQ(fields[0], "Corvane Sim");
        EXPECT_EQ(fields[1], "KVR" + code);
        EXPECT_EQ(fields[2].rfind("KVR", 0), 0U) << fields[2];
        // At least 11 characters, so `parse_idn` reads the serial as a serial and never as the
        // model.
        EXPECT_GE(fields[2].size(), 11U) << fields[2];
        EXPECT_GE(std::count(fields[3].begin(), fields[3].end(), '.'), 3) << fields[3];
        // `insert(...).second` is false for a duplicate, so the second Orca-B must also get a
        // serial of its own.
        EXPECT_TRUE(serials.insert(fields[2]).second) << "serial " << fields[2] << " given twice";

        const identity_t parsed = parse_idn(idn);
        EXPECT_EQ(parsed.maker, "Corvane Sim");
        EXPECT_EQ(parsed.serial, fields[2]);
        EXPECT_EQ(parsed.version, fields[3]);
        // Codes of 11 characters with the prefix read as serial numbers, so
        // the program falls back on the private model query for them.
        EXPECT_EQ(parsed.model, code.size() + 3 <= 10 ? "KVR" + code : "");

        // The private query answers with the bare model token, even for codes too long to be read
        // as a model from `*IDN?`.
        EXPECT_EQ(client.query(lid, "IDN-HLVN-PRI?\n"), "KVR" + code + "\n");

        const std::string product = client.query(lid, "SYSTEM:PRODUCT:ID?\n");
        ASSERT_FALSE(product.empty());
        EXPECT_EQ(product.back(), '\n');
        // `stol` throws when no digits lead, which gtest reports as a failure. The next check
        // requires the answer to be exactly those digits and a line feed, so leading spaces, zeros
        // or a sign are rejected.
        const long id = std::stol(product);
        EXPECT_EQ(product, std::to_string(id) + "\n");
        EXPECT_TRUE(product_id_in_range(id)) << id;
        // Every instrument but the last must bring a new identifier. The last one, the second
        // Orca-B, must repeat one already seen.
        if (i + 1 < models.size()) {
            EXPECT_TRUE(product_ids.insert(id).second) << "product identifier " << id << " given twice";
        } else {
            EXPECT_EQ(product_ids.count(id), 1U) << "the second Orca-B has the product identifier of the first";
        }
    }
    // 31 is the commander plus the 30 table codes.
    EXPECT_EQ(product_ids.size(), 31U);
}

TEST(kvr_sim_models, list_models_names_every_model_once)
{
    const run_result_t result = run_kvr_sim({"--list-models"});
    EXPECT_EQ(result.exit_status, 0);
    // The trailing line feed of the listing adds no empty entry.
    const std::vector<std::string> listed = split(result.out, '\n');
    ASSERT_FALSE(listed.empty());
    // The multiset comparison catches missing and duplicated names while ignoring order; only
    // "generic" must come first.
    EXPECT_EQ(listed.front(), "generic");
    std::vector<std::string> expected{"generic", commander_code};
    expected.insert(expected.end(), kvr_model_codes().begin(), kvr_model_codes().end());
    EXPECT_EQ(std::multiset<std::string>(listed.begin(), listed.end()),
        std::multiset<std::string>(expected.begin(), expected.end()));
    // 32 is "generic", the commander and the 30 table codes.
    EXPECT_EQ(listed.size(), 32U);

    // An unknown code must end the process with status 2, and its error text must mention Raven-P,
    // the last code of the table.
    const run_result_t unknown = run_kvr_sim({"inst0=Orca-C"});
    EXPECT_EQ(unknown.exit_status, 2);
    EXPECT_NE(unknown.err.find("Raven-P"), std::string::npos) << unknown.err;
}

TEST(kvr_sim_models, identity_overrides_leave_the_other_identification_queries_alone)
{
    // inst0's identity is overridden on the command line; inst1's is set later over the control
    // channel.
    kvr_sim_process_t sim(
        {"inst0=Raven-K", "inst1=Wren-B", "--idn", "inst0=Corvane Sim,KVRRaven-K,KVRX1234567,9.9.9.9"});
    ASSERT_TRUE(sim.running());
    EXPECT_EQ(sim.control("idn inst1 Corvane Sim,KVRWren-B,KVRWB00000000,2.0.0.1"), "ok");
    scpi_line_client_t raven(sim, 0);
    EXPECT_EQ(raven.query("*IDN?"), "Corvane Sim,KVRRaven-K,KVRX1234567,9.9.9.9");
    EXPECT_EQ(raven.query("IDN-HLVN-PRI?"), "KVRRaven-K");
    // Only `*IDN?` changes: the private model query and the product identifier keep the model's
    // own answers.
    EXPECT_EQ(raven.query("SYSTEM:PRODUCT:ID?"), "1310");
    scpi_line_client_t wren(sim, 1);
    EXPECT_EQ(wren.query("*IDN?"), "Corvane Sim,KVRWren-B,KVRWB00000000,2.0.0.1");
    EXPECT_EQ(wren.query("IDN-HLVN-PRI?"), "KVRWren-B");
}

TEST(kvr_sim_models, orca_a_answers_only_after_its_command_interval)
{
    kvr_sim_process_t sim({"inst0=Orca-A", "inst1=Orca-B"});
    ASSERT_TRUE(sim.running());
    vxi11_client_t client(sim.address());
    const int orca_a = client.link("inst0");
    using clock_type = std::chrono::steady_clock;

    // A read right after the write waits for the answer instead of timing out.
    const auto start = clock_type::now();
    EXPECT_EQ(client.query(orca_a, "IDN-HLVN-PRI?\n"), "KVROrca-A\n");
    // The answer arrives instead of a timeout, but no earlier than 20 ms after the write.
    EXPECT_GE(clock_type::now() - start, std::chrono::milliseconds(20));

    // Several queries in one message: all answered, after the interval.
    Device_WriteResp written{};
    const auto written_at = clock_type::now();
    // Three commands go in one message. The voltage setting answers nothing, so the two reads
    // return the two queries' answers in order.
    ASSERT_EQ(
        client.write(orca_a, "CH1:VOLTAGE 3\nCH1:VOLTAGE?\nCH1:CURRENT?\n", VXI11_FLAG_END, written), RPC_SUCCESS);
    EXPECT_EQ(client.read(orca_a).data, "3\n");
    EXPECT_EQ(client.read(orca_a).data, "1\n");
    EXPECT_GE(clock_type::now() - written_at, std::chrono::milliseconds(20));

    scpi_line_client_t socket(sim, 0);
    const auto sent_at = clock_type::now();
    // `send` adds the final line feed, making three commands, each answered on its own line in the
    // order sent.
    socket.send("SYSTEM:PRODUCT:ID?\nSYSTEM:STATUS?\nIDN-HLVN-PRI?");
    EXPECT_EQ(socket.read_line(), "200");
    EXPECT_EQ(socket.read_line(), "00");
    EXPECT_EQ(socket.read_line(), "KVROrca-A");
    EXPECT_GE(clock_type::now() - sent_at, std::chrono::milliseconds(20));
}
