#pragma once

#include <QCoreApplication>
#include <QDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace ravlo::bench {

// Where the data folders of a benchmark's databases are made (QTemporaryDir follows TMPDIR).
enum class Storage {
    asGiven,      // once, in the temporary folder of the environment
    diskAndMemory // once there, then again on the memory file system, so that the disk's commit
                  // does not hide the cost of the code; goals are taken on the memory run
};

// The memory file system, where the machine has one.
inline QString memoryFolder()
{
    return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QString();
}

// Runs the registered benchmarks inside a QCoreApplication, for benchmarks that wait on Qt's
// event loop (database worker, network, timers); through `reporter` when one is given. Widget
// benchmarks run through runWidgets (widget_bench_main.h). `prepare` runs once the application
// is made.
template <typename App = QCoreApplication>
int runWithQt(int argc, char **argv, benchmark::BenchmarkReporter *reporter = nullptr, Storage storage = Storage::asGiven,
              void (*prepare)() = nullptr)
{
    App app(argc, argv);
    if (prepare)
        prepare();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const QString memory = memoryFolder();
    if (storage == Storage::diskAndMemory && !memory.isEmpty() && QDir::tempPath() != memory) {
        std::printf("== Data folder on the disk (%s)\n", qPrintable(QDir::tempPath()));
        benchmark::RunSpecifiedBenchmarks(reporter);
        qputenv("TMPDIR", memory.toLocal8Bit());
        std::printf("\n== Data folder on the memory file system (%s)\n", qPrintable(QDir::tempPath()));
    }
    benchmark::RunSpecifiedBenchmarks(reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace ravlo::bench
