// The dashboard following a change of one of its entries over a large store: the six attention
// rules and the four cards' inputs read again from 10,000 local submissions, 2,000 drafts and 500
// receipts, the card whose inputs changed (the recent submissions: the newest one's status flips)
// made again, laid out, and the window painted, in the wide body. Beside it, in the same run, a bare
// scan of the submissions. Goal: a rebuild under 16 ms (one frame).
//
// Then the dashboard over a real file of 10,000 submissions (and 2,000 drafts) on the memory file
// system: the time from making the screen to its recent submissions shown (start_ms), then per
// iteration one followed submission's new state saved (the newest or one in the middle, in turn)
// until the body followed and the window painted, with the longest the database queue was held
// meanwhile (longest_hold_ms; goal: under 50 ms). "Highlights" is the screen as it is; "WholeList"
// feeds it from the whole list of submissions, as it followed them before.
#include "data/local/database/app_database.h"
#include "data/repositories/submission_repository_impl.h"
#include "l10n/formats.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/route_table.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/dashboard/view/dashboard_cards.h"
#include "presentation/features/dashboard/view/dashboard_screen.h"
#include "presentation/theme/app_theme.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>

#include "dashboard_store.h"
#include "widget_bench_main.h"
#include "queue_probe.h"
#include "scale_data.h"
#include "support/run_task.h"
#include "ratio_reporter.h"
#include "shipped_code_tables.h"
#include "smoke_scale.h"

#include <benchmark/benchmark.h>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;

namespace {

using bench::dashboardStore;
using bench::kNow;

// The submissions with the newest one's overall status flipped, made once: the entry hands out a
// list it holds, as the repository's stream does, rather than copying 10,000 submissions each time.
const QList<LocalSubmission> &flippedSubmissions()
{
    static const QList<LocalSubmission> list = [] {
        QList<LocalSubmission> l = dashboardStore().submissions;
        l.first().overallStatus = SubmissionStatus::invalid;
        return l;
    }();
    return list;
}

// The store's lists in place of the repositories' streams; the submissions' entry answers the
// first submission's overall status from `flip`, so that invalidating it is a change.
std::vector<Override> storeEntries(AppServices &s, std::shared_ptr<int> flip)
{
    const bench::DashboardStore &d = dashboardStore();
    PosProfile pos;
    pos.serial = u"POS-1"_s;
    pos.label = u"Counter 1"_s;
    return {
        s.repositories.localSubmissionsProvider.overrideWithBuilder([flip](auto &) {
            return AsyncValue<QList<LocalSubmission>>::data(*flip % 2 ? flippedSubmissions()
                                                                      : dashboardStore().submissions);
        }),
        // As the screen followed the whole list before: the highlights are taken from it on each change.
        s.repositories.submissionHighlightsProvider.overrideWithBuilder([&s](auto &scope) {
            const AsyncValue<QList<LocalSubmission>> all = scope.watch(s.repositories.localSubmissionsProvider);
            return AsyncValue<SubmissionHighlights>::data(
                SubmissionHighlights::of(*all.value, RepositoryEntries::newestHighlighted));
        }),
        s.repositories.draftsProvider.overrideWith(AsyncValue<QList<DraftSummary>>::data(d.drafts)),
        s.receipts.localReceiptsProvider.overrideWith(AsyncValue<QList<LocalReceipt>>::data(d.receipts)),
        s.receipts.receiptDraftsProvider.overrideWith(AsyncValue<QList<SavedReceiptDraft>>::data(d.receiptDrafts)),
        s.receipts.thisPosProvider.overrideWith(std::optional<PosProfile>(pos)),
        s.dashboard.statusCountsProvider.overrideWith(AsyncValue<StatusCounts>::data(d.counts)),
    };
}

// One change of a watched entry: the screen builds its body again on the next turn of the loop,
// lays it out and paints; the body it replaced is freed.
void BM_DashboardRebuild_Widgets(benchmark::State &state)
{
    QTemporaryDir dir;
    auto database = std::make_shared<AppDatabase>(dir.filePath(u"bench.db"_s));
    ManualClock clock(kNow);
    auto flip = std::make_shared<int>(0);
    {
        AppServices services(AppOverrides{.database = database,
                                          .codeTables = std::make_shared<const CodeTables>(bench::shippedCodeTables()),
                                          .clock = &clock,
                                          .entries = [flip](AppServices &s) { return storeEntries(s, flip); }});
        Container &c = services.container();
        QWidget window;
        AppTheme::apply(AppTheme::light(true), &window);
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(1280, 800);
        auto *screen = new DashboardScreen(services, Page{Screen::dashboard, {}, AppRoutes::dashboard, {}, {}}, &window);
        screen->setGeometry(window.rect());
        window.show();
        QCoreApplication::processEvents();
        if (!screen->wideBody() || !screen->attentionStrip() || screen->submissionsCard() == nullptr) {
            state.SkipWithError("the wide body with its attention strip was not shown");
            return;
        }
        for (auto _ : state) {
            const int before = screen->bodyUpdates();
            ++*flip;
            c.invalidate(services.repositories.localSubmissionsProvider);
            QDeadlineTimer rebuilt(5000);
            while (screen->bodyUpdates() == before && !rebuilt.hasExpired())
                QCoreApplication::processEvents();
            if (rebuilt.hasExpired()) {
                state.SkipWithError("the body did not follow the change");
                break;
            }
            window.repaint();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    const std::weak_ptr<AppDatabase> held = database;
    database.reset();
    QDeadlineTimer closing(10000);
    while (!held.expired() && !closing.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Only walking the submissions and their documents.
void BM_DashboardRebuild_Scan(benchmark::State &state)
{
    const bench::DashboardStore &s = dashboardStore();
    for (auto _ : state) {
        int refused = 0;
        for (const LocalSubmission &sub : s.submissions) {
            for (const LocalSubmissionDocument &d : sub.documents)
                refused += d.state == LocalDocumentState::notAccepted ? 1 : 0;
        }
        benchmark::DoNotOptimize(refused);
    }
}

const int kYearSubmissions = bench::smokeSize(10'000, 100);

bench::ScaleFile &yearFile()
{
    static bench::ScaleFile y(bench::ScaleSizes{.drafts = bench::smokeSize(2'000, 100),
                                                .openDrafts = bench::smokeSize(1'000, 50),
                                                .submissions = kYearSubmissions});
    return y;
}

// The highlights as the whole list gives them, followed as the screen followed the list before.
std::vector<Override> wholeListEntries(AppServices &s)
{
    return {s.repositories.submissionHighlightsProvider.overrideWithBuilder([&s](auto &scope) {
        const AsyncValue<QList<LocalSubmission>> all = scope.watch(s.repositories.localSubmissionsProvider);
        AsyncValue<SubmissionHighlights> highlights{std::nullopt, all.error, all.loading};
        if (all.value)
            highlights.value = SubmissionHighlights::of(*all.value, RepositoryEntries::newestHighlighted);
        return highlights;
    })};
}

void dashboardYear(benchmark::State &state, bool wholeList)
{
    bench::ScaleFile &y = yearFile();
    ManualClock clock(y.data.now);
    {
        AppServices services(AppOverrides{
            .database = y.db,
            .codeTables = std::make_shared<const CodeTables>(bench::shippedCodeTables()),
            .clock = &clock,
            .entries = [wholeList](AppServices &s) { return wholeList ? wholeListEntries(s) : std::vector<Override>{}; }});
        QWidget window;
        AppTheme::apply(AppTheme::light(true), &window);
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(1280, 800);
        bench::QueueProbe startProbe(*y.db);
        QElapsedTimer started;
        started.start();
        auto *screen = new DashboardScreen(services, Page{Screen::dashboard, {}, AppRoutes::dashboard, {}, {}}, &window);
        screen->setGeometry(window.rect());
        window.show();
        QDeadlineTimer shown(60'000);
        while (screen->submissionsCard()->rows().size() < 5 && !shown.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        window.repaint();
        const double startMs = double(started.nsecsElapsed()) / 1e6;
        const double startHold = startProbe.stop();
        if (shown.hasExpired()) {
            state.SkipWithError("the recent submissions were not shown");
            return;
        }
        std::printf("%s: recent submissions shown %.1f ms after the screen was made, queue held up to %.1f ms\n",
                    wholeList ? "WholeList" : "Highlights", startMs, startHold);

        SubmissionRepositoryImpl repo(*y.db, nullptr, clock);
        const auto byId = [&](int i) {
            return test::runTask(repo.findLocal(u"sub-"_s + QString::number(i).rightJustified(6, u'0'))).value();
        };
        LocalSubmission followed[2] = {byId(kYearSubmissions - 1), byId(kYearSubmissions / 2)};
        bench::QueueProbe probe(*y.db);
        int n = 0;
        for (auto _ : state) {
            LocalSubmission &s = followed[n % 2];
            ++n;
            s.lastCheckedAt = y.data.now.addSecs(n);
            // Each change shows: the newest row's badge (its first document's state), or an old
            // submission refused and resent, which the refused ones hold. Each flips what is
            // stored, so that a run after another one (which left the same rows) still changes it.
            const bool newest = n % 2 == 1;
            LocalDocumentState &first = s.documents.first().state;
            const LocalDocumentState shown = newest ? LocalDocumentState::valid : LocalDocumentState::notAccepted;
            const LocalDocumentState other = newest ? LocalDocumentState::submitted : LocalDocumentState::valid;
            first = first == shown ? other : shown;
            s.overallStatus = first == shown ? SubmissionStatus::valid : SubmissionStatus::inProgress;
            const int before = screen->bodyUpdates();
            test::runTask(repo.saveLocal(s));
            QDeadlineTimer rebuilt(60'000);
            while (screen->bodyUpdates() == before && !rebuilt.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (rebuilt.hasExpired()) {
                state.SkipWithError("the body did not follow the change");
                break;
            }
            window.repaint();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        state.counters["start_ms"] = startMs;
        state.counters["longest_hold_ms"] = std::max(startHold, probe.stop());
    }
}

void BM_DashboardYear_Highlights(benchmark::State &state) { dashboardYear(state, false); }
void BM_DashboardYear_WholeList(benchmark::State &state) { dashboardYear(state, true); }

} // namespace

BENCHMARK(BM_DashboardRebuild_Widgets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DashboardRebuild_Scan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DashboardYear_Highlights)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DashboardYear_WholeList)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("TZ", "Africa/Cairo");
    dashboardStore();
    flippedSubmissions();
    RatioReporter reporter("Widgets", "Scan", "Dashboard rebuilt / bare scan of the submissions (goal: rebuilt under 16 ms)");
    return ravlo::bench::runWidgets(argc, argv, &reporter);
}
