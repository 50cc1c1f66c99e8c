#pragma once

#include "domain/receipts/receipt_codes.h"
#include "l10n/app_localizations.h"

#include <QString>

namespace ravlo {

// The words of the receipt codes shown on the editor's cards, the receipt details and prints.
QString label(PaymentMethod method, const AppLocalizations &l10n);
QString label(DeliveryMode mode, const AppLocalizations &l10n);
QString label(ReturnReason reason, const AppLocalizations &l10n);

} // namespace ravlo
