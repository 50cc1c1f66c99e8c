#pragma once

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace ravlo::bench {

// Runs the registered benchmarks inside a QCoreApplication, for benchmarks that wait on Qt's
// event loop (database worker, network, timers); through `reporter` when one is given. Widget
// benchmarks pass QApplication and set the offscreen platform first.
template <typename App = QCoreApplication>
int runWithQt(int argc, char **argv, benchmark::BenchmarkReporter *reporter = nullptr)
{
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks(reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace ravlo::bench
