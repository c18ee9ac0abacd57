/*
 * Tests the singleton plib_model_table_t. For every model the checks confirm the mapping in both
 * directions between code string, model number and series. They also confirm that codes must match
 * exactly, that unassigned numbers give an empty code, that series_of_number decides by number
 * range alone, that models_of_series lists in number order, and that concurrent first use yields
 * one instance.
 */
#include "plib/plib_model_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

const plib_model_table_t& table()
{
    return plib_model_table_t::instance();
}

// One expected row: a model's code, its number as an int, and its series.
struct model_row_t {
    const char* code;
    int model;
    plib_kvr_series_t series;
};

// Every model of the family, with its number and series.
const model_row_t all_models[] = {
    {"commander", 1, PLIB_KVR_SERIES_PSEUDO}, {"bootloader", 2, PLIB_KVR_SERIES_PSEUDO},
    {"Lynx-A", 1000, PLIB_KVR_SERIES_LYNX},   {"Lynx-A-V", 1001, PLIB_KVR_SERIES_LYNX},
    {"Lynx-B", 1002, PLIB_KVR_SERIES_LYNX},   {"Lynx-B-V", 1003, PLIB_KVR_SERIES_LYNX},
    {"Orca-A", 3000, PLIB_KVR_SERIES_ORCA},   {"Orca-B", 3003, PLIB_KVR_SERIES_ORCA},
    {"Orca-B-V", 3004, PLIB_KVR_SERIES_ORCA}, {"Orca-B-W", 3005, PLIB_KVR_SERIES_ORCA},
    {"Puma-A", 4000, PLIB_KVR_SERIES_PUMA},   {"Puma-B", 4001, PLIB_KVR_SERIES_PUMA},
    {"Puma-C", 4002, PLIB_KVR_SERIES_PUMA},   {"Raven-A", 5000, PLIB_KVR_SERIES_RAVEN},
    {"Raven-B", 5001, PLIB_KVR_SERIES_RAVEN}, {"Raven-C", 5002, PLIB_KVR_SERIES_RAVEN},
    {"Raven-D", 5003, PLIB_KVR_SERIES_RAVEN}, {"Raven-E", 5004, PLIB_KVR_SERIES_RAVEN},
    {"Raven-F", 5005, PLIB_KVR_SERIES_RAVEN}, {"Raven-G", 5006, PLIB_KVR_SERIES_RAVEN},
    {"Raven-H", 5007, PLIB_KVR_SERIES_RAVEN}, {"Raven-I", 5008, PLIB_KVR_SERIES_RAVEN},
    {"Raven-J", 5009, PLIB_KVR_SERIES_RAVEN}, {"Raven-K", 5010, PLIB_KVR_SERIES_RAVEN},
    {"Raven-L", 5011, PLIB_KVR_SERIES_RAVEN}, {"Raven-M", 5012, PLIB_KVR_SERIES_RAVEN},
    {"Raven-N", 5013, PLIB_KVR_SERIES_RAVEN}, {"Raven-O", 5014, PLIB_KVR_SERIES_RAVEN},
    {"Raven-P", 5015, PLIB_KVR_SERIES_RAVEN}, {"Wren-B", 6000, PLIB_KVR_SERIES_WREN},
    {"Wren-A", 6001, PLIB_KVR_SERIES_WREN},   {"Wren-C", 6002, PLIB_KVR_SERIES_WREN},
};

TEST(plib_model_table, every_model_maps_code_number_and_series_both_ways)
{
    for (const auto& row : all_models) {
        SCOPED_TRACE(row.code);
        // The number is cast to the enum so it can be passed to the lookups and compared with
        // their results.
        const auto model = static_cast<plib_kvr_model_t>(row.model);
        EXPECT_TRUE(table().is_known_model(row.code));
        EXPECT_EQ(table().series_of_model(row.code), row.series);
        EXPECT_EQ(table().model_of_code(row.code), model);
        EXPECT_EQ(table().code_of_model(model), row.code);
        EXPECT_EQ(plib_model_table_t::series_of_number(model), row.series);
    }
}

TEST(plib_model_table, unknown_codes_give_no_series_and_no_model)
{
    // Codes match exactly. Wrong case, a trailing space, a missing suffix, an extra prefix and the
    // empty string are all unknown.
    for (const char* code : {"", "orca-b-v", "Orca-B-V ", "Orca", "Raven-Q", "KVROrca-B-V", "Commander"}) {
        EXPECT_FALSE(table().is_known_model(code)) << code;
        EXPECT_EQ(table().series_of_model(code), PLIB_KVR_SERIES_NONE) << code;
        EXPECT_EQ(table().model_of_code(code), PLIB_KVR_MODEL_NONE) << code;
    }
}

TEST(plib_model_table, numbers_without_a_model_give_an_empty_code)
{
    // 3001 and 3002 lie in the Orca range but are unassigned; series 3 has no models.
    for (int number : {0, 3, 999, 1004, 2000, 2500, 2999, 3001, 3002, 3006, 4003, 5016, 6003, -1, 1000000}) {
        EXPECT_EQ(table().code_of_model(static_cast<plib_kvr_model_t>(number)), "") << number;
    }
}

// A series comes from ranges of numbers, not from assigned models. For example, 3002 has no code
// yet is ORCA, 2000 to 2999 is RESERVED with no models, and 1004, 3006 and 5016 fall just past
// their ranges and give NONE.
TEST(plib_model_table, number_ranges_decide_the_series)
{
    const struct {
        int number;
        plib_kvr_series_t series;
    } rows[] = {
        {0, PLIB_KVR_SERIES_NONE},      {1, PLIB_KVR_SERIES_PSEUDO},    {2, PLIB_KVR_SERIES_PSEUDO},
        {3, PLIB_KVR_SERIES_NONE},      {999, PLIB_KVR_SERIES_NONE},    {1000, PLIB_KVR_SERIES_LYNX},
        {1003, PLIB_KVR_SERIES_LYNX},   {1004, PLIB_KVR_SERIES_NONE},   {2000, PLIB_KVR_SERIES_RESERVED},
        {2999, PLIB_KVR_SERIES_RESERVED}, {3000, PLIB_KVR_SERIES_ORCA}, {3002, PLIB_KVR_SERIES_ORCA},
        {3005, PLIB_KVR_SERIES_ORCA},   {3006, PLIB_KVR_SERIES_NONE},   {4002, PLIB_KVR_SERIES_PUMA},
        {4003, PLIB_KVR_SERIES_NONE},   {5015, PLIB_KVR_SERIES_RAVEN},  {5016, PLIB_KVR_SERIES_NONE},
        {6000, PLIB_KVR_SERIES_WREN},   {6002, PLIB_KVR_SERIES_WREN},   {6003, PLIB_KVR_SERIES_NONE},
        {-1000, PLIB_KVR_SERIES_NONE},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(plib_model_table_t::series_of_number(static_cast<plib_kvr_model_t>(row.number)), row.series)
            << row.number;
    }
}

TEST(plib_model_table, all_series_lists_every_real_model_in_number_order)
{
    // Passing NONE lists every series except the pseudo models. That gives 30 of the 32 rows,
    // commander and bootloader being left out.
    const auto models = table().models_of_series(PLIB_KVR_SERIES_NONE);
    ASSERT_EQ(models.size(), 30u);
    // The list is ordered by number, so its first entry is the lowest real number, 1000, and its
    // last is the highest, 6002.
    EXPECT_EQ(models.begin()->first, PLIB_KVR_MODEL_LYNX_A);
    EXPECT_EQ(models.rbegin()->first, PLIB_KVR_MODEL_WREN_C);
    std::set<std::string> codes;
    for (const auto& [model, code] : models) {
        codes.insert(code);
    }
    EXPECT_EQ(codes.count("commander"), 0u);
    EXPECT_EQ(codes.count("bootloader"), 0u);
    EXPECT_EQ(codes.size(), 30u);
}

TEST(plib_model_table, each_series_lists_its_own_models)
{
    using list_t = std::vector<std::pair<int, std::string>>;
    // The lists are in number order, not code order, as the WREN row shows (6000 before 6001). The
    // RESERVED series and out-of-range values such as 8 and -1 give empty lists.
    const struct {
        plib_kvr_series_t series;
        list_t models;
    } rows[] = {
        {PLIB_KVR_SERIES_PSEUDO, {{1, "commander"}, {2, "bootloader"}}},
        {PLIB_KVR_SERIES_LYNX, {{1000, "Lynx-A"}, {1001, "Lynx-A-V"}, {1002, "Lynx-B"}, {1003, "Lynx-B-V"}}},
        {PLIB_KVR_SERIES_RESERVED, {}},
        {PLIB_KVR_SERIES_ORCA, {{3000, "Orca-A"}, {3003, "Orca-B"}, {3004, "Orca-B-V"}, {3005, "Orca-B-W"}}},
        {PLIB_KVR_SERIES_PUMA, {{4000, "Puma-A"}, {4001, "Puma-B"}, {4002, "Puma-C"}}},
        {PLIB_KVR_SERIES_WREN, {{6000, "Wren-B"}, {6001, "Wren-A"}, {6002, "Wren-C"}}},
        {static_cast<plib_kvr_series_t>(8), {}},
        {static_cast<plib_kvr_series_t>(-1), {}},
    };
    for (const auto& row : rows) {
        list_t actual;
        for (const auto& [model, code] : table().models_of_series(row.series)) {
            actual.emplace_back(model, code);
        }
        EXPECT_EQ(actual, row.models) << "series " << row.series;
    }
    const auto ravens = table().models_of_series(PLIB_KVR_SERIES_RAVEN);
    ASSERT_EQ(ravens.size(), 16u);
    char letter = 'A';
    for (const auto& [model, code] : ravens) {
        EXPECT_EQ(code, std::string("Raven-") + letter);
        // The RAVEN numbers are consecutive from RAVEN_A in letter order, so for example 'C' gives
        // RAVEN_A + 2.
        EXPECT_EQ(model, PLIB_KVR_MODEL_RAVEN_A + (letter - 'A'));
        ++letter;
    }
}

TEST(plib_model_table, first_use_from_many_threads_builds_one_table)
{
    std::vector<const plib_model_table_t*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] {
            // All 8 threads may reach instance() on first use at the same time, and each must get
            // the same fully built table.
            seen[i] = &plib_model_table_t::instance();
            EXPECT_EQ(seen[i]->model_of_code("Orca-B-V"), PLIB_KVR_MODEL_ORCA_B_V);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto* instance : seen) {
        EXPECT_EQ(instance, seen.front());
    }
}

}  // namespace
