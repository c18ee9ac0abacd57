/*
 * Runs the registered Google benchmarks through a console reporter that also keeps each
 * benchmark's median real time, or its single run's time, with the time unit. After the run, it
 * prints one line for each requested pair with the measured time, the floor's time and their ratio
 * against the target. Ratios are only printed. The return value does not depend on whether a
 * target is met.
 */
#include "support/ratio_report.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>

namespace {

// The console table, plus the medians kept for the ratio lines.
class median_reporter_t : public benchmark::ConsoleReporter {
public:
    // Medians come from the "median" aggregate rows. A plain iteration row is kept only while no
    // median is recorded for that function, which covers runs without repetitions.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                m_medians[run.run_name.function_name] = run.GetAdjustedRealTime();
                m_units[run.run_name.function_name] = benchmark::GetTimeUnitString(run.time_unit);
            } else if (run.run_type == Run::RT_Iteration && m_medians.count(run.run_name.function_name) == 0) {
                // Without repetitions there is no median: the single run stands for it.
                m_single[run.run_name.function_name] = run.GetAdjustedRealTime();
                m_units[run.run_name.function_name] = benchmark::GetTimeUnitString(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Prefers the median and falls back to the single run. It returns false when the benchmark
    // left neither, for example when it was filtered out.
    bool median_of(const std::string& name, double& value, std::string& unit) const
    {
        auto it = m_medians.find(name);
        if (it == m_medians.end()) {
            it = m_single.find(name);
            if (it == m_single.end()) {
                return false;
            }
        }
        value = it->second;
        unit = m_units.at(name);
        return true;
    }

private:
    std::map<std::string, double> m_medians;
    std::map<std::string, double> m_single;
    std::map<std::string, std::string> m_units;
};

// Prefix match, so "--benchmark_repetitions=3" counts as given.
bool has_flag(int argc, char** argv, const char* prefix)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

int run_benchmarks_with_ratios(int argc, char** argv, const std::vector<bench_ratio_t>& ratios)
{
    // A copy of argv, so the two defaults can be appended; Initialize then edits this copy and
    // count.
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=9";
    char aggregates_only[] = "--benchmark_report_aggregates_only=true";
    // Unless the caller sets repetitions, nine are run, and only their aggregates are reported.
    if (!has_flag(argc, argv, "--benchmark_repetitions")) {
        args.push_back(repetitions);
        args.push_back(aggregates_only);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    // Any flag left unparsed ends the program with 1 before anything runs.
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    median_reporter_t reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const auto& ratio : ratios) {
        double measured = 0;
        double floor = 0;
        std::string unit;
        std::string floor_unit;
        // The pair gets no line when either benchmark is missing, the floor is not positive or the
        // two units differ. Example: 3.0 ms against 1.5 ms prints ratio 2.000.
        if (!reporter.median_of(ratio.name, measured, unit) || !reporter.median_of(ratio.floor, floor, floor_unit) ||
            floor <= 0 || unit != floor_unit) {
            continue;
        }
        std::printf("median %s = %.3f %s, floor %s = %.3f %s, ratio %.3f (target <= %.2f)\n", ratio.name.c_str(),
                    measured, unit.c_str(), ratio.floor.c_str(), floor, floor_unit.c_str(), measured / floor,
                    ratio.target);
    }
    return 0;
}
