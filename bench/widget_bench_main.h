#pragma once

#include "presentation/app/window/toolkit.h"

#include <QApplication>
#include <QByteArray>

#include "qt_bench_main.h"

namespace ravlo::bench {

// Runs widget benchmarks offscreen in a QApplication prepared as the program prepares its own:
// without the shipped fonts, every icon glyph is looked for through the system's whole font
// fallback, a cost the program never pays.
inline int runWidgets(int argc, char **argv, benchmark::BenchmarkReporter *reporter = nullptr)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return runWithQt<QApplication>(argc, argv, reporter, Storage::asGiven, &prepareToolkit);
}

} // namespace ravlo::bench
