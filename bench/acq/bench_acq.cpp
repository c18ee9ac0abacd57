// The acquisition's costs at full size, four channels:
//  - memory: four channels filled to the cap (7,200,001 samples in each of
//    three buffers), measured by counting the bytes handed out by operator
//    new at its peak, against the bytes of the samples themselves;
//  - the window copy of the last 20 minutes at 0.5 s (2400 samples a channel)
//    from those buffers, against the same copy from buffers of 10,000 samples;
//  - exporting a million samples of four channels, against writing as many
//    bytes to a file.
// With a --benchmark_min_time below 0.5 s (the smoke run of the test suite)
// every size is a hundredth.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "acq/acq_main.h"
#include "remote/remote_main.h"
#include "support/ratio_report.h"

namespace {

// Every byte handed out by operator new, live and at the peak.
std::atomic<std::size_t> g_live_bytes{0};
std::atomic<std::size_t> g_peak_bytes{0};
constexpr std::size_t COUNT_HEADER = alignof(std::max_align_t);

void* counted_alloc(std::size_t size) noexcept
{
    auto* base = static_cast<unsigned char*>(std::malloc(size + COUNT_HEADER));
    if (base == nullptr) {
        return nullptr;
    }
    std::memcpy(base, &size, sizeof size);
    const std::size_t live = g_live_bytes.fetch_add(size) + size;
    std::size_t peak = g_peak_bytes.load();
    while (live > peak && !g_peak_bytes.compare_exchange_weak(peak, live)) { }
    return base + COUNT_HEADER;
}

void counted_free(void* pointer) noexcept
{
    if (pointer == nullptr) {
        return;
    }
    auto* base = static_cast<unsigned char*>(pointer) - COUNT_HEADER;
    std::size_t size = 0;
    std::memcpy(&size, base, sizeof size);
    g_live_bytes.fetch_sub(size);
    std::free(base);
}

void* counted_new(std::size_t size)
{
    void* pointer = counted_alloc(size);
    if (pointer == nullptr) {
        throw std::bad_alloc();
    }
    return pointer;
}

} // namespace

void* operator new(std::size_t size)
{
    return counted_new(size);
}
void* operator new[](std::size_t size)
{
    return counted_new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return counted_alloc(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return counted_alloc(size);
}
void operator delete(void* pointer) noexcept
{
    counted_free(pointer);
}
void operator delete[](void* pointer) noexcept
{
    counted_free(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept
{
    counted_free(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept
{
    counted_free(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept
{
    counted_free(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept
{
    counted_free(pointer);
}

namespace {

namespace fs = std::filesystem;

constexpr std::size_t CAP = acq_ch_t::DEFAULT_CAPACITY;
constexpr std::size_t SMALL_BUFFER = 10000;
constexpr std::size_t EXPORT_SAMPLES = 1000000;
constexpr double WINDOW_SECONDS = 20 * 60;
constexpr std::uint32_t STEP_MS = 500;

// A driver that is never connected: it only names the channels (a Puma has
// four); the poll task waits an hour, so every reading comes from feed.
struct acq_rig_t {
    remote_if_t remote;
    drv_if_t drv{&remote, "Puma-A"};
    std::unique_ptr<acq_main_t> acq;

    explicit acq_rig_t(std::size_t capacity)
        : acq(std::make_unique<acq_main_t>(&drv, capacity))
    {
        acq->set_interval(3600);
        acq->set_enable(1);
        plib_record_parameter_set_msg_t msg;
        msg.type = PLIB_RECORD_RUN;
        msg.run = 1;
        acq->set_record_parameter(msg);
    }

    // Readings every 500 ms with a little noise, starting a day before the
    // 32-bit stamps wrap, until count samples are kept or the buffers are full.
    void feed(std::size_t count)
    {
        std::mt19937 random(1);
        std::normal_distribution<double> noise(0, 0.002);
        std::map<plib_ch_t, plib_latest_data_t> readings;
        for (const plib_ch_t ch : drv.get_channels()) {
            readings[ch] = {};
        }
        std::uint32_t stamp = 0xFFFFFFFFu - 86400000u;
        for (std::size_t index = 0; index <= count; ++index) {
            for (auto& [ch, reading] : readings) {
                reading.voltage = 12 + static_cast<double>(ch) + noise(random);
                reading.current = 1.2 + noise(random);
                reading.power = reading.voltage * reading.current;
                reading.time_stamp = stamp;
            }
            acq->take_readings(readings);
            stamp += STEP_MS;
        }
    }
};

std::size_t g_scale_down = 1;
std::unique_ptr<acq_rig_t> g_full; // filled to the cap
std::unique_ptr<acq_rig_t> g_small; // SMALL_BUFFER samples
std::unique_ptr<acq_rig_t> g_export; // EXPORT_SAMPLES samples

bool smoke_run(int argc, char** argv)
{
    const char* const flag = "--benchmark_min_time=";
    for (int index = 1; index < argc; ++index) {
        if (std::strncmp(argv[index], flag, std::strlen(flag)) == 0) {
            return std::strtod(argv[index] + std::strlen(flag), nullptr) < 0.5;
        }
    }
    return false;
}

void measure_memory()
{
    const std::size_t capacity = CAP / g_scale_down;
    const std::size_t before = g_live_bytes.load();
    g_peak_bytes = before;
    struct mallinfo2 malloc_before = mallinfo2();
    g_full = std::make_unique<acq_rig_t>(capacity);
    g_full->feed(capacity + 1);
    const std::size_t peak = g_peak_bytes.load() - before;
    struct mallinfo2 malloc_after = mallinfo2();
    const std::size_t in_use
        = (malloc_after.uordblks + malloc_after.hblkhd) - (malloc_before.uordblks + malloc_before.hblkhd);
    const std::size_t samples = 4 * 3 * (capacity + 1) * sizeof(plib_sample_t);
    std::printf("memory: 4 channels filled to %zu samples a buffer: peak of bytes allocated %zu, samples %zu, ratio "
                "%.4f (target <= 1.15); malloc in use afterwards %zu, ratio %.4f\n",
        capacity + 1, peak, samples, static_cast<double>(peak) / static_cast<double>(samples), in_use,
        static_cast<double>(in_use) / static_cast<double>(samples));
}

void copy_window(benchmark::State& state, acq_rig_t& rig)
{
    std::map<plib_ch_t, plib_samples_t> outputs;
    plib_latest_vector_msg_t msg;
    for (const plib_ch_t ch : rig.drv.get_channels()) {
        msg.outputs[ch] = &outputs[ch];
    }
    msg.quantity = PLIB_WAVE_VOLTAGE;
    msg.window_end = 1e12;
    rig.acq->get_latest_vector(msg); // for the elapsed time
    msg.window_start = msg.elapsed - WINDOW_SECONDS;
    msg.window_end = msg.elapsed;
    for (auto _ : state) {
        rig.acq->get_latest_vector(msg);
        benchmark::DoNotOptimize(outputs.begin()->second.data());
    }
    state.counters["samples"] = static_cast<double>(outputs.begin()->second.size());
}

void bm_window_copy_full(benchmark::State& state)
{
    copy_window(state, *g_full);
}

void bm_window_copy_small_floor(benchmark::State& state)
{
    copy_window(state, *g_small);
}

std::string export_path(const char* name)
{
    return (fs::temp_directory_path() / (std::string("bench_acq_") + std::to_string(::getpid()) + name)).string();
}

void bm_export(benchmark::State& state)
{
    const std::string path = export_path("_export.csv");
    plib_record_parameter_set_msg_t msg;
    msg.type = PLIB_RECORD_EXPORT;
    msg.export_path = path.c_str();
    for (auto _ : state) {
        if (g_export->acq->set_record_parameter(msg) != 0) {
            state.SkipWithError("export failed");
            break;
        }
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(fs::file_size(path)));
    fs::remove(path);
}

// The same number of bytes, written as the export writes them: opened,
// written in pieces of about what one turn of its lock formats, closed.
void bm_write_bytes_floor(benchmark::State& state)
{
    const std::string probe = export_path("_probe.csv");
    plib_record_parameter_set_msg_t msg;
    msg.type = PLIB_RECORD_EXPORT;
    msg.export_path = probe.c_str();
    g_export->acq->set_record_parameter(msg);
    const std::size_t size = fs::file_size(probe);
    fs::remove(probe);

    const std::string path = export_path("_floor.csv");
    const std::string piece(512 * 1024, '7');
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "w");
        for (std::size_t written = 0; written < size; written += piece.size()) {
            std::fwrite(piece.data(), 1, std::min(piece.size(), size - written), file);
        }
        std::fclose(file);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
    fs::remove(path);
}

} // namespace

int main(int argc, char** argv)
{
    g_scale_down = smoke_run(argc, argv) ? 100 : 1;
    measure_memory();
    g_small = std::make_unique<acq_rig_t>(CAP);
    g_small->feed(SMALL_BUFFER / g_scale_down);
    g_export = std::make_unique<acq_rig_t>(CAP);
    g_export->feed(EXPORT_SAMPLES / g_scale_down);

    benchmark::RegisterBenchmark("bm_window_copy_full", bm_window_copy_full)->UseRealTime();
    benchmark::RegisterBenchmark("bm_window_copy_small_floor", bm_window_copy_small_floor)->UseRealTime();
    benchmark::RegisterBenchmark("bm_export", bm_export)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("bm_write_bytes_floor", bm_write_bytes_floor)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    const int result = run_benchmarks_with_ratios(argc, argv,
        {{"bm_window_copy_full", "bm_window_copy_small_floor", 2.0}, {"bm_export", "bm_write_bytes_floor", 3.0}});
    g_export.reset();
    g_small.reset();
    g_full.reset();
    return result;
}
