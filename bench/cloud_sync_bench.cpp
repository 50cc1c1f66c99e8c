// Cloud sync's two bulk roads, each beside the bare SQL in the same run:
//  - starting over with 100,000 receipts in the file, beside one INSERT ... SELECT of the same rows
//    into sync_outbox ("Bare"); goal: within 2x;
//  - applying 100 pulled pages of 1,000 receipts, beside inserting the same rows with prepared
//    statements, one transaction a page ("Bare"); goal: within 2x.
// Both run with the file on the disk and again on the memory file system, where the goals hold.
#include "core/utils/clock.h"
#include "data/local/database/app_database.h"
#include "data/sync/cloud_sync.h"

#include "qt_bench_main.h"
#include "ratio_reporter.h"
#include "smoke_scale.h"
#include "support/run_task.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using test::runTask;

namespace {

const int kReceipts = bench::smokeSize(100'000, 1'000, 100);
const int kPages = bench::smokeSize(100, 3);
constexpr int kPerPage = 1'000;

// Takes uuid, sequence, receipt number and JSON, in that order. The fixed values are the same ones
// PagedCloud puts in its records, so both sides of the page benchmark describe the same receipts.
const QString kInsertReceipt =
    u"INSERT INTO pos_receipts (env, uuid, pos_serial, sequence, receipt_number, type_code, date_time_issued, "
    "total_amount, currency, json, source, status, created_at) "
    "VALUES ('testing', ?, 'SN1', ?, ?, 's', '2024-01-31T09:05:00.000Z', '10.00', 'EGP', ?, 'issued', 'valid', "
    "'2024-01-31T09:05:00.000Z')"_s;

// Pads with zeros to 64 characters: 7 becomes 63 zeros and a 7. Different numbers give different
// keys.
QString uuidOf(int n) { return QString::number(n).rightJustified(64, u'0'); }
QString jsonOf(int n) { return u"{\"header\":{\"receiptNumber\":\"R"_s + QString::number(n) + u"\"}}"_s; }

// Pages of receipts from another installation, made once.
class PagedCloud final : public CloudApi
{
public:
    // Page p carries p + 1 as its mark and says whether another page follows. With 100 pages, the
    // first carries 1 and true, the last 100 and false.
    PagedCloud()
    {
        for (int p = 0; p < kPages; ++p) {
            CloudPage page{1, {}, p + 1, p + 1 < kPages};
            for (int i = 0; i < kPerPage; ++i) {
                // Numbers run on across the pages: page 2 starts at 2 * 1,000 + 0 + 1 = 2001, so
                // no uuid comes twice.
                const int n = p * kPerPage + i + 1;
                const nlohmann::ordered_json data{{"uuid", uuidOf(n).toStdString()},
                                                  {"posSerial", "SN1"},
                                                  {"sequence", n},
                                                  {"receiptNumber", "R" + std::to_string(n)},
                                                  {"typeCode", "s"},
                                                  {"dateTimeIssued", "2024-01-31T09:05:00.000Z"},
                                                  {"totalAmount", "10.00"},
                                                  {"currency", "EGP"},
                                                  {"json", jsonOf(n).toStdString()},
                                                  {"source", "issued"},
                                                  {"status", "valid"},
                                                  {"createdAt", "2024-01-31T09:05:00.000Z"}};
                page.records.append({u"receipts"_s, u"testing"_s, uuidOf(n), 1, 5,
                                     QString::fromStdString(data.dump()), false});
            }
            m_pages.append(page);
        }
    }
    // The mark serves as an index into the list: 0 gives the first page, whose own mark 1 leads to
    // the second. Past the last page, value() gives a default page instead of failing.
    QCoro::Task<CloudPage> pull(std::int64_t since) override { co_return CloudPage(m_pages.value(int(since))); }
    QCoro::Task<CloudPushResult> push(QList<CloudChange>) override { co_return CloudPushResult{1, {}}; }

    const QList<CloudPage> &pages() const { return m_pages; }

private:
    QList<CloudPage> m_pages;
};

// The folder is declared first because the database path is built from it; on destruction the
// database therefore closes before the folder is removed.
struct File
{
    QTemporaryDir dir;
    AppDatabase db{QDir(dir.path()).filePath(u"ravlo.sqlite"_s)};
};

// One filled file for each place the data folder is made in (disk, then memory).
File &filledFile()
{
    static std::map<QString, std::unique_ptr<File>> files;
    // A new temporary path yields a null pointer here, which is filled below and kept for the rest
    // of the process. Both start-over benchmarks call this before their loops, so the filling is
    // not timed.
    std::unique_ptr<File> &file = files[QDir::tempPath()];
    if (!file) {
        file = std::make_unique<File>();
        runTask(file->db.transaction([](SqlSession &s) {
            for (int n = 1; n <= kReceipts; ++n)
                s.execute(kInsertReceipt, {uuidOf(n), n, u"R"_s + QString::number(n), jsonOf(n)});
        }));
    }
    return *file;
}

// Times CloudSync::start over the filled file. PagedCloud's pages are built before the loop.
void BM_StartOver_Engine(benchmark::State &state)
{
    File &file = filledFile();
    CloudSync engine(file.db, std::make_shared<PagedCloud>(), u"device"_s, CloudSyncStore(file.db), Clock::system());
    int session = 0;
    // The session name changes with every pass (session-1, session-2 and so on), so no pass asks
    // for the session already begun.
    for (auto _ : state)
        runTask(engine.start(1, u"session-"_s + QString::number(++session)));
    // The outbox must hold one entry for each receipt however many passes ran; a queue that grew
    // from pass to pass, or stayed empty, fails here.
    if (runTask(file.db.selectInteger(u"SELECT COUNT(*) FROM sync_outbox"_s)) != kReceipts)
        state.SkipWithError("not every receipt was queued");
    state.SetItemsProcessed(state.iterations() * kReceipts);
}
BENCHMARK(BM_StartOver_Engine)->Unit(benchmark::kMillisecond)->UseRealTime();

// Empties both sync tables and refills the outbox in one transaction, so each pass does the same
// work whatever the engine or an earlier pass left behind.
void BM_StartOver_Bare(benchmark::State &state)
{
    File &file = filledFile();
    for (auto _ : state) {
        runTask(file.db.transaction([](SqlSession &s) {
            s.execute(u"DELETE FROM sync_outbox"_s);
            s.execute(u"DELETE FROM sync_records"_s);
            // Julian day 2440587.5 is the start of 1970 in UTC, so the difference in days times
            // 86,400,000 gives Unix milliseconds: 2024-01-31T09:05 comes to about 1706691900000.
            s.execute(u"INSERT OR REPLACE INTO sync_outbox (collection, scope, record_key, changed_at) "
                      "SELECT 'receipts', env, uuid, CAST((julianday(created_at) - 2440587.5) * 86400000 AS INTEGER) "
                      "FROM pos_receipts"_s);
        }));
    }
    state.SetItemsProcessed(state.iterations() * kReceipts);
}
BENCHMARK(BM_StartOver_Bare)->Unit(benchmark::kMillisecond)->UseRealTime();

// Puts the file back to no receipts before a timed pass. The outbox is emptied last, so that
// anything queued there by deleting the receipts goes as well.
void emptyReceipts(AppDatabase &db)
{
    runTask(db.transaction([](SqlSession &s) {
        s.execute(u"DELETE FROM pos_receipts"_s);
        s.execute(u"DELETE FROM sync_records"_s);
        s.execute(u"DELETE FROM sync_outbox"_s);
    }));
}

// Times engine.sync() pulling the pages into an emptied table. The session is started once, before
// the loop; later passes only have their mark set back.
void BM_ApplyPages_Engine(benchmark::State &state)
{
    File file;
    auto cloud = std::make_shared<PagedCloud>();
    CloudSync engine(file.db, cloud, u"device"_s, CloudSyncStore(file.db), Clock::system());
    runTask(engine.start(1, u"session"_s));
    CloudSyncReport report;
    for (auto _ : state) {
        state.PauseTiming();
        emptyReceipts(file.db);
        // Mark 0 makes the next pull begin at the first page again. Left where the last pass
        // ended, it would point past the last page and there would be nothing to apply. Session
        // and number repeat what start was given.
        runTask(CloudSyncStore(file.db).setMark({u"session"_s, 1, 0}));
        state.ResumeTiming();
        report = runTask(engine.sync());
    }
    // Looks at the last pass only: 100 pages of 1,000 must report 100,000 pulled receipts.
    if (report.pulled != kPages * kPerPage)
        state.SkipWithError("not every receipt was applied");
    state.SetItemsProcessed(state.iterations() * kPages * kPerPage);
}
BENCHMARK(BM_ApplyPages_Engine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ApplyPages_Bare(benchmark::State &state)
{
    File file;
    PagedCloud cloud;
    for (auto _ : state) {
        state.PauseTiming();
        emptyReceipts(file.db);
        state.ResumeTiming();
        for (int p = 0; p < kPages; ++p) {
            runTask(file.db.transaction([p](SqlSession &s) {
                for (int i = 0; i < kPerPage; ++i) {
                    // The same numbering as in PagedCloud, so uuids, sequences and JSON match
                    // those the engine applies: the last is 99 * 1,000 + 999 + 1 = 100,000.
                    const int n = p * kPerPage + i + 1;
                    s.execute(kInsertReceipt, {uuidOf(n), n, u"R"_s + QString::number(n), jsonOf(n)});
                }
            }));
        }
    }
    state.SetItemsProcessed(state.iterations() * kPages * kPerPage);
}
BENCHMARK(BM_ApplyPages_Bare)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Engine and Bare are the endings of the benchmark names; the wall clock also counts the
    // database's work outside the calling thread.
    RatioReporter reporter("Engine", "Bare", "time of the sync engine / the bare SQL (goals: at most 2, on the memory file system)",
                           RatioReporter::Clock::wall);
    return ravlo::bench::runWithQt(argc, argv, &reporter, ravlo::bench::Storage::diskAndMemory);
}
