#pragma once

#include "core/utils/date_time.h"
#include "core/utils/decimal.h"
#include "domain/entities/document_summary.h"
#include "domain/entities/draft_summary.h"
#include "domain/entities/settings.h"
#include "domain/entities/submission.h"
#include "domain/receipts/local_receipt.h"
#include "domain/receipts/pos_profile.h"
#include "domain/receipts/receipt_records.h"
#include "presentation/features/receipts/receipt_providers.h"
#include "presentation/theme/icon_subject.h"

#include <QColor>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace ravlo {

class AppLocalizations;

// The five statuses the dashboard shows, in display order, each with the colour that identifies it
// in the bar, the legend and the tiles. Fixed: the colours do not follow the theme.
struct StatusPaletteEntry
{
    DocumentStatus status;
    QColor colour;
};
const std::array<StatusPaletteEntry, 5> &statusPalette();

// What the sent-documents card shows of the counts.
struct SentDocumentsFigures
{
    std::int64_t total = 0; // the palette statuses only; unknown is left out
    QString validShare;     // "66.7%", or "—" without documents
    bool invalidHighlight = false;

    static SentDocumentsFigures of(const StatusCounts &counts);
};

// What the receipts-today card shows; `now` is local.
struct ReceiptsTodayFigures
{
    qsizetype issued = 0;
    Decimal netSales;
    qsizetype waiting = 0;
    bool waitingOverdue = false; // the badge's error tone
    std::optional<DateTime> nextDeadline;

    static ReceiptsTodayFigures of(const QList<LocalReceipt> &receipts, const std::optional<PosProfile> &thisPos,
                                   const ReceiptBacklog &backlog, const DateTime &now);

    friend bool operator==(const ReceiptsTodayFigures &, const ReceiptsTodayFigures &) = default;
};

// The earliest submit-by time of the receipts this device still has to send, of any day.
std::optional<DateTime> nextReceiptDeadline(const QList<LocalReceipt> &receipts,
                                            const std::optional<QString> &thisSerial);

// The drafts the drafts card lists: up to 4 unsent invoice drafts, then up to 2 receipt drafts
// when an invoice draft qualifies, else up to 4.
struct DraftsSelection
{
    QList<DraftSummary> invoiceDrafts;
    QList<SavedReceiptDraft> receiptDrafts;

    bool isEmpty() const { return invoiceDrafts.isEmpty() && receiptDrafts.isEmpty(); }
    static DraftsSelection of(const QList<DraftSummary> &drafts, const QList<SavedReceiptDraft> &receiptDrafts);

    friend bool operator==(const DraftsSelection &, const DraftsSelection &) = default;
};

// One entry of "Needs attention".
struct AttentionItem
{
    IconSubject icon = IconSubject::errorOutline;
    bool urgent = false;
    QString title;
    QString detail;
    QString actionLabel;
    std::function<void()> action;
};

// What the attention rules read; a list that is not loaded is empty, a value that is missing none.
struct AttentionInputs
{
    std::optional<StatusCounts> counts;
    QList<LocalSubmission> submissions; // newest first; only the refused ones count
    ReceiptBacklog backlog;
    std::optional<IssuerProfile> issuerProfile;
    DateTime now;
};

// What the items' actions do.
struct AttentionActions
{
    std::function<void(const QString &location)> go;
    std::function<void()> sendReceipts; // starts one pass of the receipt queue, not awaited
};

// The six rules in their order; an item for each that holds.
QList<AttentionItem> attentionItems(const AttentionInputs &inputs, const AppLocalizations &l10n,
                                    const AttentionActions &actions);

// The headers' date line: weekday, day, month and year of the local date of `now`.
QString todayLine(const DateTime &now);

} // namespace ravlo
