// Readings come from a resistive load on each channel: constant voltage
// until the current limit, constant current beyond it, nothing while the
// output is off, with a little noise; series and parallel pairs share one
// load.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "model_test_support.h"

using namespace sim_test;

namespace {

// Allows 10 mV or 10 mA plus 0.1 % of the expected value. For example, 12 V gives 0.01 + 0.012 =
// 0.022, and 0 A gives 0.01, so a zero reading may still carry a little noise.
double tolerance(double expected)
{
    return 0.01 + expected * 0.001;
}

// Digits, a point and four decimals, as in "12.0012".
bool four_decimals(const std::string& text)
{
    // Without a point, npos fails the first test below. A size of point + 5 means the point plus
    // exactly four characters after it, so "12.001" and "12.00120" are both rejected.
    const std::size_t point = text.find('.');
    const auto digits = [&text](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return false;
            }
        }
        // An empty run counts as false, so ".1234" and a leading sign such as "-1.0000" both fail.
        return to > from;
    };
    return point != std::string::npos && text.size() == point + 5 && digits(0, point) && digits(point + 1, text.size());
}

} // namespace

TEST(kvr_sim_load, a_resistive_load_sets_constant_voltage_or_constant_current)
{
    kvr_sim_process_t sim({"inst0=Orca-B", "inst1=Raven-B", "inst2=Lynx-B"});
    ASSERT_TRUE(sim.running());
    scpi_line_client_t orca(sim, 0);
    orca.send("CH1:VOLTAGE 12");
    orca.send("CH1:CURRENT 2");
    // With the output still off, the set values give exact zeros rather than noisy readings near
    // zero.
    EXPECT_EQ(orca.query("MEASURE:VOLTAGE? CH1"), "0.0000");
    EXPECT_EQ(orca.query("MEASURE:CURRENT? CH1"), "0.0000");
    orca.send("OUTPUT CH1,ON");

    // A load is either bare ohms for channel 1 or "channel ohms". The cases run in order on the
    // same channel, each replacing the previous load. For example, 4 ohms at 12 V wants 3 A; the 2
    // A limit holds the current there, giving 2 × 4 = 8 V.
    const struct {
        const char* load;
        double volts;
        double amperes;
    } cases[] = {
        {"10", 12, 1.2}, // the default load: 1.2 A is within the 2 A limit
        {"4", 8, 2}, // 3 A wanted, 2 A given
        {"CH1 0.5", 1, 2},
        {"open", 12, 0},
        {"1 6", 12, 2}, // exactly at the limit
        {"1 120", 12, 0.1},
    };
    for (const auto& c : cases) {
        const std::string load = c.load;
        // A space means the case names its own channel; otherwise "1 " is prefixed, so the control
        // command always gets a channel and then ohms.
        const bool has_channel = load.find(' ') != std::string::npos;
        // ASSERT stops the test here, because readings taken after a refused load would check the
        // previous case's load instead.
        ASSERT_EQ(sim.control("load inst0 " + (has_channel ? load : "1 " + load)), "ok") << load;
        EXPECT_NEAR(orca.query_number("MEASURE:VOLTAGE? CH1"), c.volts, tolerance(c.volts)) << load;
        EXPECT_NEAR(orca.query_number("MEASURE:CURRENT? CH1"), c.amperes, tolerance(c.amperes)) << load;
    }
    // CH2 keeps its own load and its output off.
    EXPECT_EQ(orca.query("MEASURE:VOLTAGE? CH2"), "0.0000");

    scpi_line_client_t raven(sim, 1);
    raven.send("SOURCE:VOLTAGE CH1,40");
    raven.send("SOURCE:CURRENT CH1,60");
    raven.send("OUTPUT:CHANNEL:STATE CH1,ON");
    // At 40 V, 0.25 ohms wants 160 A, far past the 60 A limit, so the channel runs at 60 A and 60
    // × 0.25 = 15 V.
    ASSERT_EQ(sim.control("load inst1 1 0.25"), "ok");
    EXPECT_NEAR(raven.query_number("MEASURE:CURRENT? CH1"), 60, tolerance(60));
    EXPECT_NEAR(raven.query_number("MEASURE:VOLTAGE? CH1"), 15, tolerance(15));

    scpi_line_client_t lynx(sim, 2);
    // The current limit is never set here, so the 0.5 A expected from 5 V into the default 10 ohms
    // relies on the model's default limit being at least 0.5 A.
    lynx.send("VOLTAGE 5");
    lynx.send("OUTPUT CH1,ON");
    EXPECT_NEAR(lynx.query_number("MEASURE:CURRENT?"), 0.5, tolerance(0.5));
    lynx.send("OUTPUT CH1,OFF");
    // Switching the output off gives an exact zero, not a reading within tolerance.
    EXPECT_EQ(lynx.query("MEASURE:CURRENT?"), "0.0000");
}

TEST(kvr_sim_load, readings_carry_a_little_noise_at_a_fixed_precision)
{
    kvr_sim_process_t sim({"inst0=Wren-B"});
    ASSERT_TRUE(sim.running());
    scpi_line_client_t wren(sim);
    wren.send("SOURCE:VOLTAGE 120");
    wren.send("SOURCE:CURRENT 25");
    wren.send("SOURCE:OUTPUT ON");
    // Distinct reading texts are collected so the test can show that the noise changes from one
    // read to the next.
    std::set<std::string> seen;
    for (int i = 0; i < 30; ++i) {
        const std::string reading = wren.query("MEASURE:VOLTAGE?");
        EXPECT_TRUE(four_decimals(reading)) << reading;
        // 0.05 % of 120 V plus 2 mV.
        EXPECT_NEAR(number_of(reading), 120, 0.062) << reading;
        seen.insert(reading);
    }
    // More than three distinct texts among 30 reads rules out a fixed offset or a reading that
    // never changes.
    EXPECT_GT(seen.size(), 3U);
}

TEST(kvr_sim_load, series_and_parallel_pairs_share_the_first_channels_load)
{
    kvr_sim_process_t sim({"inst0=Orca-B", "inst1=Puma-B", "inst2=Raven-O"});
    ASSERT_TRUE(sim.running());
    scpi_line_client_t orca(sim, 0);
    // OUTPUT:TRACK 1 is sent last, after both channels are set and switched on, and no load is set
    // yet, so the pair sees the 10 ohm default.
    for (const char* command : {"CH1:VOLTAGE 10", "CH1:CURRENT 3", "CH2:VOLTAGE 10", "CH2:CURRENT 3", "OUTPUT CH1,ON",
             "OUTPUT CH2,ON", "OUTPUT:TRACK 1"}) {
        orca.send(command);
    }
    // 20 V across 10 ohms: each channel gives half the voltage and the whole current.
    EXPECT_NEAR(orca.query_number("MEASURE:VOLTAGE? CH1"), 10, tolerance(10));
    EXPECT_NEAR(orca.query_number("MEASURE:VOLTAGE? CH2"), 10, tolerance(10));
    // 20 V across 10 ohms gives 2 A, which is within each channel's 3 A limit.
    EXPECT_NEAR(orca.query_number("MEASURE:CURRENT? CH2"), 2, tolerance(2));
    orca.send("OUTPUT:TRACK 2");
    orca.send("CH1:CURRENT 1");
    orca.send("CH2:CURRENT 1");
    // The load given to channel 1 governs the whole pair; channel 2's load is not touched.
    ASSERT_EQ(sim.control("load inst0 1 4"), "ok");
    // 10 V into 4 ohms wants 2.5 A; the pair gives 2 A, one each, at 8 V.
    EXPECT_NEAR(orca.query_number("MEASURE:VOLTAGE? CH2"), 8, tolerance(8));
    EXPECT_NEAR(orca.query_number("MEASURE:CURRENT? CH1"), 1, tolerance(1));
    EXPECT_NEAR(orca.query_number("MEASURE:CURRENT? CH2"), 1, tolerance(1));
    // Switching off either channel of a pair drops the first channel's current to zero as well.
    orca.send("OUTPUT CH2,OFF");
    EXPECT_EQ(orca.query("MEASURE:CURRENT? CH1"), "0.0000");

    // Puma pairs CH2 and CH3; CH1 stays on its own.
    scpi_line_client_t puma(sim, 1);
    for (const char* command : {"SOURCE:VOLTAGE CH2,12", "SOURCE:VOLTAGE CH3,6", "SOURCE:CURRENT CH2,6",
             "SOURCE:CURRENT CH3,6", "SOURCE:VOLTAGE CH1,3", "SOURCE:OUTPUT:ALL ON", "OUTPUT:TRACK SERIES"}) {
        puma.send(command);
    }
    // 12 V + 6 V in series across the default 10 ohms gives 1.8 A. Each channel still reads its
    // own set voltage.
    EXPECT_NEAR(puma.query_number("MEASURE:VOLTAGE? CH2"), 12, tolerance(12));
    EXPECT_NEAR(puma.query_number("MEASURE:VOLTAGE? CH3"), 6, tolerance(6));
    EXPECT_NEAR(puma.query_number("MEASURE:CURRENT? CH3"), 1.8, tolerance(1.8));
    // CH1 is left out of the pair: 3 V into its own default 10 ohms gives 0.3 A.
    EXPECT_NEAR(puma.query_number("MEASURE:CURRENT? CH1"), 0.3, tolerance(0.3));

    scpi_line_client_t raven(sim, 2);
    for (const char* command : {"SOURCE:VOLTAGE CH1,50", "SOURCE:VOLTAGE CH2,50", "SOURCE:CURRENT CH1,7.5",
             "SOURCE:CURRENT CH2,7.5", "SOURCE:OUTPUT:ALL ON", "SYSTEM:DEVICE:ROLE CH1,PARALLEL"}) {
        raven.send(command);
    }
    // At 50 V, 2 ohms wants 25 A; the pair gives 7.5 A per channel, 15 A in all, so 15 × 2 = 30 V.
    ASSERT_EQ(sim.control("load inst2 CH1 2"), "ok");
    EXPECT_NEAR(raven.query_number("MEASURE:CURRENT? CH2"), 7.5, tolerance(7.5));
    EXPECT_NEAR(raven.query_number("MEASURE:VOLTAGE? CH1"), 30, tolerance(30));
}

TEST(kvr_sim_load, the_load_command_checks_its_channel_and_ohms)
{
    kvr_sim_process_t sim({"inst0=Orca-B", "inst1=generic", "inst2=commander"});
    ASSERT_TRUE(sim.running());
    // Every format or range fault gets this same text. Only a channel number that is well formed
    // but missing on the model gets its own message naming the model.
    const std::string usage = "error load takes <channel> <ohms>: 1..4 or CH1..CH4, then ohms above 0 or open";
    const struct {
        const char* command;
        std::string reply;
    } cases[] = {
        {"load inst0 2 2.5", "ok"},
        {"load inst0 CH2 open", "ok"},
        {"load inst0 3 10", "error Orca-B has no channel CH3"},
        {"load inst0 5 10", usage},
        {"load inst0 0 10", usage},
        {"load inst0 1 0", usage},
        {"load inst0 1 -5", usage},
        {"load inst0 1 ohm", usage},
        {"load inst0 1 inf", usage},
        {"load inst0 1", usage},
        {"load inst0 1 10 20", usage},
        {"load inst1 1 10", "error this model has no outputs"},
        {"load inst2 1 10", "error this model has no outputs"},
        {"load inst9 1 10", "error unknown instrument 'inst9'"},
        {"advance inst0 1000", "ok"},
        {"advance inst1 0", "ok"},
        {"advance inst0 -1", "error advance takes milliseconds from 0 to 1000000000"},
        {"advance inst0 1000000001", "error advance takes milliseconds from 0 to 1000000000"},
        {"advance inst0 soon", "error advance takes milliseconds from 0 to 1000000000"},
        {"advance inst0", "error advance takes milliseconds from 0 to 1000000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sim.control(c.command), c.reply) << c.command;
    }
}
