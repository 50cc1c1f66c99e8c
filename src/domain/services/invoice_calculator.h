#pragma once

#include "domain/entities/calculated_invoice.h"
#include "domain/entities/code_tables.h"
#include "domain/entities/invoice_draft.h"

namespace ravlo {

// Computes every amount of an invoice draft's document: per line the unit value in Egyptian
// pounds, sales total, discount, net total, taxes and total; for the document the sums, the tax
// totals per tax type, the extra discount and the total amount. Exact decimals throughout, each
// computed amount rounded to 5 places half away from zero. Never fails: a missing number counts
// as 0 and an unknown tax type gives a tax of 0; judging the result is the validator's task.
class InvoiceCalculator
{
public:
    // The tables are copied (they share their data), so the calculator owns what it reads.
    explicit InvoiceCalculator(CodeTables codeTables) : m_codeTables(std::move(codeTables)) {}

    CalculatedInvoice calculate(const InvoiceDraft &draft) const;
    // One line on its own; it depends on no other line and not on the document.
    CalculatedLine calculateLine(const LineDraft &line) const;

    const CodeTables &codeTables() const { return m_codeTables; }

private:
    class TaxKinds;
    CalculatedLine calculateLine(const LineDraft &line, TaxKinds &kinds) const;

    CodeTables m_codeTables;
};

} // namespace ravlo
