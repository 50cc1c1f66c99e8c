// The local submissions behind the dashboard, at a year's 10,000 submissions on the memory file
// system. Start-up: the watch's first value and the tracker's read of the submissions it follows;
// one change: a followed submission's new state (the newest or one in the middle, in turn) is saved
// and the time runs until the watch has delivered. Each beside the whole list the dashboard followed
// before (every submission decoded at start, all of them handed over on each change). A statement
// issued again and again meanwhile reports the longest the database queue was held
// (longest_hold_ms; goal: under 50 ms).
#include "data/local/database/app_database.h"
#include "data/repositories/submission_repository_impl.h"
#include "scale_data.h"

#include "qt_bench_main.h"
#include "queue_probe.h"
#include "ratio_reporter.h"
#include "smoke_scale.h"
#include "support/run_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using test::runTask;
using bench::QueueProbe;
using bench::waitFor;

namespace {

const int kSubmissions = bench::ScaleSizes::yearOrSmoke().submissions;
constexpr int kNewest = 5;

bench::ScaleFile &year()
{
    const bench::ScaleSizes sizes = bench::ScaleSizes::yearOrSmoke();
    static bench::ScaleFile y(
        bench::ScaleSizes{.drafts = sizes.drafts, .openDrafts = sizes.openDrafts, .submissions = kSubmissions});
    return y;
}

// What the tracker read at start before: every candidate decoded, the window applied after.
QList<LocalSubmission> pendingByReadingAll(AppDatabase &db, const QString &env, const DateTime &now)
{
    const std::int64_t lowerBound = now.addSecs(-SubmissionRepositoryImpl::trackingWindowSecs).microsSinceEpoch();
    const QList<LocalSubmission> all = runTask(db.select(
        u"SELECT id, submission_id, env, submitted_at, overall_status, documents_json, last_checked_at, "
        "tracking_error FROM submissions WHERE env = ? AND submission_id IS NOT NULL AND from_cloud = 0"_s,
        {env}, &SubmissionRepositoryImpl::fromRow));
    QList<LocalSubmission> pending;
    for (const LocalSubmission &s : all) {
        if (s.submittedAt.microsSinceEpoch() > lowerBound && s.isTracking())
            pending.append(s);
    }
    return pending;
}

template<typename V>
WatchStream<V> watchOf(SubmissionRepositoryImpl &repo, const QString &env);
template<>
WatchStream<SubmissionHighlights> watchOf(SubmissionRepositoryImpl &repo, const QString &env)
{
    return repo.watchHighlights(env, kNewest);
}
template<>
WatchStream<QList<LocalSubmission>> watchOf(SubmissionRepositoryImpl &repo, const QString &env)
{
    return repo.watchLocal(env);
}

qsizetype shownOf(const SubmissionHighlights &h) { return h.newest.size(); }
qsizetype shownOf(const QList<LocalSubmission> &l) { return std::min<qsizetype>(l.size(), kNewest); }

// Start-up: the dashboard's watch delivers its first value and the tracker reads what it follows.
template<typename V>
void startUp(benchmark::State &state, bool highlights)
{
    bench::ScaleFile &y = year();
    ManualClock clock(y.data.now);
    QueueProbe probe(*y.db);
    for (auto _ : state) {
        SubmissionRepositoryImpl repo(*y.db, nullptr, clock);
        std::optional<V> first;
        auto subscription = watchOf<V>(repo, y.data.environmentKey).listen([&](const V &v) { first = v; });
        const QList<LocalSubmission> pending = highlights
            ? runTask(repo.pendingLocal(y.data.environmentKey))
            : pendingByReadingAll(*y.db, y.data.environmentKey, y.data.now);
        waitFor([&] { return first.has_value(); });
        if (shownOf(*first) != kNewest || !pending.isEmpty())
            state.SkipWithError("the start did not read what it shows");
    }
    state.counters["longest_hold_ms"] = probe.stop();
}
void BM_StartUp_Highlights(benchmark::State &state) { startUp<SubmissionHighlights>(state, true); }
void BM_StartUp_WholeList(benchmark::State &state) { startUp<QList<LocalSubmission>>(state, false); }
BENCHMARK(BM_StartUp_Highlights)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::smokeCount(3));
BENCHMARK(BM_StartUp_WholeList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::smokeCount(3));

// One change: the newest submission's or a middle one's state, in turn, saved through the
// repository on the watch's connection.
template<typename V>
void oneChange(benchmark::State &state)
{
    bench::ScaleFile &y = year();
    SubmissionRepositoryImpl repo(*y.db, nullptr);
    std::optional<V> latest;
    int runs = 0;
    auto subscription = watchOf<V>(repo, y.data.environmentKey).listen([&](const V &v) {
        latest = v;
        ++runs;
    });
    waitFor([&] { return runs > 0; });
    const auto byId = [&](const QString &id) {
        return runTask(repo.findLocal(id)).value();
    };
    LocalSubmission followed[2] = {byId(u"sub-"_s + QString::number(kSubmissions - 1).rightJustified(6, u'0')),
                                   byId(u"sub-"_s + QString::number(kSubmissions / 2).rightJustified(6, u'0'))};
    QueueProbe probe(*y.db);
    int n = 0;
    for (auto _ : state) {
        LocalSubmission &s = followed[n % 2];
        ++n;
        s.lastCheckedAt = y.data.now.addSecs(n);
        s.overallStatus = n % 4 < 2 ? SubmissionStatus::valid : SubmissionStatus::inProgress;
        const int before = runs;
        runTask(repo.saveLocal(s));
        waitFor([&] { return runs > before; });
    }
    state.counters["longest_hold_ms"] = probe.stop();
    if (!latest || shownOf(*latest) != kNewest)
        state.SkipWithError("the watch lost what it shows");
}
void BM_OneChange_Highlights(benchmark::State &state) { oneChange<SubmissionHighlights>(state); }
void BM_OneChange_WholeList(benchmark::State &state) { oneChange<QList<LocalSubmission>>(state); }
BENCHMARK(BM_OneChange_Highlights)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneChange_WholeList)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    RatioReporter reporter("Highlights", "WholeList",
                           "What the dashboard reads / the whole list it followed before (goal: holds under 50 ms)",
                           RatioReporter::Clock::wall);
    return ravlo::bench::runWithQt(argc, argv, &reporter);
}
