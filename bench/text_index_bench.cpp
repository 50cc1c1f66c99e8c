// Filling the product catalogue's text index with 20,000 keys chosen to share one hash were the
// index's hash unseeded, beside 20,000 ordinary product codes. Goal: within 1.5x (unseeded, the
// crafted keys made filling quadratic: about 50x at this size, growing with it).
#include "domain/transfer/colliding_keys.h"
#include "domain/transfer/text_index.h"
#include "ratio_reporter.h"
#include "smoke_scale.h"

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const int kKeys = ravlo::bench::smokeSize(20'000, 2'000);

void fill(benchmark::State &state, const QStringList &keys)
{
    for (auto _ : state) {
        ravlo::TextIndex index;
        ravlo::TextIndex::Filler filler(index);
        for (qsizetype i = 0; i < keys.size(); ++i)
            filler.add(keys[i], i);
        filler.finish();
        benchmark::DoNotOptimize(index.size());
    }
    state.counters["probes per key"] = [&] {
        ravlo::TextIndex index;
        for (qsizetype i = 0; i < keys.size(); ++i)
            index.add(keys[i], i);
        return double(index.probesToFindAll()) / double(keys.size());
    }();
}

void BM_Fill_Ordinary(benchmark::State &state)
{
    static const QStringList keys = [] {
        QStringList codes;
        for (int i = 0; i < kKeys; ++i)
            codes.append(u"EG-100000001-"_s + QString::number(i));
        return codes;
    }();
    fill(state, keys);
}
BENCHMARK(BM_Fill_Ordinary)->Unit(benchmark::kMillisecond);

void BM_Fill_Crafted(benchmark::State &state)
{
    static const QStringList keys = ravlo::test::keysCollidingUnderUnseededQHash(kKeys);
    fill(state, keys);
}
BENCHMARK(BM_Fill_Crafted)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter("Crafted", "Ordinary", "Filling with crafted keys / ordinary keys (goal: within 1.5x)");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
