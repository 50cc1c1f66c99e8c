// Issuing the ready receipts of a file of 2,000 (the importer's check, then its issuing, one
// receipt after another) into a new database, beside issuing the same drafts straight through the
// issue use case in the same run (wall-clock times); goal: within 1.3x.
#include "receipt_bench_values.h"
#include "scale_data.h"
#include "shipped_code_tables.h"
#include "data/local/database/app_database.h"
#include "data/local/in_memory_secure_store.h"
#include "data/repositories/pos_repository_impl.h"
#include "data/repositories/receipt_repository_impl.h"
#include "domain/transfer/receipt_csv_importer.h"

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

const int kReceipts = bench::smokeSize(2'000, 100);

// A new database with one device and its repositories.
struct Store
{
    // Members are initialised in the order they are declared, not the order written here: the
    // folder first, then the database in it, then the repositories and the use case. Moving a
    // field below one that reads it would hand over an unset value.
    Store()
        : db(std::make_shared<AppDatabase>(QDir(dir.path()).filePath(u"receipts.sqlite"_s))),
          repositories(bench::offlineReceipts(db, EtaEnvironment::production())), pos(repositories.pos),
          receipts(repositories.receipts),
          useCase(std::make_shared<IssueReceiptUseCase>(bench::shippedCodeTables(), receipts))
    {
        runTask(pos->save(bench::profile()));
    }
    // Runs before the fields are destroyed, so the database is closed while its repositories and
    // its folder still exist; the folder, declared first, goes last.
    ~Store() { runTask(db->close()); }

    QTemporaryDir dir;
    std::shared_ptr<AppDatabase> db;
    bench::OfflineReceipts repositories;
    std::shared_ptr<PosRepositoryImpl> pos;
    std::shared_ptr<ReceiptRepositoryImpl> receipts;
    std::shared_ptr<IssueReceiptUseCase> useCase;
};

// Ready receipts of three lines, one a minute over the last day and a half, in file order.
QList<ImportedReceipt> fileReceipts()
{
    // With 2,000 receipts the start lies 120,000 seconds back (33 h 20 min). Receipt i is dated i
    // minutes later, so the last one falls a minute before now and none is in the future.
    const DateTime start = Clock::system().now().addSecs(-kReceipts * 60);
    QList<ImportedReceipt> receipts;
    for (int i = 0; i < kReceipts; ++i) {
        ImportedReceipt r;
        r.receiptNumber = u"R-"_s + QString::number(i);
        r.draft = bench::draftOf(3);
        r.draft.id = u"draft-"_s + QString::number(i);
        // The baseline dereferences this field, so it must be set.
        r.pos = bench::profile();
        r.issuedAt = start.addSecs(i * 60);
        r.line = i + 2;
        receipts.append(r);
    }
    return receipts;
}

void IssueFile_Ours(benchmark::State &state)
{
    const QList<ImportedReceipt> receipts = fileReceipts();
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<Store>();
        const ReceiptCsvImporter importer(store->useCase, store->receipts);
        state.ResumeTiming();

        const QList<ImportedReceipt> checked = runTask(importer.check(receipts));
        const ReceiptCsvReport report = runTask(importer.issue(checked));
        if (report.issued.size() != kReceipts)
            state.SkipWithError("not every receipt was issued");

        state.PauseTiming();
        // Closing the database and removing its folder happen here, while the clock is stopped.
        // Left to the end of the scope, they would run after ResumeTiming and be counted.
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(IssueFile_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void IssueFile_Baseline(benchmark::State &state)
{
    const QList<ImportedReceipt> receipts = fileReceipts();
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<Store>();
        state.ResumeTiming();

        int issued = 0;
        for (const ImportedReceipt &r : receipts) {
            runTask(store->useCase->issue(r.draft, *r.pos, std::nullopt, r.issuedAt, r.receiptNumber));
            ++issued;
        }
        if (issued != kReceipts)
            state.SkipWithError("not every receipt was issued");

        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(IssueFile_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The two labels must equal what follows the last underscore in the benchmarks' names; a label
    // with no matching run drops the ratio line without an error. 260 ms against 200 ms prints
    // 1.30x.
    RatioReporter reporter("Ours", "Baseline", "Time / baseline time (goal: IssueFile at most 1.3)",
                           RatioReporter::Clock::wall);
    return ravlo::bench::runWithQt(argc, argv, &reporter);
}
