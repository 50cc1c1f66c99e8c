#pragma once

#include "domain/receipts/receipt_codes.h"
#include "l10n/app_localizations.h"

#include <QString>

namespace ravlo {

// The name of an industry, and of a receipt type: "Sale" or "Return", followed by " · " and the
// industry unless it is the general one; the return without reference has a name of its own.
QString label(ReceiptIndustry industry, const AppLocalizations &l10n);
QString label(ReceiptType type, const AppLocalizations &l10n);

} // namespace ravlo
