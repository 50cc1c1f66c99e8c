// The invoices screen over a year of data (20,000 drafts of which 10,000 open, 10,000 submissions),
// the longest gap between two turns of the UI thread's event loop:
//  - Open: from a program started on the file to the screen shown with every open draft counted;
//  - MinuteTurn: with the screen open and counted, from the minute turning to the counts
//    delivered again.
// Goal: no gap over 50 ms on two cores (taskset -c 0,1), the file on the memory file system
// (TMPDIR=/dev/shm). The time until the counts are delivered is printed beside the gap.
#include "data/local/database/app_database.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/location.h"
#include "presentation/app/router/route_table.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/invoices/view/invoices_screen.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "loop_gaps.h"
#include "widget_bench_main.h"
#include "scale_data.h"
#include "shipped_code_tables.h"
#include "smoke_scale.h"
#include "support/run_task.h"

#include <benchmark/benchmark.h>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;

namespace {

using bench::waitFor;

// The file of a year of invoices, made once per run.
struct YearFile
{
    YearFile()
    {
        bench::ScaleSizes sizes = bench::ScaleSizes::yearOrSmoke();
        sizes.cachedDocuments = 0;
        sizes.receipts = 0;
        sizes.products = 0;
        file = QDir(dir.path()).filePath(u"year.db"_s);
        auto db = std::make_shared<AppDatabase>(file);
        data = bench::fillScaleData(db, sizes);
        const std::weak_ptr<AppDatabase> held = db;
        db.reset();
        waitFor([&held] { return held.expired(); }, 10'000);
    }

    static const YearFile &get()
    {
        static const YearFile f;
        return f;
    }

    QTemporaryDir dir;
    QString file;
    bench::ScaleData data;
};

// The program started on the file, its clock at the data's end; the invoices screen is opened
// by open().
struct Program
{
    explicit Program(const YearFile &year) : clock(year.data.now), open(year.data.openDraftIds.size())
    {
        database = std::make_shared<AppDatabase>(year.file);
        services = std::make_unique<AppServices>(
            AppOverrides{.database = database,
                         .codeTables = std::make_shared<const CodeTables>(bench::shippedCodeTables()),
                         .clock = &clock,
                         .knownPkcs11Libraries = QList<KnownPkcs11Library>()});
        // The settings are loaded as at the program's start.
        waitFor([this] { return !services->container().read(services->settings.appSettingsProvider).isLoading(); });
    }

    // Every open draft counted.
    bool complete() const { return counted > 0 && lastSize == open; }

    ~Program()
    {
        screen.reset();
        problems = {};
        services.reset();
        const std::weak_ptr<AppDatabase> held = database;
        database.reset();
        waitFor([&held] { return held.expired(); }, 10'000);
    }

    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // The counts are watched from here on, as the screen watches them.
    void openScreen()
    {
        Container &c = services->container();
        problems = c.listen<AsyncValue<DraftProblems>>(services->invoices.draftProblemsProvider,
                                                       [this](const AsyncValue<DraftProblems> &v) {
                                                           if (!v.isLoading() && v.value) {
                                                               ++counted;
                                                               lastSize = v.value->size();
                                                           }
                                                       });
        const std::optional<RouteMatch> route = matchRoute(Location::parse(AppRoutes::invoices));
        screen = std::make_unique<InvoicesScreen>(*services, route->stack.last());
        screen->resize(1280, 860);
        screen->show();
    }

    ManualClock clock;
    qsizetype open = 0;
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<InvoicesScreen> screen;
    Subscription problems;
    int counted = 0;
    qsizetype lastSize = 0;
};

void report(benchmark::State &state, const std::vector<double> &gaps, const std::vector<double> &delivered)
{
    state.counters["longest_gap_ms"] = benchmark::Counter(*std::max_element(gaps.begin(), gaps.end()));
    double sum = 0;
    for (double d : delivered)
        sum += d;
    state.counters["counted_ms"] = benchmark::Counter(sum / double(delivered.size()));
}

// A program whose counts are not made yet: the screen is opened at its start, while the drafts are
// listed and counted.
void BM_Open(benchmark::State &state)
{
    const YearFile &year = YearFile::get();
    std::vector<double> gaps, delivered;
    for (auto _ : state) {
        state.PauseTiming();
        // A new program: nothing counted yet; the screen is what reads the drafts first.
        auto program = std::make_unique<Program>(year);
        state.ResumeTiming();
        bench::LoopGaps loop(1);
        QElapsedTimer since;
        since.start();
        loop.start();
        program->openScreen();
        const bool done = waitFor([&] { return program->complete(); });
        gaps.push_back(loop.stopMs());
        delivered.push_back(double(since.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        program.reset();
        state.ResumeTiming();
        if (!done) {
            state.SkipWithError("the open drafts were not all counted");
            return;
        }
    }
    report(state, gaps, delivered);
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The minute turning with the screen open: the counts that depend on the time are made again.
void BM_MinuteTurn(benchmark::State &state)
{
    const YearFile &year = YearFile::get();
    Program program(year);
    program.openScreen();
    if (!waitFor([&] { return program.complete(); })) {
        state.SkipWithError("the open drafts were not all counted");
        return;
    }
    waitFor([] { return false; }, 200);
    std::vector<double> gaps, delivered;
    for (auto _ : state) {
        const int before = program.counted;
        bench::LoopGaps loop(1);
        QElapsedTimer since;
        since.start();
        loop.start();
        program.clock.advance(std::chrono::minutes(1));
        program.services->container().invalidate(program.services->invoices.draftProblemsProvider);
        // Counts that came out as before are not delivered again: the entry settling on them ends it.
        Container &c = program.services->container();
        const bool done = waitFor([&] {
            if (program.counted > before)
                return program.lastSize == program.open;
            const AsyncValue<DraftProblems> now = c.read(program.services->invoices.draftProblemsProvider);
            return !now.isLoading() && now.value && now.value->size() == program.open;
        });
        gaps.push_back(loop.stopMs());
        delivered.push_back(double(since.nsecsElapsed()) / 1e6);
        if (!done) {
            state.SkipWithError("the counts were not made again");
            return;
        }
    }
    report(state, gaps, delivered);
}
BENCHMARK(BM_MinuteTurn)->Unit(benchmark::kMillisecond)->Iterations(bench::smokeCount(3))->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return ravlo::bench::runWidgets(argc, argv);
}
