// 1,000 acquisitions queued on one limiter at once: they must be granted in order, with only the
// last window's permits held and without polling. The real-time case reports the process CPU
// time spent while the queue drains (goal: near zero; the waits sleep on one timer).

#include "data/remote/rate_limiter.h"
#include "qt_bench_main.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

using namespace std::chrono_literals;

namespace ravlo {
namespace {

constexpr int kAcquisitions = 1000;

struct Drain
{
    int granted = 0;
    int outOfOrder = 0;
    std::size_t mostPermitsHeld = 0;
    QEventLoop *loop = nullptr;
};

QCoro::Task<> acquireOne(RateLimiter &limiter, int id, Drain &drain)
{
    co_await limiter.acquire();
    if (id != drain.granted)
        ++drain.outOfOrder;
    ++drain.granted;
    drain.mostPermitsHeld = std::max(drain.mostPermitsHeld, limiter.permitsHeld());
    if (drain.granted == kAcquisitions && drain.loop)
        drain.loop->quit();
}

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Real timers: 1,000 acquisitions at 100 per 50 ms drain in about half a second of wall time.
void QueuedAcquisitions_RealTime(benchmark::State &state)
{
    double cpuWaiting = 0;
    double wallWaiting = 0;
    Drain last;
    for (auto _ : state) {
        RateLimiter limiter(RateLimit{100, 50ms});
        Drain drain;
        QEventLoop loop;
        drain.loop = &loop;
        std::vector<QCoro::Task<>> tasks;
        tasks.reserve(kAcquisitions);
        for (int id = 0; id < kAcquisitions; ++id)
            tasks.push_back(acquireOne(limiter, id, drain));
        const double cpuStart = processCpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        if (drain.granted < kAcquisitions)
            loop.exec();
        cpuWaiting += processCpuSeconds() - cpuStart;
        wallWaiting += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        last = drain;
    }
    const double runs = double(state.iterations());
    state.counters["cpu_ms_while_waiting"] = cpuWaiting * 1000 / runs;
    state.counters["wall_ms_while_waiting"] = wallWaiting * 1000 / runs;
    state.counters["out_of_order"] = last.outOfOrder;
    state.counters["most_permits_held"] = double(last.mostPermitsHeld);
}
BENCHMARK(QueuedAcquisitions_RealTime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Virtual time: the limiter's own cost per queued acquisition, waits excluded.
void QueuedAcquisitions_VirtualTime(benchmark::State &state)
{
    for (auto _ : state) {
        auto time = std::make_shared<ManualTimeSource>();
        RateLimiter limiter(RateLimit{2, 1s}, time);
        Drain drain;
        std::vector<QCoro::Task<>> tasks;
        tasks.reserve(kAcquisitions);
        for (int id = 0; id < kAcquisitions; ++id)
            tasks.push_back(acquireOne(limiter, id, drain));
        while (time->runNext()) {
        }
        if (drain.granted != kAcquisitions || drain.outOfOrder != 0)
            state.SkipWithError("acquisitions lost or out of order");
    }
    state.SetItemsProcessed(state.iterations() * kAcquisitions);
}
BENCHMARK(QueuedAcquisitions_VirtualTime)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace ravlo

int main(int argc, char **argv)
{
    return ravlo::bench::runWithQt(argc, argv);
}
