#pragma once

#include "core/utils/decimal.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace ravlo {

// The amounts of one invoice draft as the invoice calculator computes them. Recomputed whenever
// the draft changes and never stored; computed amounts are rounded to 5 places, and the document
// totals other than totalAmount are exact sums of the rounded line amounts.

struct CalculatedTax
{
    QString taxType; // as on the draft
    QString subType;
    Decimal rate;    // the draft's rate; 0 for a tax charged as a fixed amount
    Decimal amount;  // the tax amount of the line

    friend bool operator==(const CalculatedTax &, const CalculatedTax &) = default;
};

struct TaxTotal
{
    QString taxType;
    Decimal amount; // that tax type's amounts summed over all lines

    friend bool operator==(const TaxTotal &, const TaxTotal &) = default;
};

struct CalculatedLine
{
    QString lineId;                              // the id of the line draft it was computed from
    Decimal quantity;                            // 0 when the draft has none
    Decimal amountEGP;                           // unit price in Egyptian pounds
    std::optional<Decimal> amountSold;           // unit price in the sold currency, when not EGP
    std::optional<Decimal> currencyExchangeRate; // when not EGP
    Decimal salesTotal;                          // quantity × amountEGP
    Decimal discountRate;                        // 0 when none
    Decimal discountAmount;
    Decimal netTotal; // salesTotal − discountAmount
    Decimal valueDifference;
    Decimal totalTaxableFees;
    Decimal itemsDiscount;
    QList<CalculatedTax> taxes; // one per tax of the draft line, in its order
    Decimal total;

    friend bool operator==(const CalculatedLine &, const CalculatedLine &) = default;
};

struct CalculatedInvoice
{
    QList<CalculatedLine> lines; // one per draft line, in the draft's order
    Decimal totalSalesAmount;
    Decimal totalDiscountAmount;
    Decimal netAmount;
    QList<TaxTotal> taxTotals; // one per tax type, in order of first occurrence on the lines
    Decimal extraDiscountAmount;
    Decimal totalItemsDiscountAmount;
    Decimal totalAmount; // sum of the line totals minus extraDiscountAmount

    // The totals of a draft not calculated yet: no lines, every amount 0. One shared instance.
    static const CalculatedInvoice &empty();

    // The first calculated line with exactly this line id.
    std::optional<CalculatedLine> line(QStringView lineId) const;

    friend bool operator==(const CalculatedInvoice &, const CalculatedInvoice &) = default;
};

} // namespace ravlo
