/*
 * Adds up sending reports field by field and looks up or collects entries by linear search, so the
 * lists keep their order.
 */
#include "domain/receipts/receipt_records.h"

namespace ravlo {

ReceiptSubmitReport operator+(const ReceiptSubmitReport &a, const ReceiptSubmitReport &b)
{
    ReceiptSubmitReport sum;
    sum.accepted = a.accepted + b.accepted;
    sum.rejected = a.rejected + b.rejected;
    sum.unknown = a.unknown + b.unknown;
    sum.missingCredentials = a.missingCredentials + b.missingCredentials;
    // An exception_ptr converts to true when set, so `b` supplies the failure just when `a` has
    // none.
    sum.failure = a.failure ? a.failure : b.failure;
    return sum;
}

const ReturnableLine *ReturnableSale::line(const QString &key) const
{
    for (const auto &entry : lines) {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

void ReceiptImportReport::addUnknownPos(const QString &serial)
{
    if (!unknownPos.contains(serial))
        unknownPos.append(serial);
}

} // namespace ravlo
