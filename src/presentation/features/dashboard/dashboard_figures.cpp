/*
 * Turns loaded counts, receipts, drafts and submissions into the values the dashboard displays.
 * The functions keep no state besides a constant palette, and those that depend on the current
 * time take it as an argument, so the same input gives the same result. The palette also decides
 * which statuses enter the document total. Attention items carry their own copies of the callbacks
 * and can outlive the inputs they were made from.
 */
#include "presentation/features/dashboard/dashboard_figures.h"

#include "l10n/app_localizations.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/router/app_routes.h"

#include <algorithm>
#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

// Built on first use and kept for the life of the program, so the reference stays valid.
// SentDocumentsFigures::of sums over these entries: adding a status here also raises the total and
// lowers the valid share.
const std::array<StatusPaletteEntry, 5> &statusPalette()
{
    static const std::array<StatusPaletteEntry, 5> palette = {{
        {DocumentStatus::valid, QColor(0x2B, 0xD4, 0xA4)},
        {DocumentStatus::submitted, QColor(0x7A, 0x92, 0xF0)},
        {DocumentStatus::invalid, QColor(0xE5, 0x53, 0x4B)},
        {DocumentStatus::rejected, QColor(0xF2, 0xA5, 0x16)},
        {DocumentStatus::cancelled, QColor(0xA7, 0xB0, 0xCF)},
    }};
    return palette;
}

// With 2 valid and 1 submitted the total is 3, and 200 / 3 rounds to "66.7%". With 1 valid of 16,
// 6.25 lies halfway and goes to the even digit: "6.2%".
SentDocumentsFigures SentDocumentsFigures::of(const StatusCounts &counts)
{
    SentDocumentsFigures figures;
    for (const StatusPaletteEntry &entry : statusPalette())
        figures.total += counts[entry.status];
    figures.invalidHighlight = counts[DocumentStatus::invalid] >= 1;
    // Leaves before the division, which has no meaning for a total of zero.
    if (figures.total == 0) {
        figures.validShare = Formats::none();
        return figures;
    }
    // "0.#": one decimal, shown only when it is not zero.
    const Decimal share = Decimal(static_cast<long long>(counts[DocumentStatus::valid]) * 100)
                              .divided(Decimal(static_cast<long long>(figures.total)), 1, Decimal::Rounding::HalfEven);
    QString text = share.toString();
    // Makes "50.0" into "50"; a text without that ending is left as it is.
    if (text.endsWith(u".0"_s))
        text.chop(2);
    figures.validShare = text + u'%';
    return figures;
}

// Does not compare with the current time, so a missed deadline is returned too, and as the
// earliest it wins. None when no receipt qualifies.
std::optional<DateTime> nextReceiptDeadline(const QList<LocalReceipt> &receipts,
                                            const std::optional<QString> &thisSerial)
{
    std::optional<DateTime> next;
    for (const LocalReceipt &r : receipts) {
        if (!r.handledHere(thisSerial))
            continue;
        // A receipt whose outcome is unknown counts as still to be sent, like a pending one.
        if (r.status != LocalReceiptStatus::pending && r.status != LocalReceiptStatus::unknown)
            continue;
        const DateTime due = r.submitBy();
        if (!next || due.isBefore(*next))
            next = due;
    }
    return next;
}

// Sales of 100 and 50 and a return of 30, all today in EGP, give issued 3 and netSales 120: a
// return adds to the count but lowers the sum.
ReceiptsTodayFigures ReceiptsTodayFigures::of(const QList<LocalReceipt> &receipts,
                                              const std::optional<PosProfile> &thisPos, const ReceiptBacklog &backlog,
                                              const DateTime &now)
{
    ReceiptsTodayFigures figures;
    // Days are compared in local time. At UTC+3 a receipt issued at 22:30 UTC belongs to the next
    // local day.
    const DateTime::Fields today = now.toLocal().fields();
    for (const LocalReceipt &r : receipts) {
        const DateTime::Fields issued = r.dateTimeIssued.toLocal().fields();
        if (issued.year != today.year || issued.month != today.month || issued.day != today.day)
            continue;
        // A corrected receipt is left out of both the count and the sum, and so is one in another
        // currency, since netSales is a single EGP amount.
        if (r.correctedBy || r.currency.toUpper() != u"EGP"_s)
            continue;
        ++figures.issued;
        if (r.isReturn())
            figures.netSales -= r.totalAmount();
        else
            figures.netSales += r.totalAmount();
    }
    // The waiting figures and the deadline are not limited to today: receipts from earlier days
    // still count.
    figures.waiting = backlog.waiting;
    figures.waitingOverdue = backlog.overdue >= 1;
    figures.nextDeadline =
        nextReceiptDeadline(receipts, thisPos ? std::optional<QString>(thisPos->serial) : std::nullopt);
    return figures;
}

// Keeps the order of the input, so the caller's sorting decides which drafts make the cut. Six
// qualifying invoice drafts give the first 4 and up to 2 receipt drafts; none gives up to 4
// receipt drafts.
DraftsSelection DraftsSelection::of(const QList<DraftSummary> &drafts, const QList<SavedReceiptDraft> &receiptDrafts)
{
    DraftsSelection selection;
    qsizetype qualifying = 0;
    for (const DraftSummary &d : drafts) {
        if (d.status != DraftStatus::draft && d.status != DraftStatus::rejected && d.status != DraftStatus::unknown)
            continue;
        ++qualifying;
        if (selection.invoiceDrafts.size() < 4)
            selection.invoiceDrafts.append(d);
    }
    // mid() stops at the end of the list, so fewer saved receipt drafts are no problem.
    selection.receiptDrafts = receiptDrafts.mid(0, qualifying > 0 ? 2 : 4);
    return selection;
}

namespace {

constexpr Tx kInvalidDetail{u"ETA found problems after validation", u"وجدت المصلحة مشكلات بعد التحقق"};
constexpr Tx kReview{u"Review", u"مراجعة"};
constexpr Tx kResubmit{u"Edit and resubmit", u"تعديل وإعادة الإرسال"};
constexpr Tx kOpen{u"Open", u"فتح"};
constexpr Tx kSendNow{u"Send now", u"إرسال الآن"};
constexpr Tx kReceiptsRejectedDetail{u"Correct them or send them again", u"صحّحها أو أرسلها مرة أخرى"};
constexpr Tx kRejectedDetail{u"Check them in Documents", u"راجعها في المستندات"};
constexpr Tx kIssuerTitle{u"Set up your issuer profile", u"أكمل ملف المُصدِر"};
constexpr Tx kIssuerDetail{u"Your RIN, company name and branch address pre-fill every document.",
                           u"رقم التسجيل واسم الشركة وعنوان الفرع تُملأ تلقائيًا في كل مستند."};
constexpr Tx kSetUpNow{u"Set up now", u"الإعداد الآن"};

// The product is 2,592,000,000,000, too large for 32 bits, so it starts from a 64-bit value.
constexpr std::int64_t kThirtyDaysMicros = std::int64_t(30) * 86'400 * 1'000'000;

// Captures copies of the callback and the location, so the action works after `actions` is gone;
// with no callback set it does nothing.
std::function<void()> goTo(const AttentionActions &actions, QString location)
{
    return [go = actions.go, location = std::move(location)] {
        if (go)
            go(location);
    };
}

} // namespace

// The order of the appends is the order on screen. Without counts both document status rules are
// skipped, while the others still apply.
QList<AttentionItem> attentionItems(const AttentionInputs &inputs, const AppLocalizations &l10n,
                                    const AttentionActions &actions)
{
    QList<AttentionItem> items;

    if (inputs.counts) {
        const std::int64_t invalid = (*inputs.counts)[DocumentStatus::invalid];
        if (invalid > 0)
            items.append({IconSubject::errorOutline, true, l10n.attentionInvalid(invalid), kInvalidDetail.text(l10n),
                          kReview.text(l10n), goTo(actions, u"/documents?status=invalid&direction=sent"_s)});
    }

    // Only submissions strictly later than this count; one made exactly thirty days ago is out.
    const DateTime since = inputs.now.addMicros(-kThirtyDaysMicros);
    // Points into inputs.submissions, which stays put during the call; no item keeps these
    // pointers.
    QList<const LocalSubmission *> notAccepted;
    for (const LocalSubmission &s : inputs.submissions) {
        if (!s.submittedAt.isAfter(since))
            continue;
        // One refused document is enough, and the submission still counts once however many were
        // refused.
        const bool refused = std::any_of(s.documents.begin(), s.documents.end(), [](const LocalSubmissionDocument &d) {
            return d.state == LocalDocumentState::notAccepted;
        });
        if (refused)
            notAccepted.append(&s);
    }
    if (!notAccepted.isEmpty()) {
        const auto n = notAccepted.size();
        QString title;
        // Names the document only when it is the sole one of the sole submission. One submission
        // with three documents gets the counted title with n = 1, but still opens that submission.
        if (n == 1 && notAccepted.first()->documents.size() == 1) {
            const QString id = Formats::isolate(notAccepted.first()->documents.first().internalId);
            title = l10n.isEnglish() ? id + u" was not accepted by ETA"_s : u"لم تقبل المصلحة "_s + id;
        } else {
            title = l10n.attentionNotAccepted(n);
        }
        const QString location =
            n == 1 ? AppRoutes::submission(notAccepted.first()->id) : u"/invoices?tab=submissions"_s;
        items.append({IconSubject::block, true, title, kResubmit.text(l10n), kOpen.text(l10n), goTo(actions, location)});
    }

    const ReceiptBacklog &b = inputs.backlog;
    if (b.waiting > 0) {
        // The most pressing group supplies the detail. With 5 waiting, 2 overdue and 1 due soon,
        // the title counts 5, the detail speaks of the 2 and the item is urgent.
        const QString detail = b.overdue > 0   ? l10n.receiptsOverdue(b.overdue)
                               : b.dueSoon > 0 ? l10n.receiptsDueSoon(b.dueSoon)
                                               : l10n.receiptsWaiting(b.waiting);
        items.append({IconSubject::clock, b.overdue > 0, l10n.attentionReceiptsWaiting(b.waiting), detail,
                      kSendNow.text(l10n), [send = actions.sendReceipts] {
                          if (send)
                              send();
                      }});
    }
    // Independent of the waiting receipts, so both items can appear together.
    if (b.invalidUncorrected > 0)
        items.append({IconSubject::errorOutline, true, l10n.attentionReceiptsRejected(b.invalidUncorrected),
                      kReceiptsRejectedDetail.text(l10n), kOpen.text(l10n),
                      goTo(actions, AppRoutes::receiptsFiltered(u"rejected"_s))});

    // Tests the counts again, apart from the invalid rule, to keep this less urgent item below the
    // receipts.
    if (inputs.counts) {
        const std::int64_t rejected = (*inputs.counts)[DocumentStatus::rejected];
        if (rejected > 0)
            items.append({IconSubject::report, false, l10n.attentionRejected(rejected), kRejectedDetail.text(l10n),
                          kOpen.text(l10n), goTo(actions, u"/documents?status=rejected"_s)});
    }

    // A missing profile gives no item; only one that is present and incomplete does.
    if (inputs.issuerProfile && !inputs.issuerProfile->isComplete())
        items.append({IconSubject::badge, false, kIssuerTitle.text(l10n), kIssuerDetail.text(l10n),
                      kSetUpNow.text(l10n), goTo(actions, u"/settings?section=issuer"_s)});

    return items;
}

QString todayLine(const DateTime &now)
{
    return Formats::longDate(now);
}

} // namespace ravlo
