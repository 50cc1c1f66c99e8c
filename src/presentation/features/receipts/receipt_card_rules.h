#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/saved_receiver.h"
#include "domain/receipts/receipt_draft.h"
#include "presentation/features/receipts/receipt_editor_state.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace ravlo {

class AppLocalizations;

// What the receipt editor's header cards decide, apart from their widgets.
namespace receipt_cards {

// Buyer: the one-line walk-in row stands for an anonymous individual until the card is opened,
// the buyer has data or another type, a buyer problem shows, or the industry needs a payment
// reference.
bool showsWalkIn(const ReceiptEditorState &state, bool opened);
// A chosen saved customer: its type, id and name (trimmed), its mobile number unless it has none.
ReceiptBuyerDraft withSavedCustomer(ReceiptBuyerDraft buyer, const SavedReceiver &saved);

// Payment: the methods offered for the draft (those with a contractor only where the industry has
// contractor payments).
QList<PaymentMethod> methodsOf(const ReceiptDraft &draft);

// Order: how the fields of the order card apply to the draft.
struct OrderRules
{
    FieldRule returnDetails = FieldRule::none; // return reason and original sale date
    FieldRule orderNameCode = FieldRule::none;
    FieldRule deliveryMode = FieldRule::none;
    FieldRule weights = FieldRule::none;
    bool referenceShown = false;
};
OrderRules orderRules(const ReceiptDraft &draft);
bool orderHasFields(const ReceiptDraft &draft);
// The order row's summary: code, delivery and reason joined by " · ", or "Add details".
QString orderSummary(const ReceiptDraft &draft, const AppLocalizations &l10n);
bool isOrderPath(const QString &path);
// The original sale date of a picked day: 12:00 UTC of that day, but for today the earlier of
// that and now, so that today is never in the future.
DateTime originalSaleDate(const QDate &day, const DateTime &now);

// More fields: the paths of the card, a currency handed over (empty is EGP; the rate stays only
// for a currency other than EGP) and the one extra discount the card shows.
bool isMorePath(const QString &path);
ReceiptDraft withCurrency(ReceiptDraft draft, const QString &code);
// Zero or none removes the first discount; others keep their place. A new first discount takes
// `description`.
ReceiptDraft withExtraDiscount(ReceiptDraft draft, const std::optional<Decimal> &amount, const QString &description);

} // namespace receipt_cards

} // namespace ravlo
