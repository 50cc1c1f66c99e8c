// The canonical serializer against nlohmann's dump of the same ~5 MiB invoice document (one
// document with many lines). Amounts are Decimal for the serializer and their plain text for
// nlohmann, so that neither side formats binary floating point.
#include "domain/services/canonical_serializer.h"

#include "mirrored_invoice.h"

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

using Json = nlohmann::ordered_json;

using Both = bench::Mirrored<bench::AmountForm::text>;

const Both &document()
{
    // About 430 bytes of JSON per line: 12200 lines make 5 MiB.
    static const Both d = Both::invoice(1, 12200);
    return d;
}

void CanonicalUtf8(benchmark::State &state)
{
    const JsonObject &doc = document().ours;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray text = CanonicalSerializer::serializeDocumentUtf8(doc);
        bytes = static_cast<std::size_t>(text.size());
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = double(bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void CanonicalText(benchmark::State &state)
{
    const JsonObject &doc = document().ours;
    for (auto _ : state) {
        const QString text = CanonicalSerializer::serializeDocument(doc);
        benchmark::DoNotOptimize(text.data());
    }
}

void NlohmannDump(benchmark::State &state)
{
    const Json &doc = document().theirs;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = doc.dump();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = double(bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

} // namespace

BENCHMARK(CanonicalUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(CanonicalText)->Unit(benchmark::kMillisecond);
BENCHMARK(NlohmannDump)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
