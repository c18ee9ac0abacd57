// Every model's driver against a simulated instrument of that model: set
// values, outputs and readings go there and come back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "drv_sim_fixture.h"
#include "plib/plib_model_table.h"

namespace {

// The parameter is a model code, which is used both for the simulator and for the driver.
class drv_round_trip : public ::testing::TestWithParam<std::string> {};

TEST_P(drv_round_trip, set_values_outputs_and_readings)
{
    drv_sim_fixture_t fixture(GetParam());
    ASSERT_TRUE(fixture.ready());
    drv_if_t& drv = fixture.drv();
    // The channels come from the driver itself, so each model is checked on every channel it
    // reports.
    for (const plib_ch_t ch : drv.get_channels()) {
        SCOPED_TRACE("CH" + std::to_string(ch + 1));
        drv_range_t volts_range;
        drv_range_t amperes_range;
        ASSERT_EQ(drv.get_voltage_range(ch, volts_range), 0);
        ASSERT_EQ(drv.get_current_range(ch, amperes_range), 0);
        // The set values are rounded to hundredths. For example, a maximum of 30 V gives
        // round(1200)/100 = 12 V, and a maximum of 5 A gives round(250)/100 = 2.5 A.
        const double volts = std::round(volts_range.maximum * 40) / 100;  // 40 % of full scale
        const double amperes = std::round(amperes_range.maximum * 50) / 100;

        ASSERT_EQ(drv.set_voltage(ch, volts), 0);
        ASSERT_EQ(drv.set_current(ch, amperes), 0);
        double read_volts = -1;
        double read_amperes = -1;
        EXPECT_EQ(drv.get_voltage(ch, read_volts), 0);
        EXPECT_NEAR(read_volts, volts, 1e-3);
        EXPECT_EQ(drv.get_current(ch, read_amperes), 0);
        EXPECT_NEAR(read_amperes, amperes, 1e-3);

        ASSERT_EQ(drv.set_output(ch, PLIB_SWITCH_ON), 0);
        plib_switch_t sw = PLIB_SWITCH_OFF;
        EXPECT_EQ(drv.get_output(ch, sw), 0);
        EXPECT_EQ(sw, PLIB_SWITCH_ON);

        plib_latest_data_t latest;
        EXPECT_EQ(drv.measure_latest(ch, latest), 0);
        EXPECT_GT(latest.voltage, 0);
        // Readings must be positive and may exceed the set value only by 1 % plus 0.01.
        EXPECT_LE(latest.voltage, volts * 1.01 + 0.01);
        EXPECT_GT(latest.current, 0);
        EXPECT_LE(latest.current, amperes * 1.01 + 0.01);
        // Power is computed here from the two readings, not measured.
        EXPECT_DOUBLE_EQ(latest.power, latest.voltage * latest.current);

        ASSERT_EQ(drv.set_output(ch, PLIB_SWITCH_OFF), 0);
        EXPECT_EQ(drv.get_output(ch, sw), 0);
        EXPECT_EQ(sw, PLIB_SWITCH_OFF);
        EXPECT_EQ(drv.measure_latest(ch, latest), 0);
        // With the output off, the voltage must read within 0.05 of zero.
        EXPECT_NEAR(latest.voltage, 0, 0.05);
    }
}

// Collects the code of each model-and-code pair that the model table returns for
// PLIB_KVR_SERIES_NONE.
std::vector<std::string> every_model()
{
    std::vector<std::string> codes;
    for (const auto& [model, code] : plib_model_table_t::instance().models_of_series(PLIB_KVR_SERIES_NONE)) {
        codes.push_back(code);
    }
    return codes;
}

// GoogleTest parameter names may hold only letters, digits and underscores, so "Orca-B" becomes
// "Orca_B".
std::string test_name(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name = info.param;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(every_model, drv_round_trip, ::testing::ValuesIn(every_model()), test_name);

}  // namespace
