// The display formats beside Qt's own formatting of the same values: lists format thousands of
// cells per repaint. Each Formats benchmark has a baseline twin; the run ends with the ratio of
// their times (goal: at most 3).
#include "l10n/formats.h"
#include "ratio_reporter.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

using ravlo::DateTime;
using ravlo::Decimal;
using ravlo::Formats;

namespace {

constexpr std::size_t kCells = 10'000;

// The four lists run in step: index i holds the same amount as a Decimal and as a double, and the
// same instant as a DateTime and as a QDateTime. Each benchmark and its twin therefore format
// equal values, so an element added to one list needs its partner in the other.
struct Data
{
    std::vector<Decimal> decimals;
    std::vector<double> doubles;
    std::vector<DateTime> instants;
    std::vector<QDateTime> qtInstants;
};

// Built on the first call and then shared by reference, so the benchmarks must leave it unchanged.
const Data &data()
{
    static const Data d = [] {
        Data r;
        // A constant seed repeats the same cells in each run of the same build, which keeps
        // timings comparable.
        std::mt19937_64 rng(20240131);
        // From -10^12 to 10^13, so about one amount in eleven is negative and takes the
        // formatter's sign path.
        std::uniform_int_distribution<std::int64_t> unscaled(-1'000'000'000'000, 10'000'000'000'000);
        std::uniform_int_distribution<std::int64_t> seconds(1'600'000'000, 1'800'000'000);
        for (std::size_t i = 0; i < kCells; ++i) {
            // The scale cycles through 0 to 5, so amounts with fewer decimals than two, exactly
            // two, and more than two are mixed in equal shares.
            const Decimal v = Decimal::fromUnscaled(unscaled(rng), static_cast<int>(i % 6));
            r.decimals.push_back(v);
            // The baseline's double is read from the same text.
            r.doubles.push_back(std::strtod(v.toPlainString().c_str(), nullptr));
            // One whole second feeds both types in their own units: 1,700,000,000 becomes
            // 1,700,000,000,000,000 microseconds for DateTime and 1,700,000,000,000 milliseconds
            // for QDateTime.
            const std::int64_t s = seconds(rng);
            r.instants.push_back(DateTime::fromMicrosSinceEpoch(s * 1'000'000));
            r.qtInstants.push_back(QDateTime::fromMSecsSinceEpoch(s * 1000, Qt::LocalTime));
        }
        return r;
    }();
    return d;
}

void setItems(benchmark::State &state)
{
    // Called after the loop, when the iteration count is final: 50 passes count as 500,000 cells,
    // so the rate printed is per cell, not per pass.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kCells));
}

void BM_Money_Formats(benchmark::State &state)
{
    const Data &d = data();
    for (auto _ : state) {
        for (const Decimal &v : d.decimals)
            benchmark::DoNotOptimize(Formats::money(v));
    }
    setItems(state);
}
BENCHMARK(BM_Money_Formats);

void BM_Money_Baseline(benchmark::State &state)
{
    const Data &d = data();
    const QLocale c = QLocale::c();
    for (auto _ : state) {
        for (double v : d.doubles)
            benchmark::DoNotOptimize(c.toString(v, 'f', 2));
    }
    setItems(state);
}
BENCHMARK(BM_Money_Baseline);

void BM_Amount_Formats(benchmark::State &state)
{
    const Data &d = data();
    for (auto _ : state) {
        for (const Decimal &v : d.decimals)
            benchmark::DoNotOptimize(Formats::amount(v));
    }
    setItems(state);
}
BENCHMARK(BM_Amount_Formats);

// Amounts are compared with the same two-decimal double formatting as money. It is registered
// under its own name so that the Amount benchmark has a twin too.
void BM_Amount_Baseline(benchmark::State &state)
{
    BM_Money_Baseline(state);
}
BENCHMARK(BM_Amount_Baseline);

void BM_DateTime_Formats(benchmark::State &state)
{
    const Data &d = data();
    for (auto _ : state) {
        for (const DateTime &t : d.instants)
            benchmark::DoNotOptimize(Formats::dateTime(t));
    }
    setItems(state);
}
BENCHMARK(BM_DateTime_Formats);

void BM_DateTime_Baseline(benchmark::State &state)
{
    const Data &d = data();
    // Made once before the loop, so that building the pattern is not counted in the time per cell.
    const QString pattern = QStringLiteral("MMM d, yyyy HH:mm");
    for (auto _ : state) {
        for (const QDateTime &t : d.qtInstants)
            benchmark::DoNotOptimize(t.toString(pattern));
    }
    setItems(state);
}
BENCHMARK(BM_DateTime_Baseline);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Arabic, the default interface language, adds the direction marks; Cairo's zone for local time.
    qputenv("TZ", "Africa/Cairo");
    Formats::useLocale(QLocale(QLocale::Arabic, QLocale::Egypt));
    // Called after TZ is set, because the QDateTime values are in local time, and before the
    // benchmarks run, so that making the 10,000 values is not timed as part of the first one.
    data();
    RatioReporter reporter("Formats", "Baseline", "Formats time / baseline time (goal: at most 3)");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
