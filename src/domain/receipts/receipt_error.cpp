/*
 * Compares two receipt errors field by field, descending through nested details, whose order
 * counts, until the lists are empty.
 */
#include "domain/receipts/receipt_error.h"

namespace ravlo {

bool operator==(const ReceiptError &a, const ReceiptError &b)
{
    return a.code == b.code && a.message == b.message && a.messageAr == b.messageAr && a.target == b.target
           && a.propertyPath == b.propertyPath && a.stepName == b.stepName && a.details == b.details;
}

} // namespace ravlo
