// One request through msg_t::send to a worker thread and back, against the
// least any such hand-over costs: two threads ping-ponging over one mutex and
// one condition variable.

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "nsp_src/lib/thd/lib_thd_msg.h"
#include "nsp_src/lib/thd/lib_thd_msg_manager.h"
#include "nsp_src/lib/thd/lib_thd_worker.h"
#include "support/ratio_report.h"

namespace {

// The handler answers with its input plus one and returns 0, so each round trip's output is easy
// to check and chain.
class add_msg_t : public nsp::thd::msg_t<const int, int> {
protected:
    int handle(const int& in, int& out) override
    {
        out = in + 1;
        return 0;
    }
};

// Measures one send per iteration; the manager and worker are set up once per run, outside the
// timed loop.
void bm_msg_send_round_trip(benchmark::State& state)
{
    add_msg_t msg;
    nsp::thd::msg_manager_t manager;
    // The message is registered before the worker thread starts serving the manager.
    manager.register_msg(msg);
    std::atomic<bool> stop{false};
    std::thread worker(nsp::thd::serve_messages, std::ref(manager), std::ref(stop), "bench", 200);

    int value = 0;
    for (auto _ : state) {
        int out = 0;
        // Feeding each reply back in as the next input chains every iteration onto the previous
        // one's result.
        msg.send(nsp::thd::MSG_HANDLE, value, out);
        value = out;
    }
    benchmark::DoNotOptimize(value);

    // stop is shared with the worker by reference; it is set before join so that join can return.
    stop = true;
    worker.join();
}
BENCHMARK(bm_msg_send_round_trip)->UseRealTime();

void bm_condvar_ping_pong_floor(benchmark::State& state)
{
    std::mutex mutex;
    std::condition_variable cond;
    // All four of these are touched only while holding mutex, on both threads.
    bool request = false;
    bool reply = false;
    bool stop = false;
    int value = 0;

    std::thread worker([&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            // The predicate covers spurious wake-ups and a notify sent before the worker started
            // waiting.
            cond.wait(lock, [&] { return request || stop; });
            if (stop) {
                return;
            }
            request = false;
            ++value;
            reply = true;
            cond.notify_one();
        }
    });

    for (auto _ : state) {
        std::unique_lock<std::mutex> lock(mutex);
        request = true;
        cond.notify_one();
        // wait releases the lock, which lets the worker take it, take the request and set reply.
        cond.wait(lock, [&] { return reply; });
        reply = false;
    }
    {
        // stop is set under the lock so the worker's predicate cannot miss it between its check
        // and its wait.
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    cond.notify_one();
    worker.join();
    benchmark::DoNotOptimize(value);
}
BENCHMARK(bm_condvar_ping_pong_floor)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // The message path passes when its median stays within 1.5 times the bare ping-pong's median.
    return run_benchmarks_with_ratios(argc, argv, {{"bm_msg_send_round_trip", "bm_condvar_ping_pong_floor", 1.5}});
}
