// The dashboard's figures over a large store: the six attention rules and what the four cards
// compute (sent documents, receipts of today and the next deadline, the drafts selection, the five
// recent submissions' rows) from 10,000 local submissions, 2,000 drafts and 500 receipts, beside a
// bare scan of the submissions in the same run. Goal: the figures under 16 ms (one frame). The
// widgets of the cards are not part of this measure.
#include "l10n/app_localizations.h"
#include "l10n/formats.h"
#include "presentation/features/dashboard/dashboard_figures.h"
#include "dashboard_store.h"
#include "ratio_reporter.h"

#include <QLocale>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

using bench::dashboardStore;
// The figures take the moment as a local time, as the screen does.
const DateTime kNow = bench::kNow.toLocal();

void BM_Dashboard_Figures(benchmark::State &state)
{
    const bench::DashboardStore &s = dashboardStore();
    const AppLocalizations &l10n = AppLocalizationsAr::instance();
    PosProfile pos;
    pos.serial = u"POS-1"_s;
    for (auto _ : state) {
        const ReceiptBacklog backlog = ReceiptBacklog::of(s.receipts, pos.serial, kNow);
        AttentionInputs inputs{s.counts, s.submissions, backlog, IssuerProfile{}, kNow};
        benchmark::DoNotOptimize(attentionItems(inputs, l10n, {}));
        benchmark::DoNotOptimize(SentDocumentsFigures::of(s.counts));
        benchmark::DoNotOptimize(ReceiptsTodayFigures::of(s.receipts, pos, backlog, kNow));
        benchmark::DoNotOptimize(DraftsSelection::of(s.drafts, s.receiptDrafts));
        // The five recent rows look their drafts up.
        for (const LocalSubmission &sub : s.submissions.mid(0, 5)) {
            for (const DraftSummary &d : s.drafts) {
                if (d.id == sub.documents.first().draftId) {
                    benchmark::DoNotOptimize(d.receiverName);
                    break;
                }
            }
        }
    }
}
BENCHMARK(BM_Dashboard_Figures)->Unit(benchmark::kMillisecond);

// Only walking the submissions and their documents.
void BM_Dashboard_Scan(benchmark::State &state)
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
BENCHMARK(BM_Dashboard_Scan)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    qputenv("TZ", "Africa/Cairo");
    Formats::useLocale(QLocale(QLocale::Arabic, QLocale::Egypt));
    dashboardStore();
    RatioReporter reporter("Figures", "Scan", "Dashboard figures / bare scan of the submissions (goal: figures under 16 ms)");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
