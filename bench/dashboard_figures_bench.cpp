// The dashboard's figures over a large store: the six attention rules and what the four cards
// compute (sent documents, receipts of today and the next deadline, the drafts selection, the five
// recent submissions' rows) from 10,000 local submissions, 2,000 drafts and 500 receipts, beside a
// bare scan of the submissions in the same run. Goal: the figures under 16 ms (one frame). The
// widgets of the cards are not part of this measure.
#include "l10n/app_localizations.h"
#include "l10n/formats.h"
#include "presentation/features/dashboard/dashboard_figures.h"
#include "ratio_reporter.h"

#include <QLocale>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

struct Store
{
    QList<LocalSubmission> submissions;
    QList<DraftSummary> drafts;
    QList<LocalReceipt> receipts;
    QList<SavedReceiptDraft> receiptDrafts;
    StatusCounts counts;
    DateTime now = DateTime::utc(2024, 3, 10, 12, 0, 0).toLocal();
};

const Store &store()
{
    static const Store s = [] {
        Store s;
        for (int i = 0; i < 10'000; ++i) {
            LocalSubmission sub;
            sub.id = u"s"_s + QString::number(i);
            sub.submittedAt = s.now.addSecs(-i * 600);
            for (int d = 0; d < 2; ++d) {
                LocalSubmissionDocument doc;
                doc.internalId = u"INV-%1-%2"_s.arg(i).arg(d);
                doc.state = (i % 97 == 0 && d == 1) ? LocalDocumentState::notAccepted : LocalDocumentState::valid;
                doc.draftId = u"d"_s + QString::number(i % 2000);
                sub.documents.append(doc);
            }
            s.submissions.append(sub);
        }
        for (int i = 0; i < 2000; ++i) {
            DraftSummary d;
            d.id = u"d"_s + QString::number(i);
            d.status = i % 3 == 0 ? DraftStatus::draft : DraftStatus::submitted;
            d.receiverName = u"Receiver "_s + QString::number(i);
            d.totalAmount = u"1250.50"_s;
            s.drafts.append(d);
        }
        for (int i = 0; i < 500; ++i) {
            LocalReceipt r;
            r.uuid = u"r"_s + QString::number(i);
            r.posSerial = u"POS-1"_s;
            r.typeCode = i % 10 == 0 ? u"R"_s : u"S"_s;
            r.totalText = u"99.95"_s;
            r.currency = u"EGP"_s;
            r.status = i % 7 == 0 ? LocalReceiptStatus::pending : LocalReceiptStatus::valid;
            r.dateTimeIssued = s.now.addSecs(-i * 300).toUtc();
            s.receipts.append(r);
        }
        s.counts.counts = {{DocumentStatus::valid, 900}, {DocumentStatus::invalid, 12}, {DocumentStatus::rejected, 3}};
        return s;
    }();
    return s;
}

void BM_Dashboard_Figures(benchmark::State &state)
{
    const Store &s = store();
    const AppLocalizations &l10n = AppLocalizationsAr::instance();
    PosProfile pos;
    pos.serial = u"POS-1"_s;
    for (auto _ : state) {
        const ReceiptBacklog backlog = ReceiptBacklog::of(s.receipts, pos.serial, s.now);
        AttentionInputs inputs{s.counts, s.submissions, backlog, IssuerProfile{}, s.now};
        benchmark::DoNotOptimize(attentionItems(inputs, l10n, {}));
        benchmark::DoNotOptimize(SentDocumentsFigures::of(s.counts));
        benchmark::DoNotOptimize(ReceiptsTodayFigures::of(s.receipts, pos, backlog, s.now));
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
    const Store &s = store();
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
    store();
    RatioReporter reporter("Figures", "Scan", "Dashboard figures / bare scan of the submissions (goal: figures under 16 ms)");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
