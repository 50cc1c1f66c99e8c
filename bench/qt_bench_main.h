#pragma once

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace ravlo::bench {

// Runs the registered benchmarks inside a QCoreApplication, for benchmarks that wait on Qt's
// event loop (database worker, network, timers).
inline int runWithQt(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace ravlo::bench
