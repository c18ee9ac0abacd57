// Each series' commands, as its drivers send them, change the instrument's
// state and its queries read it back; values stay within each model's
// ranges; bad commands land in the error queue without an answer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_test_support.h"

using namespace sim_test;

namespace {

// The reply next_error gives when the error queue is empty.
const std::string no_error = "0,\"No error\"";

// Commands sent, then a query and its answer (without the line feed).
struct exchange_t {
    std::vector<std::string> commands;
    std::string query;
    std::string answer;
};

// Starts a fresh simulator with one instrument, so each test begins from that model's power-on
// state. The exchanges then share one connection, and each one sees the state the earlier ones
// left.
void run_exchanges(const std::string& model, const std::vector<exchange_t>& exchanges)
{
    kvr_sim_process_t sim({"inst0=" + model});
    ASSERT_TRUE(sim.running());
    scpi_line_client_t client(sim);
    ASSERT_TRUE(client.connected());
    for (const exchange_t& e : exchanges) {
        std::string sent;
        for (const std::string& command : e.commands) {
            client.send(command);
            // The commands sent are collected only for the failure message, so a wrong answer
            // shows what led to it.
            sent += command + "; ";
        }
        EXPECT_EQ(client.query(e.query), e.answer) << model << ": " << sent << e.query;
    }
    // A command refused anywhere along the way leaves an error here, so the test fails even when
    // every answer matched.
    EXPECT_EQ(client.next_error(), no_error) << model;
}

} // namespace

TEST(kvr_sim_state, orca_set_values_outputs_track_and_status_word)
{
    run_exchanges("Orca-B",
        {
            {{"CH1:VOLTAGE 12.5"}, "CH1:VOLTAGE?", "12.5"},
            {{"CH2:CURRENT 1.25"}, "CH2:CURRENT?", "1.25"},
            {{"CH2:VOLTAGE 1.23457"}, "CH2:VOLTAGE?", "1.23457"},
            {{"CH1:VOLTAGE 1e-05"}, "CH1:VOLTAGE?", "1e-05"},
            {{"CH1:VOLTAGE 40"}, "CH1:VOLTAGE?", "32"},
            {{"CH2:VOLTAGE -3"}, "CH2:VOLTAGE?", "0"},
            {{"CH1:CURRENT 9"}, "CH1:CURRENT?", "3.2"},
            {{}, "CH2:CURRENT?", "1.25"},
            {{}, "SYSTEM:STATUS?", "00"},
            {{"OUTPUT CH1,ON"}, "SYSTEM:STATUS?", "10"},
            {{"OUTPUT CH2,ON"}, "SYSTEM:STATUS?", "30"},
            {{"OUTPUT:TRACK 2"}, "SYSTEM:STATUS?", "38"},
            {{"OUTPUT:TRACK 1"}, "SYSTEM:STATUS?", "3C"},
            {{"OUTPUT CH1,OFF"}, "SYSTEM:STATUS?", "2C"},
            {{"OUTPUT:TRACK 0"}, "SYSTEM:STATUS?", "20"},
            {{"TIMER:SET CH2,1,5,1,10", "TIMER CH2,ON"}, "SYSTEM:STATUS?", "A0"},
            // Pausing the timer is switching the output off; its bit stays.
            {{"OUTPUT CH2,OFF"}, "SYSTEM:STATUS?", "80"},
            {{"OUTPUT CH2,ON"}, "SYSTEM:STATUS?", "A0"},
            {{"TIMER CH2,OFF"}, "SYSTEM:STATUS?", "20"},
            {{"TIMER:SET CH1,1,5,1,10", "TIMER CH1,ON"}, "SYSTEM:STATUS?", "70"},
            {{"*RST"}, "SYSTEM:STATUS?", "00"},
            {{}, "CH1:VOLTAGE?", "0"},
        });
}

TEST(kvr_sim_state, lynx_set_values_sense_timer_and_status_word)
{
    run_exchanges("Lynx-B",
        {
            {{"VOLTAGE 12"}, "VOLTAGE?", "12"},
            {{"VOLTAGE 31"}, "VOLTAGE?", "30"},
            {{"CURRENT 2.5"}, "CURRENT?", "2.5"},
            {{"CURRENT 6"}, "CURRENT?", "5"},
            {{}, "SYSTEM:STATUS?", "00"},
            {{"OUTPUT CH1,ON"}, "SYSTEM:STATUS?", "10"},
            {{"MODE:SET 4W"}, "SYSTEM:STATUS?", "30"},
            {{"MODE:SET 2W"}, "SYSTEM:STATUS?", "10"},
            {{"TIMER:SET CH1,1,5,1,10", "TIMER CH1,ON"}, "SYSTEM:STATUS?", "50"},
            {{"OUTPUT CH1,OFF"}, "SYSTEM:STATUS?", "40"},
            {{"OUTPUT CH1,ON"}, "SYSTEM:STATUS?", "50"},
            {{"TIMER CH1,OFF"}, "SYSTEM:STATUS?", "10"},
            {{"OUTPUT CH1,OFF", "MODE:SET 4W"}, "SYSTEM:STATUS?", "20"},
        });
}

TEST(kvr_sim_state, puma_set_values_outputs_tracking_sense_and_coupling)
{
    run_exchanges("Puma-B",
        {
            {{"SOURCE:VOLTAGE CH2,24"}, "SOURCE:VOLTAGE? CH2", "24"},
            {{"SOURCE:VOLTAGE CH1,20"}, "SOURCE:VOLTAGE? CH1", "15"},
            {{"SOURCE:CURRENT CH4,2"}, "SOURCE:CURRENT? CH4", "1"},
            {{"SOURCE:CURRENT CH3,5.5"}, "SOURCE:CURRENT? CH3", "5.5"},
            {{"SOURCE:OUTPUT CH3,ON"}, "SOURCE:OUTPUT? CH3", "1"},
            {{}, "SOURCE:OUTPUT? CH1", "0"},
            {{"SOURCE:OUTPUT:ALL ON"}, "SOURCE:OUTPUT? CH4", "1"},
            {{"SOURCE:OUTPUT CH4,OFF"}, "SOURCE:OUTPUT? CH4", "0"},
            {{"SOURCE:OUTPUT:ALL OFF"}, "SOURCE:OUTPUT? CH3", "0"},
            {{}, "OUTPUT:TRACK?", "0"},
            {{"OUTPUT:TRACK SERIES"}, "OUTPUT:TRACK?", "1"},
            {{"OUTPUT:TRACK PARALLEL"}, "OUTPUT:TRACK?", "2"},
            {{"OUTPUT:TRACK INDEPENDENT"}, "OUTPUT:TRACK?", "0"},
            {{"SOURCE:MODE CH2,4W"}, "SOURCE:MODE? CH2", "1"},
            {{}, "SOURCE:MODE? CH3", "0"},
            {{"SOURCE:MODE CH2,2W"}, "SOURCE:MODE? CH2", "0"},
            {{"LIST:COUP CH1,ON"}, "LIST:COUP? CH1", "1"},
            {{"LIST:COUP CH1,OFF"}, "LIST:COUP? CH1", "0"},
            {{}, "LIST:RUN? CH2", "0"},
        });
}

TEST(kvr_sim_state, raven_set_values_outputs_roles_priority_and_enables)
{
    run_exchanges("Raven-E",
        {
            {{"SOURCE:VOLTAGE CH3,30"}, "SOURCE:VOLTAGE? CH3", "30"},
            {{"SOURCE:CURRENT CH2,40"}, "SOURCE:CURRENT? CH2", "30"},
            {{"OUTPUT:CHANNEL:STATE CH2,ON"}, "OUTPUT:CHANNEL:STATE? CH2", "1"},
            {{}, "OUTPUT:CHANNEL:STATE? CH1", "0"},
            {{"SOURCE:OUTPUT:ALL ON"}, "OUTPUT:CHANNEL:STATE? CH3", "1"},
            {{"SOURCE:OUTPUT:ALL OFF"}, "OUTPUT:CHANNEL:STATE? CH2", "0"},
            {{}, "SYSTEM:DEVICE:ROLE? CH1", "INDEPENDENT"},
            {{"SYSTEM:DEVICE:ROLE CH1,M_PAREL_2"}, "SYSTEM:DEVICE:ROLE? CH1", "M_PAREL_2"},
            {{"SYSTEM:DEVICE:ROLE CH1,S_PAREL"}, "SYSTEM:DEVICE:ROLE? CH1", "S_PAREL"},
            {{"SYSTEM:DEVICE:ROLE CH1,SERIES"}, "SYSTEM:DEVICE:ROLE? CH1", "SERIES"},
            {{}, "SOURCE:PRIORITYQ? CH2", "CV"},
            {{"SOURCE:PRIORITY CH2,CC"}, "SOURCE:PRIORITYQ? CH2", "CC"},
            {{}, "SOURCE:PRIORITYQ? CH1", "CV"},
            {{"SOURCE:PRIORITY CH2,CV"}, "SOURCE:PRIORITYQ? CH2", "CV"},
            {{"OUTPUT:SET:ON:STATE CH3,ON"}, "OUTPUT:SET:ON:STATE? CH3", "1"},
            {{"LIST:OUTPUT:ENABLE CH2,OFF"}, "LIST:OUTPUT:ENABLE? CH2", "0"},
            {{}, "LIST:STATE?", "0"},
            {{"LIST:STATE ON"}, "LIST:STATE?", "1"},
            // Switching an output on the way the driver does leaves the list off.
            {{"LIST:WIDTH CH1,1,100", "OUTPUT:CHANNEL:STATE CH1,ON", "LIST:STATE OFF"}, "OUTPUT:CHANNEL:STATE? CH1",
                "1"},
            {{}, "LIST:STATE?", "0"},
        });
}

TEST(kvr_sim_state, wren_set_values_output_role_priority_and_list_state)
{
    run_exchanges("Wren-C",
        {
            {{"SOURCE:VOLTAGE 35"}, "SOURCE:VOLTAGE?", "35"},
            {{"SOURCE:VOLTAGE 50"}, "SOURCE:VOLTAGE?", "40"},
            {{"SOURCE:CURRENT 130"}, "SOURCE:CURRENT?", "120"},
            {{"SOURCE:OUTPUT ON"}, "SOURCE:OUTPUT?", "1"},
            {{}, "SYSTEM:DEVICE:ROLE?", "INDEPENDENT"},
            {{"SYSTEM:DEVICE:ROLE MASTER"}, "SYSTEM:DEVICE:ROLE?", "MASTER"},
            {{"SYSTEM:DEVICE:ROLE M_INDEPEN"}, "SYSTEM:DEVICE:ROLE?", "M_INDEPEN"},
            {{"SOURCE:PRIORITY CH1,CC"}, "SOURCE:PRIORITY?", "CC"},
            {{"SOURCE:PRIORITY CH1,CV"}, "SOURCE:PRIORITY?", "CV"},
            {{}, "SOURCE:LIST:STATE?", "0"},
            {{"SOURCE:LIST:STEP 1", "SOURCE:LIST:WIDTH 1,100", "SOURCE:LIST:STATE ON"}, "SOURCE:LIST:STATE?", "1"},
            {{"SOURCE:OUTPUT OFF"}, "SOURCE:LIST:STATE?", "0"},
            {{}, "SOURCE:OUTPUT?", "0"},
        });
}

TEST(kvr_sim_state, every_model_clamps_to_its_own_ranges_on_its_own_channels)
{
    struct limits_t {
        double volts;
        double amperes;
    };
    // Limits run from CH1 upward, and the vector's size is the model's channel count; the count
    // sets the channels swept and the first channel beyond them.
    const struct {
        const char* model;
        std::vector<limits_t> channels;
    } cases[] = {
        {"Lynx-A", {{16, 8}}},
        {"Lynx-A-V", {{16, 8}}},
        {"Lynx-B", {{30, 5}}},
        {"Lynx-B-V", {{30, 5}}},
        {"Orca-A", {{32, 3.2}, {32, 3.2}}},
        {"Orca-B", {{32, 3.2}, {32, 3.2}}},
        {"Orca-B-V", {{32, 3.2}, {32, 3.2}}},
        {"Orca-B-W", {{32, 3.2}, {32, 3.2}}},
        {"Puma-A", {{15, 1.5}, {12, 10}, {12, 10}, {15, 1.5}}},
        {"Puma-B", {{15, 1.5}, {30, 6}, {30, 6}, {15, 1}}},
        {"Puma-C", {{6, 3.2}, {32, 3.2}, {32, 3.2}, {6, 3.2}}},
        {"Raven-A", {{40, 30}}},
        {"Raven-B", {{40, 60}}},
        {"Raven-C", {{40, 90}}},
        {"Raven-D", {{40, 30}, {40, 30}}},
        {"Raven-E", {{40, 30}, {40, 30}, {40, 30}}},
        {"Raven-F", {{50, 10}}},
        {"Raven-G", {{80, 15}}},
        {"Raven-H", {{80, 30}}},
        {"Raven-I", {{80, 45}}},
        {"Raven-J", {{80, 15}, {80, 15}}},
        {"Raven-K", {{80, 15}, {80, 15}, {80, 15}}},
        {"Raven-L", {{160, 7.5}}},
        {"Raven-M", {{160, 15}}},
        {"Raven-N", {{160, 22.5}}},
        {"Raven-O", {{160, 7.5}, {160, 7.5}}},
        {"Raven-P", {{160, 7.5}, {160, 7.5}, {160, 7.5}}},
        {"Wren-B", {{200, 25}}},
        {"Wren-A", {{100, 50}}},
        {"Wren-C", {{40, 120}}},
    };
    std::vector<std::string> args;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        args.push_back("inst" + std::to_string(i) + "=" + cases[i].model);
    }
    // All models run as instruments of one simulator process, with instN matching cases[N], so
    // client i below talks to case i.
    kvr_sim_process_t sim(args);
    ASSERT_TRUE(sim.running());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string model = cases[i].model;
        SCOPED_TRACE(model);
        scpi_line_client_t client(sim, static_cast<int>(i));
        // The series is the name before the first '-', and it chooses the command forms and
        // optional features checked below.
        const std::string series = model.substr(0, model.find('-'));
        const auto ch = [](std::size_t c) { return "CH" + std::to_string(c + 1); };
        for (std::size_t c = 0; c < cases[i].channels.size(); ++c) {
            std::string set_v;
            std::string set_i;
            std::string get_v;
            std::string get_i;
            // Lynx and Wren take no channel; Orca puts it in the header; Puma and Raven pass it as
            // the first argument.
            if (series == "Lynx") {
                set_v = "VOLTAGE ", set_i = "CURRENT ", get_v = "VOLTAGE?", get_i = "CURRENT?";
            } else if (series == "Orca") {
                set_v = ch(c) + ":VOLTAGE ", set_i = ch(c) + ":CURRENT ";
                get_v = ch(c) + ":VOLTAGE?", get_i = ch(c) + ":CURRENT?";
            } else if (series == "Wren") {
                set_v = "SOURCE:VOLTAGE ", set_i = "SOURCE:CURRENT ";
                get_v = "SOURCE:VOLTAGE?", get_i = "SOURCE:CURRENT?";
            } else {
                set_v = "SOURCE:VOLTAGE " + ch(c) + ",", set_i = "SOURCE:CURRENT " + ch(c) + ",";
                get_v = "SOURCE:VOLTAGE? " + ch(c), get_i = "SOURCE:CURRENT? " + ch(c);
            }
            // 1000 is above every limit in the table, so each reading must equal the channel's
            // maximum exactly, and -1 must clamp to 0.
            client.send(set_v + "1000");
            client.send(set_i + "1000");
            EXPECT_EQ(client.query_number(get_v), cases[i].channels[c].volts) << ch(c);
            EXPECT_EQ(client.query_number(get_i), cases[i].channels[c].amperes) << ch(c);
            client.send(set_v + "-1");
            EXPECT_EQ(client.query_number(get_v), 0) << ch(c);
        }
        // Only the Ravens of two and three channels keep per-channel enables.
        if (series == "Raven") {
            // Multi-channel Ravens default to the list enable on and the power-on output state
            // off; single-channel Ravens do not know either header.
            if (cases[i].channels.size() > 1) {
                EXPECT_EQ(client.query("LIST:OUTPUT:ENABLE? CH1"), "1");
                EXPECT_EQ(client.query("OUTPUT:SET:ON:STATE? CH1"), "0");
            } else {
                EXPECT_TRUE(client.answers_nothing("LIST:OUTPUT:ENABLE? CH1"));
                EXPECT_EQ(client.next_error(), "-113,\"Undefined header\"");
            }
        }
        // Only the Orca-B family of the Orcas has the timer.
        if (series == "Orca") {
            EXPECT_EQ(client.answers_nothing("TIMER CH1,OFF"), true);
            EXPECT_EQ(client.next_error(), model == "Orca-A" ? "-113,\"Undefined header\"" : no_error);
        }
        // One channel beyond the model's is out of range.
        const std::size_t beyond = cases[i].channels.size();
        if (series == "Puma" || series == "Raven") {
            // Four-channel Pumas have no channel beyond theirs within the CH1..CH4 range these
            // checks use, so they skip the check.
            if (beyond < 4) {
                EXPECT_TRUE(client.answers_nothing("SOURCE:VOLTAGE? " + ch(beyond)));
                EXPECT_EQ(client.next_error(), "-222,\"Data out of range\"");
            }
        } else if (series == "Orca") {
            EXPECT_TRUE(client.answers_nothing("MEASURE:VOLTAGE? CH3"));
            EXPECT_EQ(client.next_error(), "-222,\"Data out of range\"");
        } else {
            // Single-channel models are probed with a command that takes a channel, as their set
            // and query commands take none.
            const std::string command = series == "Lynx" ? "OUTPUT CH2,ON" : "SOURCE:PRIORITY CH2,CC";
            EXPECT_TRUE(client.answers_nothing(command));
            EXPECT_EQ(client.next_error(), "-222,\"Data out of range\"");
        }
        // Confirms that each probe above queued exactly one error.
        EXPECT_EQ(client.next_error(), no_error);
    }
}

TEST(kvr_sim_state, bad_commands_go_to_the_error_queue_without_an_answer)
{
    const std::string out_of_range = "-222,\"Data out of range\"";
    const std::string illegal = "-224,\"Illegal parameter value\"";
    const std::string undefined = "-113,\"Undefined header\"";
    const std::string missing = "-109,\"Missing parameter\"";
    const std::string not_allowed = "-108,\"Parameter not allowed\"";
    const struct {
        const char* model;
        const char* command;
        // These refer to the strings above, which outlive the table.
        const std::string& error;
    } cases[] = {
        {"Orca-B", "OUTPUT CH3,ON", out_of_range},
        {"Orca-B", "OUTPUT CH0,ON", out_of_range},
        {"Orca-B", "OUTPUT CHX,ON", illegal},
        {"Orca-B", "OUTPUT CH1,MAYBE", illegal},
        {"Orca-B", "OUTPUT CH1", missing},
        {"Orca-B", "OUTPUT CH1,ON,OFF", not_allowed},
        {"Orca-B", "CH1:VOLTAGE abc", illegal},
        {"Orca-B", "CH1:VOLTAGE nan", illegal},
        {"Orca-B", "CH1:VOLTAGE 1e999", illegal},
        {"Orca-B", "CH1:VOLTAGE", missing},
        {"Orca-B", "CH3:VOLTAGE 1", undefined},
        {"Orca-B", "ch1:voltage 1", undefined},
        {"Orca-B", "SOURCE:VOLTAGE CH1,1", undefined},
        {"Orca-B", "MEASURE:VOLTAGE? CH9", out_of_range},
        {"Orca-B", "MEASURE:VOLTAGE?", missing},
        {"Orca-B", "SYSTEM:STATUS? CH1", not_allowed},
        {"Orca-B", "OUTPUT:TRACK 3", out_of_range},
        {"Orca-B", "OUTPUT:TRACK SERIES", illegal},
        {"Orca-B", "TIMER:SET CH1,6,1,1,1", out_of_range},
        {"Orca-B", "TIMER:SET CH1,1,1,1", missing},
        {"Orca-A", "TIMER CH1,ON", undefined},
        {"Orca-A", "TIMER:SET CH1,1,1,1,1", undefined},
        {"Lynx-A", "OUTPUT CH2,ON", out_of_range},
        {"Lynx-A", "MODE:SET 3W", illegal},
        {"Lynx-A", "TIMER:SET CH1,0,1,1,1", out_of_range},
        {"Lynx-A", "VOLTAGE? CH1", not_allowed},
        {"Puma-A", "OUTPUT:TRACK 1", illegal},
        {"Puma-A", "OUTPUT:TRACK MASTER", illegal},
        {"Puma-A", "SOURCE:MODE CH1,4W", illegal},
        {"Puma-A", "SOURCE:MODE CH2,3W", illegal},
        {"Puma-A", "SOURCE:OUTPUT CH5,ON", out_of_range},
        {"Puma-A", "SOURCE:OUTPUT? CHX", illegal},
        {"Puma-A", "LIST:SET CH1,51,1,1,1", out_of_range},
        {"Puma-A", "LIST:SET CH1,1.5,1,1,1", illegal},
        {"Puma-A", "LIST:CYCLES CH1,10000", out_of_range},
        {"Puma-A", "LIST:CYCLES CH1,INF", illegal},
        {"Puma-A", "LIST:RUN CH2", missing},
        {"Raven-A", "SOURCE:VOLTAGE CH2,1", out_of_range},
        {"Raven-A", "SOURCE:PRIORITY? CH1", undefined},
        {"Raven-A", "SOURCE:PRIORITY CH1,CP", illegal},
        {"Raven-A", "LIST:OUTPUT:ENABLE CH1,ON", undefined},
        {"Raven-A", "OUTPUT:SET:ON:STATE CH1,ON", undefined},
        {"Raven-A", "LIST:VOLTAGE CH1,51,1", out_of_range},
        {"Raven-A", "LIST:VOLTAGE CH1,0,1", out_of_range},
        {"Raven-A", "LIST:WIDTH CH1,1,long", illegal},
        {"Raven-A", "LIST:CYCLES CH1,1000", out_of_range},
        {"Raven-A", "LIST:CYCLES CH1,0", out_of_range},
        {"Raven-A", "LIST:STEP CH1,51", out_of_range},
        {"Raven-A", "LIST:SLOPE:MODE CH1,1,RAMP", illegal},
        {"Raven-A", "SYSTEM:DEVICE:ROLE CH1,PARALEL", illegal},
        {"Raven-A", "LIST:STATE MAYBE", illegal},
        {"Raven-D", "LIST:OUTPUT:ENABLE CH3,ON", out_of_range},
        {"Wren-A", "SOURCE:PRIORITY CH2,CC", out_of_range},
        {"Wren-A", "SOURCE:LIST:STEP 0", out_of_range},
        {"Wren-A", "SOURCE:LIST:CYCLES INFINITE", illegal},
        {"Wren-A", "SOURCE:LIST:VOLTAGE 1", missing},
        {"Wren-A", "SOURCE:OUTPUT", missing},
        {"Wren-A", "SOURCE:PRIORITYQ? CH1", undefined},
        {"commander", "SOURCE:VOLTAGE CH1,1", undefined},
        {"commander", "MEASURE:VOLTAGE? CH1", undefined},
    };
    // The table is grouped by model, so dropping repeated neighbours leaves each model once, in
    // table order, and index i matches instI.
    std::vector<std::string> models;
    for (const auto& c : cases) {
        if (models.empty() || models.back() != c.model) {
            models.emplace_back(c.model);
        }
    }
    std::vector<std::string> args;
    for (std::size_t i = 0; i < models.size(); ++i) {
        args.push_back("inst" + std::to_string(i) + "=" + models[i]);
    }
    kvr_sim_process_t sim(args);
    ASSERT_TRUE(sim.running());
    // One connection per instrument stays open for all cases; unique_ptr keeps each client at a
    // fixed address as the vector grows.
    std::vector<std::unique_ptr<scpi_line_client_t>> clients;
    for (std::size_t i = 0; i < models.size(); ++i) {
        clients.push_back(std::make_unique<scpi_line_client_t>(sim, static_cast<int>(i)));
    }
    for (const auto& c : cases) {
        const auto index
            = static_cast<std::size_t>(std::find(models.begin(), models.end(), std::string(c.model)) - models.begin());
        scpi_line_client_t& client = *clients[index];
        // Each bad command must give no answer and queue exactly one error, and the queue must
        // then be empty.
        EXPECT_TRUE(client.answers_nothing(c.command)) << c.model << ": " << c.command;
        EXPECT_EQ(client.next_error(), c.error) << c.model << ": " << c.command;
        EXPECT_EQ(client.next_error(), no_error) << c.model << ": " << c.command;
    }
}

TEST(kvr_sim_state, a_refused_command_changes_nothing_and_errors_queue_in_order)
{
    kvr_sim_process_t sim({"inst0=Raven-D"});
    ASSERT_TRUE(sim.running());
    scpi_line_client_t client(sim);
    client.send("SOURCE:VOLTAGE CH2,5");
    // The refused lines in between must leave CH2 at 5 V, and their errors come back oldest first.
    client.send("SOURCE:VOLTAGE CH2,five");
    client.send("SOURCE:VOLTAGE CH3,7");
    client.send("LIST:FROBNICATE");
    EXPECT_EQ(client.query("SOURCE:VOLTAGE? CH2"), "5");
    EXPECT_EQ(client.next_error(), "-224,\"Illegal parameter value\"");
    EXPECT_EQ(client.next_error(), "-222,\"Data out of range\"");
    EXPECT_EQ(client.next_error(), "-113,\"Undefined header\"");
    EXPECT_EQ(client.next_error(), no_error);
    // The queue holds 20; more overflow into its last entry.
    for (int i = 0; i < 25; ++i) {
        client.send("BOGUS");
    }
    // 25 errors into 20 slots: the first 19 keep their entries, the 20th becomes the overflow, and
    // the rest are dropped.
    for (int i = 0; i < 19; ++i) {
        EXPECT_EQ(client.next_error(), "-113,\"Undefined header\"");
    }
    EXPECT_EQ(client.next_error(), "-350,\"Queue overflow\"");
    EXPECT_EQ(client.next_error(), no_error);
}

TEST(kvr_sim_state, junk_parameters_and_clock_jumps_never_bring_a_model_down)
{
    const std::vector<std::string> models = {"Lynx-A", "Orca-B", "Puma-A", "Raven-E", "Wren-A", "commander"};
    const std::vector<std::string> headers = {
        "OUTPUT",
        "TIMER",
        "TIMER:SET",
        "CH1:VOLTAGE",
        "CH2:CURRENT?",
        "MEASURE:VOLTAGE?",
        "MEASURE:CURRENT?",
        "OUTPUT:TRACK",
        "MODE:SET",
        "VOLTAGE",
        "SOURCE:OUTPUT",
        "SOURCE:OUTPUT?",
        "SOURCE:OUTPUT:ALL",
        "SOURCE:VOLTAGE",
        "SOURCE:CURRENT?",
        "SOURCE:MODE",
        "LIST:SET",
        "LIST:CLEAR",
        "LIST:CYCLES",
        "LIST:RUN",
        "LIST:WAIT",
        "LIST:COUP",
        "LIST:CONTINUOUS",
        "OUTPUT:CHANNEL:STATE",
        "LIST:STATE",
        "LIST:STEP",
        "LIST:VOLTAGE",
        "LIST:WIDTH",
        "LIST:DELAY",
        "LIST:SLOPE:MODE",
        "LIST:VOLTAGE:RISE:SLOPE",
        "LIST:WAIT:STATE",
        "SYSTEM:DEVICE:ROLE",
        "SOURCE:PRIORITY",
        "SOURCE:PRIORITYQ?",
        "LIST:OUTPUT:ENABLE",
        "SOURCE:LIST:STATE",
        "SOURCE:LIST:STEP",
        "SOURCE:LIST:CYCLES",
        "SOURCE:LIST:WIDTH",
        "SOURCE:LIST:SLOPE:MODE",
        "SOURCE:LIST:CURRENT:FALL:SLOPE",
        "SYSTEM:STATUS?",
        "SYSTEM:PRODUCT:ID?",
    };
    const std::vector<std::string> pieces = {
        "CH1",
        "CH2",
        "CH4",
        "CH0",
        "CH",
        "CH-1",
        "CH99999999999999999999",
        "ON",
        "OFF",
        "INF",
        "SLOPE",
        "FAST",
        "1",
        "5",
        "50",
        "51",
        "0",
        "-1",
        "1e308",
        "-1e308",
        "nan",
        "inf",
        "0x10",
        "2147483648",
        "",
        " ",
        "\t",
        "\xff\xfe",
        "SERIES",
        "M_PAREL_1",
        "4W",
        "CC",
        "99999999999999999999999999",
    };
    std::vector<std::string> args;
    for (std::size_t i = 0; i < models.size(); ++i) {
        args.push_back("inst" + std::to_string(i) + "=" + models[i]);
    }
    kvr_sim_process_t sim(args);
    ASSERT_TRUE(sim.running());
    // A fixed seed makes the junk the same on every run, so a failure can be repeated.
    unsigned seed = 12345;
    const auto next = [&seed](std::size_t bound) {
        // A linear congruential step in unsigned arithmetic, which wraps instead of overflowing.
        // Shifting out the low 8 bits, which cycle quickly, before the modulo spreads the choices.
        seed = seed * 1103515245U + 12345U;
        return static_cast<std::size_t>((seed >> 8) % bound);
    };
    for (std::size_t i = 0; i < models.size(); ++i) {
        SCOPED_TRACE(models[i]);
        // Each jump is the largest that advance accepts: 1000000000 ms.
        const std::string advance = "advance inst" + std::to_string(i) + " 1000000000";
        scpi_line_client_t client(sim, static_cast<int>(i));
        // Lists of short steps without end, so clock jumps pass many cycles.
        for (const char* command :
            {"LIST:STEP CH1,50", "LIST:CYCLES CH1,INF", "SOURCE:LIST:STEP 50", "SOURCE:LIST:CYCLES INF",
                "LIST:CONTINUOUS CH1,ON", "LIST:SET CH1,50,1,1,0", "LIST:STATE ON", "SOURCE:LIST:STATE ON"}) {
            client.send(command);
        }
        for (int n = 0; n < 400; ++n) {
            std::string line = headers[next(headers.size())];
            // Each line gets 0 to 6 pieces; the first follows a space and the rest follow commas,
            // so some lines have empty, whitespace or non-ASCII fields.
            const std::size_t fields = next(7);
            for (std::size_t f = 0; f < fields; ++f) {
                line += (f == 0 ? " " : ",") + pieces[next(pieces.size())];
            }
            client.send(line);
            // A jump at n = 0, 50, …, 350 gives eight jumps while the junk is coming in.
            if (n % 50 == 0) {
                EXPECT_EQ(sim.control(advance), "ok");
            }
        }
        // Past whatever the junk had answered, the identity comes.
        client.send("*IDN?");
        bool identified = false;
        for (int n = 0; n < 500 && !identified; ++n) {
            const std::string line = client.read_line();
            // No answer at all means the model stopped responding, which ends this test.
            ASSERT_NE(line, "<no answer>");
            identified = line.rfind("Corvane Sim,", 0) == 0;
        }
        EXPECT_TRUE(identified);
        // 25 more maximum jumps with any list still running.
        for (int n = 0; n < 25; ++n) {
            EXPECT_EQ(sim.control(advance), "ok");
        }
        // *CLS empties the error queue filled by the junk, so a clean queue afterwards shows the
        // model still takes commands normally.
        client.send("*CLS");
        // rfind with position 0 matches only at the start, so this checks that the reply begins
        // with the identity prefix.
        EXPECT_EQ(client.query("*IDN?").rfind("Corvane Sim,", 0), 0U);
        EXPECT_EQ(client.next_error(), no_error);
    }
}
