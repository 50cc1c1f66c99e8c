// The drafts list over 5,000 stored drafts of 20 lines:
//  - an autosave of one draft: from the drafts list delivered by its watch to the problem counts
//    delivered again (goal: under 16 ms), with the time from the save itself printed beside it;
//  - a settings change that makes every count again, beside the calculation and validation of the
//    same drafts called directly in the same run (goal: within 1.2x);
//  - one frame of the list scrolled by a few rows (goal: under 16 ms).
#include "data/local/database/app_database.h"
#include "domain/services/invoice_calculator.h"
#include "domain/services/invoice_validator.h"
#include "l10n/formats.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/invoices/view/draft_list.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include "bench_drafts.h"
#include "loop_gaps.h"
#include "widget_bench_main.h"
#include "ratio_reporter.h"
#include "shipped_code_tables.h"
#include "smoke_scale.h"
#include "support/run_task.h"

#include <benchmark/benchmark.h>

#include <ctime>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;

namespace {

using bench::waitFor;

// The counts are made in chunks of 256 drafts: a smoke pass keeps more than one.
const int kDrafts = bench::smokeSize(5'000, 300);
const int kManyDrafts = bench::smokeSize(20'000, 400, 50);
const int kLines = bench::smokeSize(20, 5);
// Without a connection the drafts belong to this environment.
const QString kEnv = u"none"_s;

using ravlo::test::runTask;

const DateTime kStart = DateTime::utc(2024, 3, 10, 9, 0, 0);

// A ready draft: issued within the hour before the clock's time.
InvoiceDraft draftOf(int n)
{
    InvoiceDraft d = bench::benchDraft(n, kLines, u"0.9"_s);
    d.dateTimeIssued = kStart.addSecs(-(n % 3000));
    for (LineDraft &l : d.lines) {
        l.itemType = ItemType::egs;
        l.unitType = u"EA"_s;
    }
    return d;
}

// A container over a data folder holding the drafts, on a clock that the benchmark moves, with
// the drafts list's two entries watched as the list watches them.
struct StoredDrafts
{
    explicit StoredDrafts(int count = kDrafts) : count(count)
    {
        const QString file = dir.filePath(u"bench.db"_s);
        database = std::make_shared<AppDatabase>(file);
        runTask(database->transaction([count](SqlSession &s) {
            for (int n = 0; n < count; ++n) {
                const InvoiceDraft d = draftOf(n);
                const QString at = dateTimeToSql(kStart.addSecs(-count + n));
                s.execute(u"INSERT INTO drafts (id, env, document_type, internal_id, receiver_name, total_amount, "
                          "status, payload, created_at, updated_at) VALUES (?, ?, 'i', ?, ?, '1234.50', 'draft', ?, ?, ?)"_s,
                          {d.id, kEnv, d.internalId, d.receiver.name, QString::fromStdString(d.toJson().dump()), at, at});
            }
            return 0;
        }));
        services = std::make_unique<AppServices>(
            AppOverrides{.database = database,
                         .codeTables = std::make_shared<const CodeTables>(bench::shippedCodeTables()),
                         .clock = &clock,
                         .knownPkcs11Libraries = QList<KnownPkcs11Library>()});
        Container &c = services->container();
        since.start();
        drafts = c.listen<AsyncValue<QList<DraftSummary>>>(services->repositories.draftsProvider,
                                                           [this](const AsyncValue<QList<DraftSummary>> &v) {
                                                               if (!v.isLoading() && v.value) {
                                                                   ++listed;
                                                                   listedAt = since.nsecsElapsed();
                                                               }
                                                           });
        problems = c.listen<AsyncValue<DraftProblems>>(services->invoices.draftProblemsProvider,
                                                       [this](const AsyncValue<DraftProblems> &v) {
                                                           if (!v.isLoading() && v.value) {
                                                               ++counted;
                                                               countedAt = since.nsecsElapsed();
                                                               lastCounts = *v.value;
                                                           }
                                                       });
        settings = c.listen<AsyncValue<AppSettings>>(services->settings.appSettingsProvider,
                                                     [this](const AsyncValue<AppSettings> &v) {
                                                         if (!v.isLoading() && v.value)
                                                             settingsAt = since.nsecsElapsed();
                                                     });
        ok = waitFor([this] {
            return lastCounts.size() == this->count
                   && !services->container().read(services->settings.appSettingsProvider).isLoading();
        });
    }

    ~StoredDrafts()
    {
        drafts = {};
        problems = {};
        settings = {};
        services.reset();
        const std::weak_ptr<AppDatabase> held = database;
        database.reset();
        waitFor([&held] { return held.expired(); }, 10'000);
    }

    StoredDrafts(const StoredDrafts &) = delete;
    StoredDrafts &operator=(const StoredDrafts &) = delete;

    Container &c() { return services->container(); }

    int count;
    QTemporaryDir dir;
    ManualClock clock{kStart};
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<AppServices> services;
    Subscription drafts, problems, settings;
    QElapsedTimer since;
    int listed = 0, counted = 0;
    qint64 listedAt = 0, countedAt = 0, settingsAt = 0;
    DraftProblems lastCounts;
    bool ok = false;
};

void BM_AutosaveProblems(benchmark::State &state)
{
    StoredDrafts s;
    if (!s.ok) {
        state.SkipWithError("the counts did not cover every draft");
        return;
    }
    auto repository = s.c().read(s.services->repositories.draftRepositoryProvider);
    InvoiceDraft edited = draftOf(kDrafts / 2);
    double fromSave = 0;
    int n = 0;
    for (auto _ : state) {
        ++n;
        // Each save is a later change, as autosaves are.
        s.clock.advance(std::chrono::milliseconds(1));
        // Every other save leaves the line without a description: the count changes each time.
        edited.lines[0].description = n % 2 ? QString() : u"صنف "_s + QString::number(n);
        const int listedBefore = s.listed;
        const int countedBefore = s.counted;
        const qint64 saved = s.since.nsecsElapsed();
        runTask(repository->save(kEnv, edited, u"1234.50"_s));
        if (!waitFor([&] { return s.listed > listedBefore && s.counted > countedBefore && s.countedAt >= s.listedAt; })) {
            state.SkipWithError("the counts were not delivered again");
            return;
        }
        state.SetIterationTime(double(s.countedAt - s.listedAt) / 1e9);
        fromSave += double(s.countedAt - saved) / 1e6;
        if (s.lastCounts.value(edited.id, -1) != (n % 2 ? 1 : 0)) {
            state.SkipWithError("the saved draft was not counted again");
            return;
        }
    }
    state.counters["from_save_ms"] = benchmark::Counter(fromSave / double(std::max(n, 1)));
}
BENCHMARK(BM_AutosaveProblems)->Unit(benchmark::kMillisecond)->UseManualTime();

// A changed receiver id threshold drops every count: from the settings delivered to the counts of
// all the drafts delivered again.
void BM_RevalidateAll_Provider(benchmark::State &state)
{
    StoredDrafts s;
    if (!s.ok) {
        state.SkipWithError("the counts did not cover every draft");
        return;
    }
    auto holder = s.c().read(s.services->settings.appSettingsProvider.holder());
    AppSettings settings = s.c().read(s.services->settings.appSettingsProvider).value.value_or(AppSettings());
    int n = 0;
    // The drafts are decoded and checked on several threads: the processor time of all of them
    // is printed beside the wall time.
    const std::clock_t cpuBefore = std::clock();
    for (auto _ : state) {
        ++n;
        settings.receiverIdThreshold = Decimal(50'000 + n);
        const int countedBefore = s.counted;
        runTask(holder->save(settings));
        if (!waitFor([&] { return s.counted > countedBefore && s.countedAt >= s.settingsAt; })) {
            state.SkipWithError("the counts were not delivered again");
            return;
        }
        state.SetIterationTime(double(s.countedAt - s.settingsAt) / 1e9);
    }
    state.counters["all_threads_cpu_ms"] =
        benchmark::Counter(double(std::clock() - cpuBefore) * 1000.0 / CLOCKS_PER_SEC / double(std::max(n, 1)));
    if (s.lastCounts.size() != kDrafts)
        state.SkipWithError("not every draft was counted");
}
BENCHMARK(BM_RevalidateAll_Provider)->Unit(benchmark::kMillisecond)->UseManualTime();

// The same drafts, calculated and validated directly.
void BM_RevalidateAll_Direct(benchmark::State &state)
{
    const CodeTables &tables = bench::shippedCodeTables();
    const InvoiceCalculator calculator(tables);
    QList<InvoiceDraft> drafts;
    drafts.reserve(kDrafts);
    for (int n = 0; n < kDrafts; ++n)
        drafts.append(draftOf(n));
    ValidationContext context{.codeTables = tables, .now = kStart.toLocal()};
    context.receiverIdThreshold = Decimal(50'000);
    context.signerAvailable = false;
    int errors = 0;
    for (auto _ : state) {
        errors = 0;
        for (const InvoiceDraft &d : drafts) {
            for (const ValidationIssue &issue : InvoiceValidator::validate(d, calculator.calculate(d), context))
                errors += issue.severity == IssueSeverity::error;
        }
        benchmark::DoNotOptimize(errors);
    }
}
BENCHMARK(BM_RevalidateAll_Direct)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame of the list scrolled by three rows or by a page, painted at once; wide rows, over 5,000
// and 20,000 drafts, in English and in Arabic (goal: under 3 ms at 20,000). A page shows rows not
// painted before on each step.
void BM_ScrolledFrame(benchmark::State &state)
{
    const int count = int(state.range(0));
    Formats::useLocale(QLocale(state.range(1) ? u"ar"_s : u"en"_s));
    StoredDrafts s(count);
    if (!s.ok) {
        state.SkipWithError("the counts did not cover every draft");
        return;
    }
    QWidget window;
    window.resize(1100, 800);
    auto *list = new DraftList(*s.services, &window);
    list->resize(1100, 800);
    window.show();
    QListView *view = list->listView();
    if (!waitFor([&] { return list->model()->rowCount() == count; })) {
        state.SkipWithError("the list did not show every draft");
        return;
    }
    QCoreApplication::processEvents();
    QScrollBar *bar = view->verticalScrollBar();
    const int step = state.range(2) ? view->viewport()->height() : 3 * 64;
    for (auto _ : state) {
        bar->setValue(bar->value() + step >= bar->maximum() ? 0 : bar->value() + step);
        view->viewport()->repaint();
    }
    state.counters["rows"] = benchmark::Counter(list->model()->rowCount());
    Formats::useLocale(QLocale(u"ar"_s)); // the language before any is chosen
}
BENCHMARK(BM_ScrolledFrame)
    ->ArgsProduct({{kDrafts, kManyDrafts}, {0, 1}, {0}})
    ->Args({kManyDrafts, 0, 1})
    ->Args({kManyDrafts, 1, 1})
    ->ArgNames({"drafts", "arabic", "page"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    RatioReporter reporter("Provider", "Direct",
                           "Every count made again through the entry / calculated and validated directly (goal: 1.2x)",
                           RatioReporter::Clock::wall);
    return ravlo::bench::runWidgets(argc, argv, &reporter);
}
