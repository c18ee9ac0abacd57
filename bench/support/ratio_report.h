#pragma once
// Runs the registered benchmarks with repetitions and prints, after the usual
// table, the median of each and its ratio to a floor measured in the same run.

#include <string>
#include <vector>

struct bench_ratio_t {
    std::string name;   // benchmark measured
    std::string floor;  // benchmark it is compared with
    double target;      // the ratio it should stay within
};

// Use as the body of main. Adds --benchmark_repetitions=9 unless given.
int run_benchmarks_with_ratios(int argc, char** argv, const std::vector<bench_ratio_t>& ratios);
