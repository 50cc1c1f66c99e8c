#pragma once

#include "domain/receipts/local_receipt.h"
#include "domain/receipts/receipt_api_models.h"
#include "presentation/widgets/status_badge.h"

namespace ravlo {

// The tone of each status: a receipt of this device that is not sent yet, or whose sending
// ended without an answer, warns; an unknown state on the authority's side is neutral.
BadgeTone localReceiptTone(LocalReceiptStatus status);
BadgeTone etaReceiptTone(EtaReceiptStatus status);
BadgeTone packageTone(PackageStatus status);

// Badges in the active language.
StatusBadge *localReceiptBadge(LocalReceiptStatus status, QWidget *parent = nullptr);
StatusBadge *etaReceiptBadge(EtaReceiptStatus status, QWidget *parent = nullptr);
StatusBadge *packageBadge(PackageStatus status, QWidget *parent = nullptr);

} // namespace ravlo
