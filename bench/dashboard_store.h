// The large store both dashboard benchmarks read: 10,000 local submissions of two documents,
// 2,000 drafts, 500 receipts of one device and the authority's counts, around one moment.
#pragma once

#include "presentation/features/dashboard/dashboard_figures.h"

namespace ravlo::bench {

using namespace Qt::Literals::StringLiterals;

// Times in the store count back from this fixed moment, so index 0 is the newest entry of each
// dated list and the data does not depend on the day of the run.
inline const DateTime kNow = DateTime::utc(2024, 3, 10, 12, 0, 0);

struct DashboardStore
{
    QList<LocalSubmission> submissions;
    QList<DraftSummary> drafts;
    QList<LocalReceipt> receipts;
    QList<SavedReceiptDraft> receiptDrafts;
    StatusCounts counts;
};

// Filled on the first call and kept for the process, so callers make that call before their timed
// loop. The data is shared and const: a benchmark that needs a change copies the list first.
inline const DashboardStore &dashboardStore()
{
    static const DashboardStore s = [] {
        DashboardStore s;
        for (int i = 0; i < 10'000; ++i) {
            LocalSubmission sub;
            sub.id = u"s"_s + QString::number(i);
            // Ten minutes apart, newest first: i = 9999 lies 5,999,400 seconds, about 69 days,
            // back. Readers take the front of the list as the recent submissions, so this order
            // must hold.
            sub.submittedAt = kNow.addSecs(-i * 600);
            sub.overallStatus = SubmissionStatus::valid;
            for (int d = 0; d < 2; ++d) {
                LocalSubmissionDocument doc;
                doc.internalId = u"INV-%1-%2"_s.arg(i).arg(d);
                // The second document of submissions 0, 97, 194 and so on is refused: 104 of the
                // 20,000 documents.
                doc.state = (i % 97 == 0 && d == 1) ? LocalDocumentState::notAccepted : LocalDocumentState::valid;
                // Five submissions share a draft: 3, 2003, 4003, 6003 and 8003 all name d3.
                doc.draftId = u"d"_s + QString::number(i % 2000);
                sub.documents.append(doc);
            }
            s.submissions.append(sub);
        }
        for (int i = 0; i < 2000; ++i) {
            DraftSummary d;
            d.id = u"d"_s + QString::number(i);
            d.internalId = u"INV-"_s + QString::number(i);
            d.status = i % 3 == 0 ? DraftStatus::draft : DraftStatus::submitted;
            d.receiverName = u"العميل رقم "_s + QString::number(i);
            d.totalAmount = u"1250.50"_s;
            d.updatedAt = kNow.addSecs(-i * 60);
            s.drafts.append(d);
        }
        for (int i = 0; i < 500; ++i) {
            LocalReceipt r;
            r.uuid = QString::number(i, 16).rightJustified(64, u'0');
            r.posSerial = u"POS-1"_s;
            r.typeCode = i % 10 == 0 ? u"R"_s : u"S"_s;
            r.totalText = u"99.95"_s;
            r.currency = u"EGP"_s;
            r.status = i % 7 == 0 ? LocalReceiptStatus::pending : LocalReceiptStatus::valid;
            // Five minutes apart, the receipts reach back 149,700 seconds, about 41.6 hours, so
            // they cover more than the current day.
            r.dateTimeIssued = kNow.addSecs(-i * 300);
            s.receipts.append(r);
        }
        s.counts.counts = {{DocumentStatus::valid, 900}, {DocumentStatus::invalid, 12}, {DocumentStatus::rejected, 3}};
        s.counts.fetchedAt = kNow;
        return s;
    }();
    return s;
}

} // namespace ravlo::bench
