// The writer against nlohmann's dump on the same ~5 MiB submission of invoice-like documents.
// Amounts are Decimal for the writer and numbers for nlohmann, each library's own form.
#include "core/json/eta_json_writer.h"

#include "mirrored_invoice.h"

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

using Json = nlohmann::ordered_json;

using Both = bench::Mirrored<bench::AmountForm::number>;

struct Submission
{
    JsonObject ours;
    Json theirs;
};

const Submission &submission()
{
    // Built on the first call and then kept. Both benchmarks call this before their timing loop,
    // so the build is not timed and repeated runs share the same trees.
    static const Submission s = [] {
        constexpr qsizetype target = 5 * 1024 * 1024;
        std::vector<Both> documents;
        qsizetype size = 0;
        for (int i = 0; size < target; ++i) {
            Both d = Both::invoice(i, 3);
            // The size is taken from our writer alone, plus one byte for the comma between
            // documents, and must be read before the document is moved away. The enclosing object
            // is not counted; the loop ends with the first document that brings the sum to 5 MiB
            // or more.
            size += EtaJsonWriter::encode(d.ours).size() + 1;
            documents.push_back(std::move(d));
        }
        Both root;
        root.list(u"documents"_s, std::move(documents));
        return Submission{std::move(root.ours), std::move(root.theirs)};
    }();
    return s;
}

void EtaJsonWriterEncode(benchmark::State &state)
{
    const JsonObject &document = submission().ours;
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray out = EtaJsonWriter::encode(document);
        bytes = out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    // Each side is rated by the length of its own output, shown in the bytes counter, since the
    // two texts can differ in length for equal amounts.
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["bytes"] = double(bytes);
}

void NlohmannDump(benchmark::State &state)
{
    const Json &document = submission().theirs;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string out = document.dump();
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
    state.counters["bytes"] = double(bytes);
}

} // namespace

BENCHMARK(EtaJsonWriterEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(NlohmannDump)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
