/*
 * Decides which stored receipts a list shows and what the queue banner above it says. The
 * functions keep no state and get everything as arguments, the current time included. A search
 * applies the chip first and then the text, while the banner counts receipts in one pass and
 * builds its sentences and tone from those counts and the queue's last report.
 */
#include "presentation/features/receipt_list/receipt_list_rules.h"

#include "core/utils/arabic_text.h"
#include "l10n/failure_sentences.h"
#include "l10n/tx.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr Tx tNoCredentials{u"No ETA credentials for POS ", u"لا توجد بيانات دخول لنقطة البيع "};

} // namespace

std::optional<ReceiptFilter> receiptFilterNamed(const QString &name)
{
    // The order must match ReceiptFilter, because the position found is cast to the enum:
    // "rejected" is at index 2 and becomes ReceiptFilter::rejected. The comparison is
    // case-sensitive.
    static const QStringList names{u"all"_s, u"unsent"_s, u"rejected"_s, u"valid"_s};
    const qsizetype index = names.indexOf(name);
    return index < 0 ? std::nullopt : std::optional(ReceiptFilter(index));
}

bool passesFilter(const LocalReceipt &r, ReceiptFilter filter)
{
    switch (filter) {
    case ReceiptFilter::all: return true;
    case ReceiptFilter::unsent:
        return r.status == LocalReceiptStatus::pending || r.status == LocalReceiptStatus::submitting ||
               r.status == LocalReceiptStatus::unknown;
    case ReceiptFilter::rejected: return r.status == LocalReceiptStatus::invalid && !r.correctedBy;
    case ReceiptFilter::valid: return r.status == LocalReceiptStatus::valid;
    }
    // Reached only by a value outside the enum, which then filters nothing out.
    return true;
}

bool matchesSearch(const LocalReceipt &r, ReceiptFilter filter, const QString &search)
{
    if (!passesFilter(r, filter))
        return false;
    const QString query = normalizeArabic(search.trimmed());
    // Tested after the chip, so a blank search still hides what the chip excludes.
    if (query.isEmpty())
        return true;
    return r.receiptNumber.toLower().contains(query) || normalizeArabic(r.buyerName).contains(query) || r.uuid.startsWith(query);
}

QueueBannerText queueBannerText(const QList<LocalReceipt> &receipts, const ReceiptQueueState &queue,
                                const std::optional<QString> &thisSerial, const DateTime &now, const AppLocalizations &l10n)
{
    QueueBannerText banner;
    qsizetype overdue = 0, dueSoon = 0;
    for (const LocalReceipt &r : receipts) {
        if (!r.handledHere(thisSerial))
            continue;
        // The same three statuses as the unsent chip; a new unsent status has to be added in both
        // places.
        if (r.status != LocalReceiptStatus::pending && r.status != LocalReceiptStatus::unknown &&
            r.status != LocalReceiptStatus::submitting)
            continue;
        ++banner.waiting;
        overdue += r.overdueAt(now) ? 1 : 0;
        dueSoon += r.dueSoonAt(now) ? 1 : 0;
    }
    banner.running = queue.running;
    // With nothing waiting the banner still appears while the queue runs.
    if (banner.waiting == 0 && !queue.running)
        return banner;
    banner.shown = true;
    QStringList sentences{l10n.receiptsWaiting(banner.waiting)};
    // Overdue receipts silence the due-soon sentence: with 5 waiting, 1 overdue and 2 due soon,
    // the text gives the 5 and the 1.
    if (overdue > 0)
        sentences << l10n.receiptsOverdue(overdue);
    else if (dueSoon > 0)
        sentences << l10n.receiptsDueSoon(dueSoon);
    const bool failed = queue.lastReport && queue.lastReport->failure;
    if (queue.lastReport && !queue.lastReport->missingCredentials.isEmpty())
        sentences << tNoCredentials.text(l10n) + queue.lastReport->missingCredentials.join(QStringLiteral(", ")) + QStringLiteral(".");
    if (failed)
        sentences << describeFailure(l10n, queue.lastReport->failure);
    banner.text = sentences.join(QLatin1Char(' '));
    // Overdue outranks a failed run. Missing credentials or receipts due soon add a sentence but
    // leave the tone at info.
    banner.tone = overdue > 0 ? QueueBannerText::Tone::error : failed ? QueueBannerText::Tone::warning : QueueBannerText::Tone::info;
    return banner;
}

} // namespace ravlo
