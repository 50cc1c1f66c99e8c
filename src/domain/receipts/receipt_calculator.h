#pragma once

#include "core/utils/decimal.h"
#include "domain/entities/code_tables.h"
#include "domain/receipts/receipt_draft.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace ravlo {

// The amounts of one receipt line, in the receipt's currency. The lists run parallel to the
// draft line's lists of the same name (taxAmounts to its taxes).
struct CalculatedReceiptLine
{
    Decimal totalSale;
    QList<Decimal> commercialDiscounts;
    std::optional<Decimal> additionalCommercialDiscount; // absent when the line has none
    Decimal netSale;
    QList<Decimal> itemDiscounts;
    std::optional<Decimal> additionalItemDiscount;
    QList<Decimal> taxAmounts;
    Decimal total;

    // The listed discounts plus the additional one.
    Decimal commercialDiscountTotal() const;
    Decimal itemDiscountTotal() const;

    friend bool operator==(const CalculatedReceiptLine &, const CalculatedReceiptLine &) = default;
};

struct CalculatedReceipt
{
    QList<CalculatedReceiptLine> lines; // one per draft line, in order
    Decimal totalSales;
    Decimal totalCommercialDiscount;
    Decimal totalItemsDiscount;
    Decimal netAmount;
    QList<Decimal> extraDiscounts; // parallel to the draft's extraDiscounts
    // Tax type (upper-cased) to its total, in the order each type first appears.
    std::vector<std::pair<QString, Decimal>> taxTotals;
    Decimal totalAmount;

    // The total of that tax type, when the receipt has one.
    std::optional<Decimal> taxTotal(const QString &taxType) const;

    friend bool operator==(const CalculatedReceipt &, const CalculatedReceipt &) = default;
};

// Turns a receipt draft into the amounts its document carries. Pure and exact: absent numbers
// count as 0, every computed amount is rounded to 5 places half away from zero at the named
// steps only, and no draft makes it fail (the validator reports what does not add up).
class ReceiptCalculator
{
public:
    explicit ReceiptCalculator(CodeTables codeTables) : m_codeTables(std::move(codeTables)) {}

    CalculatedReceiptLine calculateLine(const ReceiptLineDraft &line) const;
    CalculatedReceipt calculate(const ReceiptDraft &draft) const;

    const CodeTables &codeTables() const { return m_codeTables; }

private:
    CodeTables m_codeTables;
};

} // namespace ravlo
