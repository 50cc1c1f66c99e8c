/*
 * Works out an invoice's amounts line by line and sums them over the draft. Within a line the
 * order is fixed: price in EGP, sales total, discount, net total, taxes, line total, with later
 * steps using the rounded results of earlier ones. calculate shares one TaxKinds among its lines,
 * so a tax pair met again can be answered without the tables. Missing numbers count as 0, so an
 * unfinished draft still gets a result.
 */
#include "domain/services/invoice_calculator.h"

#include "core/utils/decimal_eta.h"
#include "domain/entities/currency.h"

#include <QHash>

#include <optional>
#include <vector>

namespace ravlo {

namespace {

Decimal valueOr0(const std::optional<Decimal> &value)
{
    return value ? *value : Decimal();
}

// round5 of base × rate ÷ 100.
Decimal percentOf(const Decimal &base, const Decimal &rate)
{
    return round5(percent(base, rate));
}

// The length is tested first, so longer codes make no upper-case copy; "t3" matches too.
bool isT3(const QString &taxType)
{
    return taxType.size() == 2 && taxType.toUpper() == u"T3";
}

} // namespace

// The group and fixed-amount flag of each (tax type, subtype) pair met so far. Looking a code up
// in the tables folds its letter case each time; an invoice repeats a handful of pairs on every
// line, so the pairs are remembered for one calculation, a bounded few of them.
class InvoiceCalculator::TaxKinds
{
public:
    struct Kind
    {
        // Empty when the tables do not know the tax type; such a tax matches none of the
        // percentage passes.
        std::optional<TaxGroup> group;
        bool fixed = false;
    };

    explicit TaxKinds(const CodeTables &tables) : m_tables(tables) {}

    // Pairs are compared as written, so "T1" and "t1" take an entry each.
    Kind of(const QString &taxType, const QString &subType)
    {
        for (const Entry &e : m_entries) {
            if (e.taxType == taxType && e.subType == subType)
                return e.kind;
        }
        Kind kind;
        if (const TaxTypeInfo *info = m_tables.taxType(taxType))
            kind.group = info->group;
        kind.fixed = m_tables.isFixedAmount(taxType, subType);
        // Once the list is full, further pairs are looked up every time: slower, with the same
        // result.
        if (m_entries.size() < kMaxEntries)
            m_entries.push_back(Entry{taxType, subType, kind});
        return kind;
    }

private:
    struct Entry
    {
        QString taxType;
        QString subType;
        Kind kind;
    };
    static constexpr std::size_t kMaxEntries = 32;

    // Held by reference, so a TaxKinds must not outlive the tables; here it is only a local of one
    // calculation.
    const CodeTables &m_tables;
    std::vector<Entry> m_entries;
};

CalculatedLine InvoiceCalculator::calculateLine(const LineDraft &line) const
{
    TaxKinds kinds(m_codeTables);
    return calculateLine(line, kinds);
}

CalculatedLine InvoiceCalculator::calculateLine(const LineDraft &line, TaxKinds &kinds) const
{
    CalculatedLine out;
    out.lineId = line.id;
    out.quantity = valueOr0(line.quantity);

    const Decimal unitPrice = valueOr0(line.unitPrice);
    // A price of 10 at exchange rate 48.5 gives 485 EGP. Without a rate the EGP price is 0, and so
    // is the sales total.
    if (isForeignCurrency(line.currencySold)) {
        const Decimal exchangeRate = valueOr0(line.exchangeRate);
        out.amountEGP = round5(unitPrice * exchangeRate);
        out.amountSold = unitPrice;
        out.currencyExchangeRate = exchangeRate;
    } else {
        out.amountEGP = round5(unitPrice);
    }
    out.salesTotal = round5(out.quantity * out.amountEGP);

    // A discount rate wins over an amount written on the line.
    out.discountRate = valueOr0(line.discountRate);
    // With a sales total of 200, a rate of 10 and a written amount of 5, the discount is 20. The 5
    // counts only when the rate is missing or 0.
    out.discountAmount = out.discountRate.isZero() ? round5(valueOr0(line.discountAmount))
                                                   : percentOf(out.salesTotal, out.discountRate);
    out.netTotal = round5(out.salesTotal - out.discountAmount);
    out.valueDifference = round5(valueOr0(line.valueDifference));
    out.itemsDiscount = round5(valueOr0(line.itemsDiscount));

    // Three passes, so that each base holds everything it depends on wherever it stands in the
    // list: fees and fixed amounts first, then table taxes, then VAT and withholding.
    struct Pending
    {
        std::optional<TaxGroup> group;
        bool fixed = false;
        bool done = false;
    };
    const qsizetype taxCount = line.taxes.size();
    // pending[i], out.taxes[i] and line.taxes[i] describe the same tax, so the three lists must
    // keep the same order.
    std::vector<Pending> pending(static_cast<std::size_t>(taxCount));
    out.taxes.reserve(taxCount);

    Decimal taxableFees, nonTaxableFees, t3Sum, tableTaxes, vat, withholding;

    for (qsizetype i = 0; i < taxCount; ++i) {
        const TaxDraft &tax = line.taxes[i];
        Pending &p = pending[static_cast<std::size_t>(i)];
        const TaxKinds::Kind kind = kinds.of(tax.taxType, tax.subType);
        p.group = kind.group;
        p.fixed = kind.fixed;
        out.taxes.append(CalculatedTax{tax.taxType, tax.subType, valueOr0(tax.rate), Decimal()});
        CalculatedTax &calculated = out.taxes.last();

        if (p.fixed) {
            // A rate left on the draft has no part in a fixed amount, so it is not reported.
            calculated.rate = Decimal();
            calculated.amount = round5(valueOr0(tax.amount));
            p.done = true;
            // One sum per tax, so that no fixed amount enters the line total twice.
            if (p.group == TaxGroup::taxableFee)
                taxableFees += calculated.amount;
            else if (p.group == TaxGroup::nonTaxableFee)
                nonTaxableFees += calculated.amount;
            else if (isT3(tax.taxType))
                t3Sum += calculated.amount;
        } else if (p.group == TaxGroup::taxableFee || p.group == TaxGroup::nonTaxableFee) {
            // Percentage fees are taken from the net total alone, so they do not depend on one
            // another.
            calculated.amount = percentOf(out.netTotal, calculated.rate);
            p.done = true;
            (p.group == TaxGroup::taxableFee ? taxableFees : nonTaxableFees) += calculated.amount;
        }
    }

    // Fixed before the loop, so several table taxes do not build on each other. With net 1000,
    // taxable fees 20 and a fixed T3 of 30 the base is 1050, and a 10% table tax is 105.
    const Decimal tableBase = out.netTotal + taxableFees + out.valueDifference + t3Sum;
    for (qsizetype i = 0; i < taxCount; ++i) {
        Pending &p = pending[static_cast<std::size_t>(i)];
        if (p.done || p.group != TaxGroup::tableTax)
            continue;
        CalculatedTax &calculated = out.taxes[i];
        calculated.amount = percentOf(tableBase, calculated.rate);
        tableTaxes += calculated.amount;
        p.done = true;
    }

    // Here the table taxes count as well: 1050 + 105 = 1155, so VAT at 14% is 161.70.
    const Decimal vatBase = out.netTotal + taxableFees + out.valueDifference + tableTaxes + t3Sum;
    // Fees and other taxes stay out of this base: withholding at 1% of the same net 1000 is 10
    // when there is no items discount.
    const Decimal withholdingBase = out.netTotal - out.itemsDiscount;
    for (qsizetype i = 0; i < taxCount; ++i) {
        const Pending &p = pending[static_cast<std::size_t>(i)];
        if (p.done)
            continue;
        CalculatedTax &calculated = out.taxes[i];
        if (p.group == TaxGroup::vat) {
            calculated.amount = percentOf(vatBase, calculated.rate);
            vat += calculated.amount;
        } else if (p.group == TaxGroup::withholding) {
            calculated.amount = percentOf(withholdingBase, calculated.rate);
            withholding += calculated.amount;
        }
        // An unknown tax type keeps the amount 0.
    }

    out.totalTaxableFees = taxableFees;
    // The example ends at 1000 + 161.70 + 105 + 30 + 20 - 10 = 1306.70. The value difference
    // raises the tax bases above but is not itself part of the total.
    out.total = round5(out.netTotal + vat + tableTaxes + t3Sum + taxableFees + nonTaxableFees - out.itemsDiscount
                       - withholding);
    return out;
}

CalculatedInvoice InvoiceCalculator::calculate(const InvoiceDraft &draft) const
{
    CalculatedInvoice out;
    out.lines.reserve(draft.lines.size());
    // Positions are kept instead of pointers, because appending to taxTotals can move its
    // elements.
    QHash<QString, qsizetype> taxTotalIndex; // tax type text as written → position in taxTotals
    Decimal linesTotal;
    TaxKinds kinds(m_codeTables);

    for (const LineDraft &line : draft.lines) {
        CalculatedLine calculated = calculateLine(line, kinds);
        out.totalSalesAmount += calculated.salesTotal;
        out.totalDiscountAmount += calculated.discountAmount;
        out.netAmount += calculated.netTotal;
        out.totalItemsDiscountAmount += calculated.itemsDiscount;
        linesTotal += calculated.total;
        // Totals appear in the order their tax types are first met. Withholding is added like the
        // others; only the line total subtracts it.
        for (const CalculatedTax &tax : calculated.taxes) {
            const auto found = taxTotalIndex.constFind(tax.taxType);
            if (found == taxTotalIndex.cend()) {
                taxTotalIndex.insert(tax.taxType, out.taxTotals.size());
                out.taxTotals.append(TaxTotal{tax.taxType, tax.amount});
            } else {
                out.taxTotals[*found].amount += tax.amount;
            }
        }
        // Moved last, since the sums above still read the line and its taxes.
        out.lines.append(std::move(calculated));
    }

    // Taken off once, after the line totals, so it changes no tax and no net amount: lines of
    // 1306.70 and 500 with an extra discount of 6.70 give 1800.
    out.extraDiscountAmount = round5(valueOr0(draft.extraDiscountAmount));
    out.totalAmount = round5(linesTotal - out.extraDiscountAmount);
    return out;
}

} // namespace ravlo
