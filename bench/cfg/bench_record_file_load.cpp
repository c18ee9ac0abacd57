// Loading a record file of one million lines and four channels, against the
// least any reader pays: reading the same file line by line and counting them.

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "cfg/cfg_data_wave.h"
#include "support/ratio_report.h"

namespace {

constexpr int LINES = 1000000;

// A file as the recorder writes it, in the temporary folder, removed at exit.
class record_file_t {
public:
    record_file_t()
    {
        char name[] = "/tmp/bench_record_XXXXXX";
        const int fd = mkstemp(name);
        m_path = name;
        std::FILE* file = fdopen(fd, "w");
        std::fputs("Product type : KVRPuma-B\nProduct SRLN : KVRPB400100000\nProduct Software Version : 1.0\n"
                   "Number of channels : 4\nSoftware Version : V1.0.3R1\nFile type: CSV\nFile version: 1.0\n"
                   "Interval : 0.5S\nDate : 2026-12-12 10:00:00\n"
                   "Time,CH1 VOLT,CH1 CURR,CH2 VOLT,CH2 CURR,CH3 VOLT,CH3 CURR,CH4 VOLT,CH4 CURR\n",
                   file);
        for (int i = 0; i < LINES; ++i) {
            const double t = i * 0.5;
            std::fprintf(file, "%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f\n", t, 12.0 + (i % 7) * 0.001,
                         1.5 + (i % 11) * 0.001, 24.125, 0.25, 3.3, 3.2 - (i % 5) * 0.001, 5.0, 0.001 * (i % 13));
        }
        std::fclose(file);
    }
    ~record_file_t() { unlink(m_path.c_str()); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

const record_file_t& shared_file()
{
    static const record_file_t file;
    return file;
}

void bm_record_file_load(benchmark::State& state)
{
    const std::string& path = shared_file().path();
    // The load echoes every line as its diagnostics; here they go nowhere.
    std::ofstream sink("/dev/null");
    for (auto _ : state) {
        cfg_data_wave_t wave(nullptr);
        wave.set_diagnostics(&sink);
        std::int32_t channels = 0;
        const std::int32_t id = wave.load_file(path, channels);
        if (id != 1 || channels != 4) {
            state.SkipWithError("the file did not load");
        }
        benchmark::DoNotOptimize(id);
    }
    state.SetItemsProcessed(state.iterations() * LINES);
}
BENCHMARK(bm_record_file_load)->Unit(benchmark::kMillisecond)->UseRealTime();

void bm_read_and_count_lines_floor(benchmark::State& state)
{
    const std::string& path = shared_file().path();
    for (auto _ : state) {
        std::ifstream in(path);
        std::string line;
        long lines = 0;
        while (std::getline(in, line)) {
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations() * LINES);
}
BENCHMARK(bm_read_and_count_lines_floor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return run_benchmarks_with_ratios(argc, argv, {{"bm_record_file_load", "bm_read_and_count_lines_floor", 3.0}});
}
