#pragma once

#include "domain/entities/code_tables.h"
#include "domain/entities/invoice_draft.h"
#include "domain/receipts/receipt_draft.h"
#include "l10n/app_localizations.h"

#include <QList>
#include <QString>

#include <functional>

namespace ravlo {

// What the lines of the receipt form show and offer, apart from the widgets.
namespace receipt_lines {

// At most this many suggestions under the add-item field, and recent tiles above the lines.
inline constexpr int maxSuggestions = 12;
inline constexpr int maxRecentTiles = 12;

// "3 items · Quantity 3.5", "2 items · 3 units": the item count, then the units when the total
// quantity is whole, else the quantity itself. A line without quantity counts 0.
QString countText(const AppLocalizations &l10n, const QList<ReceiptLineDraft> &lines);

// A rate without trailing zeros or a trailing point: 14, 2.5.
QString rateText(const Decimal &rate);
// "T1 14%, T2": each tax's type and, when it has a rate, the rate.
QString taxesText(const QList<TaxDraft> &taxes);

// A new line from an approved item code: the blank line with the code, its description in the
// language, its internal code and its item type (GS1 when the code's shape gives none).
ReceiptLineDraft lineFromCode(const CodeEntry &code, const QString &language, ReceiptLineDraft blank);

// The add-item field's suggestions for a text: the recent items whose description or code holds
// it, then the approved codes that holds it and no recent item already carries, at most 12.
QList<ReceiptLineDraft> suggestions(const QString &text, const QList<ReceiptLineDraft> &recent,
                                    const QList<CodeEntry> &codes, const QString &language,
                                    const std::function<ReceiptLineDraft()> &blank);

// The line editor's discount: by rate while the first commercial discount is absent or has no
// amount. A value (none or zero removes it) or a switch of mode changes only that first discount,
// keeping its description and the other discounts.
bool discountByRate(const ReceiptLineDraft &line);
ReceiptLineDraft withDiscountValue(ReceiptLineDraft line, const std::optional<Decimal> &value, bool byRate,
                                   const QString &description);
ReceiptLineDraft withDiscountMode(ReceiptLineDraft line, bool byRate, const QString &description);
// A new tax row: the default type, or no type when the line already has a tax of it.
ReceiptLineDraft withNewTax(ReceiptLineDraft line, const QString &defaultType);
// An item code picked or typed: the code, its item type when its shape gives one, the option's
// description for a blank description, and its internal code for a blank internal code.
ReceiptLineDraft withItemCode(ReceiptLineDraft line, const QString &code, const QList<CodeEntry> &options,
                              const QString &language);
// "T1 14% (V009), T2": the compact summary of a line's taxes.
QString taxesSummary(const QList<TaxDraft> &taxes);

} // namespace receipt_lines

} // namespace ravlo
