// The two imports at scale, on a file of a year of data (20,000 drafts, 10,000 receipts) whose
// drafts and receipts are watched as the program's lists watch them, on the memory file system:
//  - saving 5,000 imported invoice drafts (goal: under 10 s);
//  - issuing 5,000 imported receipts on their device (goal: under 15 s).
// Each beside the same work one draft or one receipt at a time (the way of before, which woke
// every watcher after every row), with the ratio of the two. Wall-clock times.
#include "data/local/database/app_database.h"
#include "data/local/in_memory_secure_store.h"
#include "data/repositories/draft_repository_impl.h"
#include "data/repositories/pos_repository_impl.h"
#include "data/repositories/receipt_repository_impl.h"
#include "domain/transfer/receipt_csv_importer.h"
#include "receipt_bench_values.h"
#include "scale_data.h"
#include "shipped_code_tables.h"

#include "qt_bench_main.h"
#include "ratio_reporter.h"
#include "smoke_scale.h"
#include "support/run_task.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using test::runTask;

namespace {

const int kImported = bench::smokeSize(5'000, 100, 50);

QTemporaryDir &folder()
{
    static QTemporaryDir dir(QDir(bench::memoryFolder().isEmpty() ? QDir::tempPath() : bench::memoryFolder())
                                 .filePath(u"ravlo-import-bench-XXXXXX"_s));
    return dir;
}

// The year of data, made once; every run works on a fresh copy.
const bench::ScaleData &yearFile(QString *path = nullptr)
{
    static const QString file = QDir(folder().path()).filePath(u"year.sqlite"_s);
    static const bench::ScaleData data = [] {
        auto db = std::make_shared<AppDatabase>(file);
        const bench::ScaleSizes year = bench::ScaleSizes::yearOrSmoke();
        bench::ScaleSizes sizes;
        sizes.drafts = year.drafts;
        sizes.openDrafts = year.openDrafts;
        sizes.receipts = year.receipts;
        const bench::ScaleData made = bench::fillScaleData(db, sizes);
        runTask(db->close());
        return made;
    }();
    if (path)
        *path = file;
    return data;
}

// A copy of the year's file, its repositories and the program's watchers of drafts and receipts.
struct Store
{
    Store()
    {
        QString source;
        data = yearFile(&source);
        const QString file = QDir(folder().path()).filePath(u"run.sqlite"_s);
        QFile::remove(file);
        QFile::copy(source, file);
        db = std::make_shared<AppDatabase>(file);
        drafts = std::make_shared<DraftRepositoryImpl>(*db);
        const bench::OfflineReceipts offline = bench::offlineReceipts(db, data.receiptEnvironment);
        pos = offline.pos;
        receipts = offline.receipts;
        useCase = std::make_shared<IssueReceiptUseCase>(bench::shippedCodeTables(), receipts);
        // Whatever the lists would show is held, as a screen holds it.
        listen(drafts->watchDrafts(data.environmentKey), draftList);
        listen(drafts->watchDraftSummaries(data.environmentKey), summaries);
        listen(receipts->watch(), receiptList);
        listen(pos->watchProfiles(), profiles);
        QEventLoop loop;
        while (delivered < 4)
            loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    ~Store()
    {
        subscriptions.clear();
        runTask(db->close());
    }

    template<typename V>
    void listen(WatchStream<V> stream, V &into)
    {
        subscriptions.push_back(stream.listen(
            [this, &into](const V &value) {
                into = value;
                ++delivered;
            },
            [](const Failure &) {}));
    }

    bench::ScaleData data;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<DraftRepositoryImpl> drafts;
    std::shared_ptr<PosRepositoryImpl> pos;
    std::shared_ptr<ReceiptRepositoryImpl> receipts;
    std::shared_ptr<IssueReceiptUseCase> useCase;
    std::vector<WatchSubscription> subscriptions;
    QList<DraftRecord> draftList;
    QList<DraftSummary> summaries;
    QList<LocalReceipt> receiptList;
    QList<PosProfile> profiles;
    int delivered = 0;
};

QList<DraftToSave> importedDrafts()
{
    const DateTime now = yearFile().now;
    QList<DraftToSave> drafts;
    for (int i = 0; i < kImported; ++i) {
        InvoiceDraft d = bench::scaleDraft(i, 5, now);
        d.id = u"imported-"_s + QString::number(i);
        d.internalId = u"IMP-"_s + QString::number(i);
        drafts.append(DraftToSave{d, u"1234.50"_s});
    }
    return drafts;
}

// Sales of three lines, one a minute over the last few hours, on the first device of the file.
QList<ImportedReceipt> importedReceipts()
{
    const DateTime start = Clock::system().now().addSecs(-kImported * 3);
    QList<ImportedReceipt> receipts;
    for (int i = 0; i < kImported; ++i) {
        ImportedReceipt r;
        r.receiptNumber = u"IMP-"_s + QString::number(i);
        r.draft = bench::draftOf(3);
        r.draft.id = u"draft-"_s + QString::number(i);
        r.pos = bench::profile(u"POS-0001"_s);
        r.issuedAt = start.addSecs(i * 3);
        r.line = i + 2;
        receipts.append(r);
    }
    return receipts;
}

template<typename Work>
void onFreshStore(benchmark::State &state, Work work)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<Store>();
        state.ResumeTiming();
        work(state, *store);
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}

void SaveDrafts_Ours(benchmark::State &state)
{
    const QList<DraftToSave> drafts = importedDrafts();
    onFreshStore(state, [&](benchmark::State &s, Store &store) {
        const DraftSaves saves = runTask(store.drafts->saveEach(store.data.environmentKey, drafts));
        if (saves.saved != kImported)
            s.SkipWithError("not every draft was saved");
    });
}
BENCHMARK(SaveDrafts_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void SaveDrafts_OneByOne(benchmark::State &state)
{
    const QList<DraftToSave> drafts = importedDrafts();
    onFreshStore(state, [&](benchmark::State &s, Store &store) {
        const DraftSaves saves =
            runTask(store.drafts->DraftRepository::saveEach(store.data.environmentKey, drafts));
        if (saves.saved != kImported)
            s.SkipWithError("not every draft was saved");
    });
}
BENCHMARK(SaveDrafts_OneByOne)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void IssueReceipts_Ours(benchmark::State &state)
{
    const QList<ImportedReceipt> receipts = importedReceipts();
    onFreshStore(state, [&](benchmark::State &s, Store &store) {
        const ReceiptCsvImporter importer(store.useCase, store.receipts);
        const ReceiptCsvReport report = runTask(importer.issue(receipts));
        if (report.issued.size() != kImported)
            s.SkipWithError("not every receipt was issued");
    });
}
BENCHMARK(IssueReceipts_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void IssueReceipts_OneByOne(benchmark::State &state)
{
    const QList<ImportedReceipt> receipts = importedReceipts();
    onFreshStore(state, [&](benchmark::State &s, Store &store) {
        int issued = 0;
        for (const ImportedReceipt &r : receipts) {
            runTask(store.useCase->issue(r.draft, *r.pos, std::nullopt, r.issuedAt, r.receiptNumber));
            ++issued;
        }
        if (issued != kImported)
            s.SkipWithError("not every receipt was issued");
    });
}
BENCHMARK(IssueReceipts_OneByOne)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    RatioReporter reporter("Ours", "OneByOne",
                           "Import / one at a time (goals: SaveDrafts under 10 s, IssueReceipts under 15 s)",
                           RatioReporter::Clock::wall);
    return ravlo::bench::runWithQt(argc, argv, &reporter);
}
