/*
 * Works out the money amounts of a receipt draft, first for each line and then for the whole
 * receipt. calculateLine() goes from total sale through commercial discounts to net sale, then
 * item discounts, taxes and the line total; the order matters because later steps take their base
 * from earlier ones. calculate() runs it on every line, adds up the results and takes the extra
 * discounts off last. Discounts and taxes are rounded as they are produced, so later steps work
 * from rounded values.
 */
#include "domain/receipts/receipt_calculator.h"

#include "core/utils/ascii_case.h"
#include "core/utils/decimal_eta.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

Decimal orZero(const std::optional<Decimal> &value)
{
    return value ? *value : Decimal();
}

Decimal sum(const QList<Decimal> &values)
{
    return sumOf(std::span<const Decimal>(values.constData(), static_cast<std::size_t>(values.size())));
}

// A discount by rate is that share of its base; any other discount is its own amount.
Decimal discountAmount(const ReceiptDiscountDraft &discount, const Decimal &base)
{
    // The rate is read without a check, so byRate() may be true only when a rate is set.
    if (discount.byRate())
        return round5(percent(base, *discount.rate));
    return round5(orZero(discount.amount));
}

} // namespace

Decimal CalculatedReceiptLine::commercialDiscountTotal() const
{
    return sum(commercialDiscounts) + orZero(additionalCommercialDiscount);
}

Decimal CalculatedReceiptLine::itemDiscountTotal() const
{
    return sum(itemDiscounts) + orZero(additionalItemDiscount);
}

std::optional<Decimal> CalculatedReceipt::taxTotal(const QString &taxType) const
{
    // The comparison is exact and calculate() stores upper-cased keys, so ask for "T1", not "t1".
    // None means that no line carries the tax, which differs from a total of zero.
    for (const auto &[type, amount] : taxTotals) {
        if (type == taxType)
            return amount;
    }
    return std::nullopt;
}

CalculatedReceiptLine ReceiptCalculator::calculateLine(const ReceiptLineDraft &line) const
{
    CalculatedReceiptLine out;
    out.totalSale = round5(orZero(line.quantity) * orZero(line.unitPrice));

    out.commercialDiscounts.reserve(line.commercialDiscounts.size());
    // Each listed discount is taken from the full sale, not from what the previous one left: on
    // 200, 10% and 5% give 20 and 10. The additional discount applies to the remaining 170, so 10%
    // gives 17 and the net sale is 153.
    for (const ReceiptDiscountDraft &discount : line.commercialDiscounts)
        out.commercialDiscounts.append(discountAmount(discount, out.totalSale));
    const Decimal commercial = sum(out.commercialDiscounts);
    if (line.additionalCommercialDiscount)
        out.additionalCommercialDiscount = discountAmount(*line.additionalCommercialDiscount, out.totalSale - commercial);
    out.netSale = round5(out.totalSale - commercial - orZero(out.additionalCommercialDiscount));

    out.itemDiscounts.reserve(line.itemDiscounts.size());
    // These discounts never lower netSale, so the T2 and VAT bases ignore them; they come off in
    // the line total.
    for (const ReceiptDiscountDraft &discount : line.itemDiscounts)
        out.itemDiscounts.append(discountAmount(discount, out.netSale));
    const Decimal items = sum(out.itemDiscounts);
    if (line.additionalItemDiscount)
        out.additionalItemDiscount = discountAmount(*line.additionalItemDiscount, out.netSale - items);

    const Decimal valueDifference = round5(orZero(line.valueDifference));

    // Taxes in three passes: fixed amounts and fees first, then the table tax by rate (its base
    // holds the taxable fees), then VAT (its base holds both) and withholding.
    const qsizetype n = line.taxes.size();
    // An empty entry means not worked out yet. Each later pass skips filled entries and the last
    // one fills the rest, which is why the amounts can be dereferenced without a check afterwards.
    std::vector<std::optional<Decimal>> amounts(static_cast<std::size_t>(n));
    std::vector<std::optional<TaxGroup>> groups(static_cast<std::size_t>(n));
    std::vector<QString> codes(static_cast<std::size_t>(n));
    Decimal taxableFees, nonTaxableFees, t3, t2, vat, withholding;

    for (qsizetype i = 0; i < n; ++i) {
        const TaxDraft &tax = line.taxes[i];
        const auto k = static_cast<std::size_t>(i);
        codes[k] = upperCased(tax.taxType);
        if (const TaxTypeInfo *info = m_codeTables.taxType(codes[k]))
            groups[k] = info->group;
        const bool isFee = groups[k] == TaxGroup::taxableFee || groups[k] == TaxGroup::nonTaxableFee;
        // The fixed-amount test comes first, so a fee with a fixed amount uses that amount and not
        // its rate. Taxes that are neither fixed nor fees stay empty for the later passes.
        if (m_codeTables.isFixedAmount(tax.taxType, tax.subType))
            amounts[k] = round5(orZero(tax.amount));
        else if (isFee)
            amounts[k] = round5(percent(out.netSale, orZero(tax.rate)));
        else
            continue;
        if (groups[k] == TaxGroup::taxableFee)
            taxableFees += *amounts[k];
        else if (groups[k] == TaxGroup::nonTaxableFee)
            nonTaxableFees += *amounts[k];
        // Kept apart from the fee sums because t3 enters the VAT base and the total, but not the
        // T2 base.
        if (codes[k] == u"T3")
            t3 += *amounts[k];
    }

    for (qsizetype i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (amounts[k] || codes[k] != u"T2")
            continue;
        amounts[k] = round5(percent(out.netSale + taxableFees + valueDifference, orZero(line.taxes[i].rate)));
        t2 += *amounts[k];
    }

    for (qsizetype i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (amounts[k])
            continue;
        const Decimal rate = orZero(line.taxes[i].rate);
        if (groups[k] == TaxGroup::vat) {
            // With net sale 100, taxable fees 10, value difference 5 and no T3, a T2 rate of 10%
            // gives 11.5 on 115. VAT at 14% is then 17.71 on 126.5, and the line total is 139.21
            // if nothing else applies.
            amounts[k] = round5(percent(t2 + out.netSale + taxableFees + valueDifference + t3, rate));
            vat += *amounts[k];
        } else if (groups[k] == TaxGroup::withholding) {
            // The additional item discount stays out of this base, though the total deducts it.
            amounts[k] = round5(percent(out.netSale - items, rate));
            withholding += *amounts[k];
        } else {
            // Reached by a code the tables do not know, or a group without a rule here. The zero
            // keeps taxAmounts matched to line.taxes index by index, which calculate() relies on.
            amounts[k] = Decimal();
        }
    }

    out.taxAmounts.reserve(n);
    for (const std::optional<Decimal> &amount : amounts)
        out.taxAmounts.append(*amount);

    // The value difference enters the T2 and VAT bases only, never the total.
    out.total = round5(out.netSale + t3 + taxableFees + t2 + vat - items - orZero(out.additionalItemDiscount)
                       - withholding + nonTaxableFees);
    return out;
}

CalculatedReceipt ReceiptCalculator::calculate(const ReceiptDraft &draft) const
{
    CalculatedReceipt out;
    out.lines.reserve(draft.lines.size());
    for (const ReceiptLineDraft &line : draft.lines)
        out.lines.append(calculateLine(line));

    for (qsizetype i = 0; i < draft.lines.size(); ++i) {
        const QList<TaxDraft> &taxes = draft.lines[i].taxes;
        const QList<Decimal> &amounts = out.lines[i].taxAmounts;
        for (qsizetype j = 0; j < taxes.size(); ++j) {
            const QString key = upperCased(taxes[j].taxType);
            // The key is upper-cased, so "t1" and "T1" share one entry. New types are appended,
            // which keeps them in order of first appearance.
            auto it = std::find_if(out.taxTotals.begin(), out.taxTotals.end(),
                                   [&key](const auto &entry) { return entry.first == key; });
            if (it == out.taxTotals.end())
                out.taxTotals.emplace_back(key, amounts[j]);
            else
                it->second += amounts[j];
        }
    }
    for (auto &entry : out.taxTotals)
        entry.second = round5(entry.second);

    Decimal lineTotals;
    for (const CalculatedReceiptLine &line : out.lines) {
        out.totalSales += line.totalSale;
        out.totalCommercialDiscount += line.commercialDiscountTotal();
        out.totalItemsDiscount += line.itemDiscountTotal();
        out.netAmount += line.netSale;
        lineTotals += line.total;
    }

    out.extraDiscounts.reserve(draft.extraDiscounts.size());
    // The base is the net amount of all lines, before taxes and item discounts, so the sums above
    // must be complete. With a net amount of 1000 and line totals of 1140, a 10% discount takes
    // off 100 and leaves 1040; taxTotals stay as they are.
    for (const ReceiptDiscountDraft &discount : draft.extraDiscounts)
        out.extraDiscounts.append(discountAmount(discount, out.netAmount));

    out.totalAmount = round5(lineTotals - sum(out.extraDiscounts));
    return out;
}

} // namespace ravlo
