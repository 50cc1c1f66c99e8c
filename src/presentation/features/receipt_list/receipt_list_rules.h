#pragma once

#include "core/utils/date_time.h"
#include "domain/receipts/local_receipt.h"
#include "l10n/app_localizations.h"
#include "presentation/features/receipts/receipt_providers.h"

#include <QList>
#include <QString>

#include <optional>

namespace ravlo {

// The chips over the stored receipts, in their order.
enum class ReceiptFilter { all, unsent, rejected, valid };

// The chip a route's "filter" names ("all", "unsent", "rejected", "valid"); none for another text.
std::optional<ReceiptFilter> receiptFilterNamed(const QString &name);

// Whether the receipt passes the chip: not sent yet (pending, submitting, unknown), rejected and
// not corrected since, or valid.
bool passesFilter(const LocalReceipt &receipt, ReceiptFilter filter);
// Whether the receipt passes the chip and the typed search: its number (lower-cased) or its
// buyer's name (normalised) contains the normalised query, or its UUID starts with it. Blanks
// match everything.
bool matchesSearch(const LocalReceipt &receipt, ReceiptFilter filter, const QString &search);

// What the queue banner says over the stored receipts at `now`.
struct QueueBannerText
{
    enum class Tone { info, warning, error };
    bool shown = false;
    QString text;
    Tone tone = Tone::info;
    bool running = false;
    qsizetype waiting = 0;
};
QueueBannerText queueBannerText(const QList<LocalReceipt> &receipts, const ReceiptQueueState &queue,
                                const std::optional<QString> &thisSerial, const DateTime &now, const AppLocalizations &l10n);

} // namespace ravlo
