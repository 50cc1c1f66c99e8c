// Two receipt roads, each beside its bare work in the same run (wall-clock times):
//  - importing a file of 10,000 receipts of one device into a new database, beside splitting the
//    file, parsing its receipts and checking their UUIDs alone; goal: within 1.5x;
//  - the recent items of the 100 newest receipts of 20 lines that repeat the same items (so all
//    100 are read), beside parsing the same texts alone; goal: within 1.3x and under 16 ms, since
//    it runs on the UI thread after every change of the stored receipts.
#include "receipt_bench_values.h"
#include "scale_data.h"
#include "shipped_code_tables.h"
#include "data/local/database/app_database.h"
#include "data/local/in_memory_secure_store.h"
#include "data/repositories/pos_repository_impl.h"
#include "data/repositories/receipt_repository_impl.h"
#include "domain/receipts/receipt_calculator.h"
#include "domain/receipts/receipt_document_builder.h"
#include "domain/receipts/receipt_hash.h"
#include "domain/receipts/receipt_reader.h"
#include "presentation/features/receipts/catalog_providers.h"

#include "qt_bench_main.h"
#include "ratio_reporter.h"
#include "smoke_scale.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using test::runTask;

namespace {

const int kFileReceipts = bench::smokeSize(10'000, 200);

// A chain of receipts of the same draft, one a minute.
QList<IssuedReceiptDocument> chain(int count, int lineCount)
{
    const CodeTables &tables = bench::shippedCodeTables();
    const ReceiptDraft draft = bench::draftOf(lineCount);
    const CalculatedReceipt calculated = ReceiptCalculator(tables).calculate(draft);
    const ReceiptDocumentBuilder builder(tables);
    QList<IssuedReceiptDocument> documents;
    QString previous;
    for (int i = 0; i < count; ++i) {
        const ReceiptIssue issue{DateTime::utc(2024, 3, 1, 0, 0, 0).add(std::chrono::minutes(i)),
                                 u"EXT-"_s + QString::number(i), previous, QString()};
        documents.append(builder.issue(draft, calculated, bench::profile(), issue));
        previous = documents.last().uuid;
    }
    return documents;
}

const QString &importFile()
{
    static const QString file = []() -> QString {
        QStringList texts;
        for (const IssuedReceiptDocument &d : chain(kFileReceipts, 3))
            texts.append(d.json);
        return u"["_s + texts.join(u',') + u"]"_s;
    }();
    return file;
}

void Import_Ours(benchmark::State &state)
{
    const QString &file = importFile();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto db = std::make_shared<AppDatabase>(QDir(dir.path()).filePath(u"import.sqlite"_s));
        const EtaEnvironment &env = EtaEnvironment::production();
        const auto [pos, repository] = bench::offlineReceipts(db, env);
        runTask(pos->save(bench::profile()));
        state.ResumeTiming();

        QList<ParsedReceipt> parsed;
        for (const QString &text : ReceiptReader::splitReceipts(file))
            parsed.append(ReceiptReader::parse(text));
        const ReceiptImportReport report = runTask(repository->import(std::move(parsed)));
        if (report.added != kFileReceipts)
            state.SkipWithError("not every receipt was imported");

        state.PauseTiming();
        runTask(db->close());
        db.reset();
        state.ResumeTiming();
    }
}
// Both imports run warm and several times: a single first run mostly times the process taking
// memory from the system for 10,000 parsed receipts and the database's page cache.
BENCHMARK(Import_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(bench::smokeSeconds(1))->MinTime(bench::smokeSeconds(3));

void Import_Baseline(benchmark::State &state)
{
    const QString &file = importFile();
    for (auto _ : state) {
        qsizetype valid = 0;
        for (const QString &text : ReceiptReader::splitReceipts(file)) {
            const ParsedReceipt parsed = ReceiptReader::parse(text);
            valid += ReceiptHash::isValid(parsed.json, parsed.uuid) ? 1 : 0;
        }
        benchmark::DoNotOptimize(valid);
    }
}
BENCHMARK(Import_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(bench::smokeSeconds(1))->MinTime(bench::smokeSeconds(3));

// The 100 newest receipts, newest first, each of the same 20 items.
const QList<LocalReceipt> &latestReceipts()
{
    static const QList<LocalReceipt> receipts = [] {
        QList<LocalReceipt> all;
        for (const IssuedReceiptDocument &d : chain(100, 20)) {
            LocalReceipt r;
            r.uuid = d.uuid;
            r.typeCode = u"s"_s;
            r.json = d.json;
            all.prepend(r);
        }
        return all;
    }();
    return receipts;
}

void RecentItems_Ours(benchmark::State &state)
{
    const QList<LocalReceipt> &receipts = latestReceipts();
    for (auto _ : state) {
        const QList<ReceiptLineDraft> items = recentItemsOf(receipts);
        if (items.size() != 20)
            state.SkipWithError("the items repeat: 20 expected");
        benchmark::DoNotOptimize(items);
    }
}
BENCHMARK(RecentItems_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void RecentItems_Baseline(benchmark::State &state)
{
    const QList<LocalReceipt> &receipts = latestReceipts();
    for (auto _ : state) {
        for (const LocalReceipt &r : receipts)
            benchmark::DoNotOptimize(ReceiptReader::parse(r.json));
    }
}
BENCHMARK(RecentItems_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    RatioReporter reporter("Ours", "Baseline",
                           "Time / baseline time (goals: Import at most 1.5, RecentItems at most 1.3)",
                           RatioReporter::Clock::wall);
    return ravlo::bench::runWithQt(argc, argv, &reporter);
}
