// The local submissions behind the dashboard and the submissions list, at a year's 10,000
// submissions on the memory file system: a followed submission's new state is saved and the time
// runs until the watch has delivered the new list (goal: under 50 ms, the most the database queue
// may be held), beside reading and decoding every submission once, which is what each change cost
// before the watch kept what it had read. The watch's first list (at start) is printed apart.
#include "data/local/database/app_database.h"
#include "data/repositories/submission_repository_impl.h"
#include "scale_data.h"

#include "qt_bench_main.h"
#include "ratio_reporter.h"
#include "support/run_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using test::runTask;

namespace {

constexpr int kSubmissions = 10'000;

struct Year
{
    QTemporaryDir dir{QDir(bench::memoryFolder().isEmpty() ? QDir::tempPath() : bench::memoryFolder())
                          .filePath(u"ravlo-submissions-bench-XXXXXX"_s)};
    std::shared_ptr<AppDatabase> db;
    bench::ScaleData data;

    Year()
    {
        db = std::make_shared<AppDatabase>(QDir(dir.path()).filePath(u"year.sqlite"_s));
        bench::ScaleSizes sizes;
        sizes.drafts = 20'000;
        sizes.openDrafts = 10'000;
        sizes.submissions = kSubmissions;
        data = bench::fillScaleData(db, sizes);
    }
};

Year &year()
{
    static Year y;
    return y;
}

void OneChange_Watched(benchmark::State &state)
{
    Year &y = year();
    SubmissionRepositoryImpl repo(*y.db, nullptr);
    QList<LocalSubmission> latest;
    int runs = 0;
    QElapsedTimer first;
    first.start();
    auto subscription = repo.watchLocal(y.data.environmentKey).listen([&](const QList<LocalSubmission> &list) {
        latest = list;
        ++runs;
    });
    QEventLoop loop;
    while (runs == 0)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("The watch's first list of %lld submissions: %lld ms\n", static_cast<long long>(latest.size()),
                static_cast<long long>(first.elapsed()));
    if (latest.size() != kSubmissions) {
        state.SkipWithError("the watch did not list every submission");
        return;
    }
    LocalSubmission followed = latest[latest.size() / 2];
    int n = 0;
    for (auto _ : state) {
        followed.lastCheckedAt = y.data.now.addSecs(++n);
        followed.overallStatus = n % 2 ? SubmissionStatus::valid : SubmissionStatus::inProgress;
        const int before = runs;
        runTask(repo.saveLocal(followed));
        while (runs == before)
            loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (!latest.contains(followed))
        state.SkipWithError("the delivered list does not hold the saved submission");
}
BENCHMARK(OneChange_Watched)->Unit(benchmark::kMillisecond)->UseRealTime();

void OneChange_ReadAll(benchmark::State &state)
{
    Year &y = year();
    for (auto _ : state) {
        const QList<LocalSubmission> all =
            runTask(y.db->select(u"SELECT id, submission_id, env, submitted_at, overall_status, documents_json, "
                                 "last_checked_at, tracking_error FROM submissions WHERE env = ? "
                                 "ORDER BY submitted_at DESC"_s,
                                 {y.data.environmentKey}, &SubmissionRepositoryImpl::fromRow));
        if (all.size() != kSubmissions)
            state.SkipWithError("not every submission was read");
    }
}
BENCHMARK(OneChange_ReadAll)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    RatioReporter reporter("Watched", "ReadAll",
                           "A change to the delivered list / reading every submission (goal: under 50 ms)",
                           RatioReporter::Clock::wall);
    return ravlo::bench::runWithQt(argc, argv, &reporter);
}
