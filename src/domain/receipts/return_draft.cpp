/*
 * Turns a stored sale into the draft of its return and cuts single lines down to a smaller
 * quantity. returnDraftOf copies the sale's header, then walks its lines in order against a
 * running balance per item code. A line the balance covers is copied, and the line that exhausts
 * it goes through proRated, which derives one ratio and applies it to the line's amounts. The sale
 * and the returnable quantities are only read.
 */
#include "domain/receipts/return_draft.h"

#include "core/utils/decimal_eta.h"
#include "domain/receipts/receipt_codes.h"

#include <QHash>

#include <algorithm>
#include <optional>
#include <string>

namespace ravlo {

namespace {

constexpr int kCutRatioPlaces = 12;

// Digits of the value without sign, point, leading or trailing zeros.
int significantDigits(const Decimal &value)
{
    std::string digits;
    for (const char c : value.stripped().toPlainString()) {
        if (c >= '0' && c <= '9')
            digits += c;
    }
    // 0.05 collects "005" and counts 1; zero has no such digit and counts 0.
    const auto first = digits.find_first_not_of('0');
    return first == std::string::npos ? 0 : int(digits.size() - first);
}

// part ÷ whole, exact when the quotient ends, otherwise cut towards zero to 12 places. An ending
// quotient has at most (places of part) + log2(digits of whole) places, which 4 per digit covers.
Decimal ratioOf(const Decimal &part, const Decimal &whole)
{
    // For 1 ÷ 8 the bound is 0 + 4 + 1 = 5 places, enough for 0.125.
    const int bound = std::min(part.fractionDigits() + 4 * significantDigits(whole) + 1, Decimal::kMaxScale);
    const Decimal exact = part.divided(whole, bound, Decimal::Rounding::TowardZero);
    // Multiplying back proves exactness: 1 ÷ 3 at 5 places gives 0.33333, and times 3 that is
    // 0.99999, not 1.
    if (exact * whole == part)
        return exact.stripped();
    return part.divided(whole, kCutRatioPlaces, Decimal::Rounding::TowardZero);
}

std::optional<Decimal> scaled(const std::optional<Decimal> &value, const Decimal &ratio)
{
    // An absent amount stays absent instead of becoming zero.
    if (!value)
        return std::nullopt;
    return round5(*value * ratio);
}

ReceiptDiscountDraft scaled(ReceiptDiscountDraft discount, const Decimal &ratio)
{
    if (!discount.byRate())
        discount.amount = scaled(discount.amount, ratio);
    return discount;
}

} // namespace

ReceiptLineDraft proRated(const ReceiptLineDraft &line, const Decimal &quantity)
{
    ReceiptLineDraft result = line;
    result.quantity = quantity;
    const Decimal sold = line.quantity.value_or(Decimal(0));
    // Keeps a zero or negative divisor out of ratioOf, and leaves the amounts of a whole line
    // unrounded.
    if (!sold.isPositive() || quantity == sold)
        return result;

    // Returning 3 of 4 gives 0.75, so a discount amount of 10 becomes 7.5.
    const Decimal ratio = ratioOf(quantity, sold);
    for (ReceiptDiscountDraft &discount : result.commercialDiscounts)
        discount = scaled(discount, ratio);
    for (ReceiptDiscountDraft &discount : result.itemDiscounts)
        discount = scaled(discount, ratio);
    if (result.additionalCommercialDiscount)
        result.additionalCommercialDiscount = scaled(*result.additionalCommercialDiscount, ratio);
    if (result.additionalItemDiscount)
        result.additionalItemDiscount = scaled(*result.additionalItemDiscount, ratio);
    result.valueDifference = scaled(result.valueDifference, ratio);
    for (TaxDraft &tax : result.taxes)
        tax.amount = scaled(tax.amount, ratio);
    return result;
}

ReceiptDraft returnDraftOf(const ReceiptDraft &sale, const QString &saleUuid, const ReturnableSale &returnable,
                           const QString &newId)
{
    ReceiptDraft draft;
    draft.id = newId;
    draft.type = returnType(industry(saleType(sale.type)));
    draft.currency = sale.currency;
    draft.exchangeRate = sale.exchangeRate;
    draft.orderNameCode = sale.orderNameCode;
    draft.deliveryMode = sale.deliveryMode;
    draft.grossWeight = sale.grossWeight;
    draft.netWeight = sale.netWeight;
    draft.referenceUuid = saleUuid;
    draft.buyer = sale.buyer;
    draft.extraDiscounts = sale.extraDiscounts;
    draft.paymentMethod = sale.paymentMethod;
    draft.contractor = sale.contractor;
    draft.beneficiary = sale.beneficiary;

    // What is still to be handed out per item code.
    QHash<QString, Decimal> left;
    for (const auto &[key, line] : returnable.lines)
        left.insert(key, line.maxQuantity);

    for (const ReceiptLineDraft &line : sale.lines) {
        // The keys of returnable.lines must already be trimmed and upper-case, or the line is not
        // found and drops out.
        const auto it = left.find(line.itemCode.trimmed().toUpper());
        if (it == left.end() || !it->isPositive())
            continue;
        const Decimal sold = line.quantity.value_or(Decimal(0));
        // With 5 left and lines of 3 and 4, the first is kept whole and the second is cut to 2.
        if (*it >= sold) {
            draft.lines.append(line);
            // Subtracting a negative quantity would raise the balance and allow too much to be
            // returned.
            if (sold.isPositive())
                *it -= sold;
        } else {
            draft.lines.append(proRated(line, *it));
            *it = Decimal(0);
        }
    }
    return draft;
}

} // namespace ravlo
