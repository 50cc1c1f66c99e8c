// The drafts list at 20,000 drafts of about 30 KB in one environment, as summaries: the first
// delivery, one autosave re-delivered, and a re-read after another connection (another instance
// of the program on the same file) saved a draft. Goals: an autosave under 25 ms, the first
// delivery and the re-read under 300 ms, the delivered list under 40 MB. The save alone is the
// floor under the autosave; the ratio of the two is printed. The file lies in the data folder
// the benchmark main gives (the memory file system for the goals).
#include "data/local/database/app_database.h"
#include "data/repositories/draft_repository_impl.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include "support/run_task.h"
#include "bench_drafts.h"
#include "qt_bench_main.h"
#include "ratio_reporter.h"
#include "smoke_scale.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;

namespace {

const int kDrafts = bench::smokeSize(20'000, 1'000);
const int kLines = bench::smokeSize(88, 10);
const QString kEnv = u"production"_s;

using ravlo::test::runTask;

InvoiceDraft draftOf(int n)
{
    return bench::benchDraft(n, kLines, n % 3 ? u"1.0"_s : u"0.9"_s);
}

// One file per data folder (the disk's, then the memory file system's), made once: the rows the
// repository's save writes, in one transaction.
const QString &draftFile()
{
    static std::map<QString, std::pair<std::unique_ptr<QTemporaryDir>, QString>> files;
    auto &entry = files[QDir::tempPath()];
    if (entry.first)
        return entry.second;
    entry.first = std::make_unique<QTemporaryDir>();
    entry.second = QDir(entry.first->path()).filePath(u"ravlo.sqlite"_s);
    AppDatabase db(entry.second);
    DraftRepositoryImpl repo(db);
    QList<DraftToSave> batch;
    qint64 payloadBytes = 0;
    for (int n = 0; n < kDrafts; ++n) {
        DraftToSave d{draftOf(n), u"1234.50"_s};
        if (n == 0)
            payloadBytes = qint64(d.draft.toJson().dump().size());
        batch.append(std::move(d));
        if (batch.size() == 1000) {
            runTask(repo.saveWithStatus(kEnv, std::move(batch), DraftStatus::draft));
            batch.clear();
        }
    }
    if (!batch.isEmpty())
        runTask(repo.saveWithStatus(kEnv, std::move(batch), DraftStatus::draft));
    std::printf("(%d drafts of %lld bytes in %s)\n", kDrafts, payloadBytes, qPrintable(QDir::tempPath()));
    return entry.second;
}

// The heap bytes of the delivered list: the elements and the texts they hold alone.
std::size_t bytesOf(const QList<DraftSummary> &list)
{
    const auto text = [](const QString &s) { return s.isNull() ? 0 : std::size_t(s.capacity()) * 2 + 16; };
    const auto optText = [&](const std::optional<QString> &s) { return s ? text(*s) : 0; };
    std::size_t bytes = std::size_t(list.capacity()) * sizeof(DraftSummary);
    for (const DraftSummary &s : list)
        bytes += text(s.id) + text(s.internalId) + text(s.documentVersion) + text(s.receiverName)
                 + optText(s.totalAmount) + optText(s.submissionId) + optText(s.uuid);
    return bytes;
}

// A watch of the list and what it delivered last.
struct Watched
{
    explicit Watched(DraftRepository &repo)
    {
        subscription = repo.watchDraftSummaries(kEnv).listen(
            [this](const QList<DraftSummary> &list) {
                latest = list;
                ++deliveries;
                loop.quit();
            },
            [this](const Failure &) {
                failed = true;
                loop.quit();
            });
    }
    void waitPast(int before)
    {
        while (deliveries == before && !failed)
            loop.exec();
    }

    QEventLoop loop;
    QList<DraftSummary> latest;
    int deliveries = 0;
    bool failed = false;
    WatchSubscription subscription;
};

void BM_Summaries_FirstDelivery(benchmark::State &state)
{
    AppDatabase db(draftFile());
    DraftRepositoryImpl repo(db);
    runTask(db.selectInteger(u"SELECT COUNT(*) FROM drafts"_s)); // the file is open before the clock runs
    std::size_t bytes = 0;
    for (auto _ : state) {
        Watched watched(repo);
        watched.waitPast(0);
        if (watched.latest.size() != kDrafts) {
            state.SkipWithError("the watch did not list every draft");
            return;
        }
        bytes = bytesOf(watched.latest);
    }
    state.counters["list_MB"] = double(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_Summaries_FirstDelivery)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::smokeCount(5));

void BM_Autosave_ToSummaries(benchmark::State &state)
{
    AppDatabase db(draftFile());
    DraftRepositoryImpl repo(db);
    Watched watched(repo);
    watched.waitPast(0);
    InvoiceDraft edited = draftOf(kDrafts / 2);
    int n = 0;
    for (auto _ : state) {
        ++n;
        edited.lines[n % kLines].description = u"تعديل "_s + QString::number(n);
        const int before = watched.deliveries;
        runTask(repo.save(kEnv, edited, u"1234.50"_s));
        watched.waitPast(before);
    }
    if (watched.latest.size() != kDrafts || watched.latest.first().id != edited.id)
        state.SkipWithError("the last delivered list does not lead with the saved draft");
}
BENCHMARK(BM_Autosave_ToSummaries)->Unit(benchmark::kMillisecond)->UseRealTime();

// The save alone, without a watch: the floor under the time above.
void BM_Autosave_Alone(benchmark::State &state)
{
    AppDatabase db(draftFile());
    DraftRepositoryImpl repo(db);
    InvoiceDraft edited = draftOf(kDrafts / 2);
    int n = 0;
    for (auto _ : state) {
        ++n;
        edited.lines[n % kLines].description = u"تعديل "_s + QString::number(n);
        runTask(repo.save(kEnv, edited, u"1234.50"_s));
    }
}
BENCHMARK(BM_Autosave_Alone)->Unit(benchmark::kMillisecond)->UseRealTime();

// Another connection saves a draft (not timed); the clock runs from this connection's next commit
// (a status change) to the delivered list, which must show the other's change.
void BM_Summaries_AfterAnotherConnection(benchmark::State &state)
{
    AppDatabase db(draftFile());
    DraftRepositoryImpl repo(db);
    AppDatabase otherDb(draftFile());
    DraftRepositoryImpl other(otherDb);
    Watched watched(repo);
    watched.waitPast(0);
    InvoiceDraft edited = draftOf(kDrafts / 3);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++n;
        edited.internalId = u"OTHER-"_s + QString::number(n);
        runTask(other.save(kEnv, edited, u"1234.50"_s));
        state.ResumeTiming();
        const int before = watched.deliveries;
        runTask(repo.updateStatus(draftOf(7).id, DraftStatus::draft));
        watched.waitPast(before);
    }
    const bool seen = std::any_of(watched.latest.cbegin(), watched.latest.cend(), [&](const DraftSummary &s) {
        return s.internalId == edited.internalId;
    });
    if (!seen)
        state.SkipWithError("the other connection's change is not in the list");
}
BENCHMARK(BM_Summaries_AfterAnotherConnection)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    RatioReporter reporter("ToSummaries", "Alone",
                           "Autosave to the delivered summaries / the save alone (goal: the list under 25 ms)",
                           RatioReporter::Clock::wall);
    return ravlo::bench::runWithQt(argc, argv, &reporter, ravlo::bench::Storage::diskAndMemory);
}
