/*
 * Maps receipt and package statuses to badge tones and makes the badges. Each badge function joins
 * the status's label with the tone from its own mapping, so colour and text come from the same
 * status.
 */
#include "presentation/features/receipts/view/receipt_badges.h"

#include "presentation/features/receipts/receipt_labels.h"
#include "presentation/widgets/themed_widget.h"

namespace ravlo {

BadgeTone localReceiptTone(LocalReceiptStatus status)
{
    // No default case, so the compiler can warn when a new status has no tone here. The return
    // after the switch serves values outside the enumerators.
    switch (status) {
    case LocalReceiptStatus::valid: return BadgeTone::success;
    case LocalReceiptStatus::submitting:
    case LocalReceiptStatus::submitted: return BadgeTone::pending;
    case LocalReceiptStatus::pending:
    case LocalReceiptStatus::unknown: return BadgeTone::warning;
    case LocalReceiptStatus::invalid: return BadgeTone::error;
    case LocalReceiptStatus::cancelled: return BadgeTone::neutral;
    }
    return BadgeTone::neutral;
}

BadgeTone etaReceiptTone(EtaReceiptStatus status)
{
    // Unlike a local receipt, one that is unknown here shares the neutral tone of a cancelled one.
    switch (status) {
    case EtaReceiptStatus::valid: return BadgeTone::success;
    case EtaReceiptStatus::submitted: return BadgeTone::pending;
    case EtaReceiptStatus::invalid: return BadgeTone::error;
    case EtaReceiptStatus::cancelled:
    case EtaReceiptStatus::unknown: return BadgeTone::neutral;
    }
    return BadgeTone::neutral;
}

BadgeTone packageTone(PackageStatus status)
{
    switch (status) {
    case PackageStatus::complete: return BadgeTone::success;
    case PackageStatus::inProgress: return BadgeTone::pending;
    case PackageStatus::error: return BadgeTone::error;
    case PackageStatus::deleted:
    case PackageStatus::unknown: return BadgeTone::neutral;
    }
    return BadgeTone::neutral;
}

// The text is resolved once, so after a language switch the owner has to make a new badge. Without
// a parent, the caller must place or delete it.
StatusBadge *localReceiptBadge(LocalReceiptStatus status, QWidget *parent)
{
    return new StatusBadge(label(status, activeL10n()), localReceiptTone(status), false, parent);
}

StatusBadge *etaReceiptBadge(EtaReceiptStatus status, QWidget *parent)
{
    return new StatusBadge(label(status, activeL10n()), etaReceiptTone(status), false, parent);
}

StatusBadge *packageBadge(PackageStatus status, QWidget *parent)
{
    return new StatusBadge(label(status, activeL10n()), packageTone(status), false, parent);
}

} // namespace ravlo
