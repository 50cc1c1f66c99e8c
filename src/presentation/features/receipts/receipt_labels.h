#pragma once

#include "domain/receipts/local_receipt.h"
#include "domain/receipts/receipt_api_models.h"
#include "domain/receipts/receipt_codes.h"
#include "l10n/app_localizations.h"

#include <QString>

namespace ravlo {

// The words of the receipt codes shown on the editor's cards, the receipt details and prints.
QString label(PaymentMethod method, const AppLocalizations &l10n);
QString label(DeliveryMode mode, const AppLocalizations &l10n);
QString label(ReturnReason reason, const AppLocalizations &l10n);
QString label(LocalReceiptStatus status, const AppLocalizations &l10n);
QString label(EtaReceiptStatus status, const AppLocalizations &l10n);
QString label(ReceiptIndustry industry, const AppLocalizations &l10n);
// "Sale" or "Return", then the industry unless it is the general one; the return without
// reference stands alone.
QString label(ReceiptType type, const AppLocalizations &l10n);
QString label(PackageStatus status, const AppLocalizations &l10n);
QString label(PackageType type, const AppLocalizations &l10n);
QString label(PackageParty party, const AppLocalizations &l10n);
// "JSON", "CSV" in both languages.
QString label(PackageFormat format, const AppLocalizations &l10n);

// The label of an authority code; a code that names no method or type is shown as it is.
QString paymentMethodLabel(const AppLocalizations &l10n, const QString &code);
QString receiptTypeLabel(const AppLocalizations &l10n, const QString &code);

} // namespace ravlo
