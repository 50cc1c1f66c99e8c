// The drafts list while the editor autosaves: 2,000 drafts of 20 lines in one environment are
// watched, one draft is saved, and the time runs until the watch has delivered the new list to
// this thread. Goal: under 25 ms from the save to the delivered list; the save alone is printed
// beside it, with the ratio of the two.
#include "data/local/database/app_database.h"
#include "data/repositories/draft_repository_impl.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>

#include "support/run_task.h"
#include "bench_drafts.h"
#include "qt_bench_main.h"
#include "ratio_reporter.h"
#include "smoke_scale.h"

#include <benchmark/benchmark.h>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;

namespace {

const int kDrafts = bench::smokeSize(2'000, 100);
constexpr int kLines = 20;
const QString kEnv = u"production"_s;

using ravlo::test::runTask;

InvoiceDraft draftOf(int n)
{
    return bench::benchDraft(n, kLines, u"1.0"_s);
}

// A version-10 file with the drafts, made once per run: the row that the repository's save
// writes, in one transaction.
const QString &draftFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = QDir(dir.path()).filePath(u"ravlo.sqlite"_s);
        AppDatabase db(file);
        runTask(db.transaction([](SqlSession &s) {
            for (int n = 0; n < kDrafts; ++n) {
                const InvoiceDraft d = draftOf(n);
                const QString at = dateTimeToSql(DateTime::utc(2024, 2, 1).addSecs(n));
                s.execute(u"INSERT INTO drafts (id, env, document_type, internal_id, receiver_name, total_amount, "
                          "status, payload, created_at, updated_at) VALUES (?, ?, 'i', ?, ?, '1234.50', 'draft', ?, ?, ?)"_s,
                          {d.id, kEnv, d.internalId, d.receiver.name, QString::fromStdString(d.toJson().dump()), at, at});
            }
            return 0;
        }));
        return file;
    }();
    return path;
}

void BM_Autosave_ToWatchedList(benchmark::State &state)
{
    AppDatabase db(draftFile());
    DraftRepositoryImpl repo(db);
    QEventLoop loop;
    QList<DraftRecord> latest;
    int emissions = 0;
    auto subscription = repo.watchDrafts(kEnv).listen(
        [&](const QList<DraftRecord> &drafts) {
            latest = drafts;
            ++emissions;
            loop.quit();
        },
        [&](const Failure &) { loop.quit(); });
    loop.exec();
    if (latest.size() != kDrafts) {
        state.SkipWithError("the watch did not list every draft");
        return;
    }

    InvoiceDraft edited = draftOf(kDrafts / 2);
    int n = 0;
    for (auto _ : state) {
        ++n;
        edited.lines[n % kLines].description = u"تعديل "_s + QString::number(n);
        const int before = emissions;
        runTask(repo.save(kEnv, edited, u"1234.50"_s));
        while (emissions == before)
            loop.exec();
    }
    if (latest.size() != kDrafts || latest.first().draft != edited)
        state.SkipWithError("the last delivered list does not lead with the saved draft");
}
BENCHMARK(BM_Autosave_ToWatchedList)->Unit(benchmark::kMillisecond)->UseRealTime();

// The save alone, without a watch: the floor under the time above (a commit waits for the disk).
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

} // namespace

int main(int argc, char **argv)
{
    RatioReporter reporter("ToWatchedList", "Alone",
                           "Autosave to the delivered list / the save alone (goal: the list under 25 ms)",
                           RatioReporter::Clock::wall);
    return ravlo::bench::runWithQt(argc, argv, &reporter);
}
