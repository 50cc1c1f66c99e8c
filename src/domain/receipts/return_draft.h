#pragma once

#include "core/utils/decimal.h"
#include "domain/receipts/receipt_draft.h"
#include "domain/receipts/receipt_records.h"

#include <QString>

namespace ravlo {

// The line as it is when only `quantity` of it is returned. When the line sold nothing (no or a
// non-positive quantity) or the whole line is returned, only the quantity changes. Otherwise the
// amounts that come with the quantity are scaled by quantity ÷ sold (exact when that has a finite
// decimal expansion, else cut to 12 places) and rounded to 5 places: discounts given as amounts,
// the value difference and tax amounts. Prices, rates and discounts given by rate stay as they are.
ReceiptLineDraft proRated(const ReceiptLineDraft &line, const Decimal &quantity);

// The draft of a return of `sale` (the stored sale as read back, with its UUID `saleUuid`), with
// the id `newId`: the return type of the sale's industry, a reference to the sale, and the sale's
// header, buyer, payment, contractor, beneficiary and extra discounts. Lines keep the sale's ids.
// What is left to return under an item code is handed out over the sale's lines of that code in
// order: a line that still fits whole is kept as sold, the line that takes the last of it is
// pro-rated, and lines after that (or of a code with nothing left) are left out. So the return
// never asks for more than `returnable` allows, however many lines share the code.
ReceiptDraft returnDraftOf(const ReceiptDraft &sale, const QString &saleUuid, const ReturnableSale &returnable,
                           const QString &newId);

} // namespace ravlo
