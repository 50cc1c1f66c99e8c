#pragma once

#include "domain/entities/calculated_invoice.h"
#include "domain/entities/invoice_draft.h"

#include <QString>

#include <optional>

namespace ravlo {

class AppLocalizations;
class CodeTables;

// A rate as its chip and summary show it: trailing fractional zeros dropped, then "%".
QString percentText(const Decimal &rate);

// The texts that a line's row and card show, computed once from the draft and its calculation.
struct LineSummary
{
    QString title;
    QString taxes;
    QString details;
    QString quantityPrice;

    static LineSummary of(const AppLocalizations &l10n, const CodeTables &tables, const LineDraft &line);
};

} // namespace ravlo
