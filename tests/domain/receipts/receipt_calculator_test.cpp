/*
 * Checks the arithmetic of receipts, first for single lines and then for whole receipts. Small
 * builders make draft lines, discounts and taxes from decimal text, the shared calculator turns
 * them into calculated amounts, and the text overloads flatten the result so that one string
 * comparison covers a whole line. A line runs from sale through commercial discounts to net, then
 * through item discounts and taxes to its total; a receipt adds up its lines and takes off the
 * extra discounts. Amounts are rounded to five decimals, halves away from zero, and the expected
 * texts depend on that at each step.
 */
#include "domain/receipts/receipt_calculator.h"

#include "../services/invoice_test_tables.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

using ravlo::test::dec;

// A null pointer stands for an absent value, which lets the cases leave out a quantity or a price.
// That is not the same input as "0".
std::optional<Decimal> opt(const char *text)
{
    return text ? std::optional<Decimal>(dec(text)) : std::nullopt;
}

// Sets the rate and leaves the amount absent; byAmount does the reverse. A case that needs both at
// once spells out the draft itself.
ReceiptDiscountDraft byRate(const char *rate)
{
    return {u"by rate"_s, dec(rate), std::nullopt};
}

ReceiptDiscountDraft byAmount(const char *amount)
{
    return {u"by amount"_s, std::nullopt, dec(amount)};
}

// The rate is a percentage: 14 on a base of 100 gives 14. The amount stays absent, so the tax must
// be worked out from its base.
TaxDraft rateTax(const char *type, const char *subType, const char *rate)
{
    return {QString::fromLatin1(type), QString::fromLatin1(subType), dec(rate), std::nullopt};
}

TaxDraft amountTax(const char *type, const char *subType, const char *amount)
{
    return {QString::fromLatin1(type), QString::fromLatin1(subType), std::nullopt, dec(amount)};
}

ReceiptLineDraft line(const char *quantity, const char *unitPrice)
{
    ReceiptLineDraft l;
    l.id = u"l"_s;
    l.quantity = opt(quantity);
    l.unitPrice = opt(unitPrice);
    return l;
}

std::string text(const Decimal &d)
{
    return d.toPlainString();
}

// "none" keeps an absent additional discount apart from one that came to 0.
std::string text(const std::optional<Decimal> &d)
{
    return d ? text(*d) : std::string("none");
}

std::string text(const QList<Decimal> &list)
{
    std::string out = "[";
    for (qsizetype i = 0; i < list.size(); ++i)
        out += (i ? "," : "") + text(list[i]);
    return out + "]";
}

// The whole line as one text, so that a failure shows every amount at once.
std::string text(const CalculatedReceiptLine &l)
{
    // In "cd [20]+18" the brackets hold the listed commercial discounts and the number after the
    // plus is the additional one. The "id" part shows item discounts the same way.
    return "sale " + text(l.totalSale) + " cd " + text(l.commercialDiscounts) + "+" + text(l.additionalCommercialDiscount)
           + " net " + text(l.netSale) + " id " + text(l.itemDiscounts) + "+" + text(l.additionalItemDiscount)
           + " taxes " + text(l.taxAmounts) + " total " + text(l.total);
}

const ReceiptCalculator &calculator()
{
    // Built on the first call and then reused by all tests, so the code tables are loaded once. It
    // is const, and the tests only read from it.
    static const ReceiptCalculator c(test::invoiceCodeTables());
    return c;
}

} // namespace

TEST(ReceiptCalculator, LinesComputeEveryAmountToTheFifthDecimal)
{
    // The first three cases isolate rounding: 3 x 33.333335 = 100.000005 becomes 100.00001, its
    // negative becomes -100.00001, and 3 x 33.333333 = 99.999999 becomes 100.
    const struct
    {
        const char *name;
        ReceiptLineDraft line;
        const char *expected;
    } cases[] = {
        {"exact half rounds up", line("3", "33.333335"), "sale 100.00001 cd []+none net 100.00001 id []+none taxes [] total 100.00001"},
        {"negative half rounds away from zero", line("3", "-33.333335"),
         "sale -100.00001 cd []+none net -100.00001 id []+none taxes [] total -100.00001"},
        {"below half rounds to the whole", line("3", "33.333333"), "sale 100 cd []+none net 100 id []+none taxes [] total 100"},
        {"additional commercial discount on what the list left",
         [] {
             // The list takes 10% of 200 = 20. The additional rate then applies to the remaining
             // 180, giving 18 and not 20, so the net is 162.
             ReceiptLineDraft l = line("2", "100");
             l.commercialDiscounts = {byRate("10")};
             l.additionalCommercialDiscount = byRate("10");
             return l;
         }(),
         "sale 200 cd [20]+18 net 162 id []+none taxes [] total 162"},
        {"rate wins over amount, amounts rounded",
         [] {
             ReceiptLineDraft l = line("2", "100");
             // The first discount has both parts and its rate wins: 10% of 200 = 20, not 5. A rate
             // of 0 counts as not given, so the third uses its amount 2. With 1.234565 rounded to
             // 1.23457 and the additional 0.5, the net is 200 - 23.73457 = 176.26543.
             l.commercialDiscounts = {{u"both"_s, dec("10"), dec("5")}, byAmount("1.234565"), {u"zero rate"_s, dec("0"), dec("2")}};
             l.additionalCommercialDiscount = byAmount("0.5");
             return l;
         }(),
         "sale 200 cd [20,1.23457,2]+0.5 net 176.26543 id []+none taxes [] total 176.26543"},
        {"no quantity: rates give 0, fixed amounts still count by their group",
         [] {
             ReceiptLineDraft l = line(nullptr, "50");
             l.commercialDiscounts = {byRate("10")};
             l.itemDiscounts = {byRate("10")};
             // The net is 0, so the T4 rate yields 0, and the T14 amount enters the total without
             // raising the VAT base. The total is 7 + 2 + 1 + 1.26 = 11.26.
             l.taxes = {amountTax("T3", "Tbl02", "7"),  amountTax("T6", "ST02", "2"),  amountTax("T14", "RD02", "1"),
                        amountTax("T1", "V900", "4"),   rateTax("T1", "V009", "14"),    rateTax("T4", "W010", "1")};
             return l;
         }(),
         // VAT 14 of (T3 7 + taxable fee 2); the fixed VAT amount belongs to no sum, so stays out of the total.
         "sale 0 cd [0]+none net 0 id [0]+none taxes [7,2,1,4,1.26,0] total 11.26"},
        {"no unit price", line("4", nullptr), "sale 0 cd []+none net 0 id []+none taxes [] total 0"},
        {"fee, table tax and VAT stack; value difference only in their bases",
         [] {
             ReceiptLineDraft l = line("1", "100");
             l.valueDifference = dec("10");
             // VAT is listed first but depends on the other two, so list order must not decide the
             // order of calculation. The fee is 5% of 100 = 5, the table tax 10% of 100 + 10 + 5 =
             // 11.5, and VAT 14% of 126.5 = 17.71. The value difference of 10 is not in the total.
             l.taxes = {rateTax("T1", "V009", "14"), rateTax("T2", "Tbl01", "10"), rateTax("T5", "ST01", "5")};
             return l;
         }(),
         "sale 100 cd []+none net 100 id []+none taxes [17.71,11.5,5] total 134.21"},
        {"non-taxable fee enters the total but no base",
         [] {
             ReceiptLineDraft l = line("1", "100");
             // VAT stays 14% of 100. Had the fee of 2 entered the base, it would be 14.28.
             l.taxes = {rateTax("T1", "V009", "14"), rateTax("T13", "RD01", "2")};
             return l;
         }(),
         "sale 100 cd []+none net 100 id []+none taxes [14,2] total 116"},
        {"withholding deducts listed item discounts only, the total both",
         [] {
             ReceiptLineDraft l = line("1", "100");
             l.itemDiscounts = {byAmount("10")};
             l.additionalItemDiscount = byAmount("5");
             // The base is 100 - 10 = 90, so 0.9 is withheld. The total is 100 - 10 - 5 - 0.9 =
             // 84.1: T4 is subtracted where the other taxes are added.
             l.taxes = {rateTax("T4", "W010", "1")};
             return l;
         }(),
         "sale 100 cd []+none net 100 id [10]+5 taxes [0.9] total 84.1"},
        {"additional item discount by rate on what the list left",
         [] {
             ReceiptLineDraft l = line("1", "100");
             l.itemDiscounts = {byRate("10")};
             // Works like the commercial pair: 10% of 100 = 10, then 10% of the remaining 90 = 9,
             // leaving 81.
             l.additionalItemDiscount = byRate("10");
             return l;
         }(),
         "sale 100 cd []+none net 100 id [10]+9 taxes [] total 81"},
        {"unknown tax is 0, tax type in any case",
         [] {
             ReceiptLineDraft l = line("1", "100");
             // X9 still keeps its place in the list with 0, so results line up with the draft's
             // taxes. VAT is 10% of 100 + 10 = 11.
             l.taxes = {rateTax("X9", "Z", "10"), rateTax("t2", "Tbl01", "10"), rateTax("t1", "V009", "10")};
             return l;
         }(),
         "sale 100 cd []+none net 100 id []+none taxes [0,10,11] total 121"},
        {"tiny tax rounds half away from zero",
         [] {
             ReceiptLineDraft l = line("1", "0.00005");
             // 10% of 0.00005 is 0.000005, exactly half of the last kept decimal, and rounds up to
             // 0.00001.
             l.taxes = {rateTax("T1", "V009", "10")};
             return l;
         }(),
         "sale 0.00005 cd []+none net 0.00005 id []+none taxes [0.00001] total 0.00006"},
        {"discount above the sale is not clamped",
         [] {
             ReceiptLineDraft l = line("1", "10");
             l.commercialDiscounts = {byAmount("15")};
             // The net is 10 - 15 = -5 and the tax follows its sign, so the total is -5.5.
             l.taxes = {rateTax("T1", "V009", "10")};
             return l;
         }(),
         "sale 10 cd [15]+none net -5 id []+none taxes [-0.5] total -5.5"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text(calculator().calculateLine(c.line)), c.expected) << c.name;
}

TEST(ReceiptCalculator, TaxTotalsFollowFirstAppearanceAndIgnoreLetterCase)
{
    ReceiptDraft d;
    d.id = u"d"_s;
    ReceiptLineDraft first = line("1", "100");
    first.taxes = {rateTax("t1", "V009", "14")};
    ReceiptLineDraft second = line("1", "50");
    // T4 comes first in this line, but T1 was already seen in the first one and keeps the first
    // place. T1 adds up to 14 + 7 = 21, and this line totals 50 + 7 - 0.5 = 56.5.
    second.taxes = {rateTax("T4", "W010", "1"), rateTax("T1", "V009", "14")};
    d.lines = {first, second};

    const CalculatedReceipt r = calculator().calculate(d);
    ASSERT_EQ(r.taxTotals.size(), 2u);
    EXPECT_EQ(r.taxTotals[0].first, u"T1"_s);
    EXPECT_EQ(text(r.taxTotals[0].second), "21");
    EXPECT_EQ(r.taxTotals[1].first, u"T4"_s);
    EXPECT_EQ(text(r.taxTotals[1].second), "0.5");
    EXPECT_EQ(r.taxTotal(u"T1"_s), dec("21"));
    // Grouping folds "t1" into "T1", but the lookup does not: callers must pass the upper-case
    // type.
    EXPECT_EQ(r.taxTotal(u"t1"_s), std::nullopt);
    EXPECT_EQ(text(r.totalAmount), "170.5"); // 114 + 56.5
}

TEST(ReceiptCalculator, ReceiptTotalsAddTheLinesAndDeductExtraDiscounts)
{
    const auto draftOf = [](QList<ReceiptLineDraft> lines, QList<ReceiptDiscountDraft> extra) {
        ReceiptDraft d;
        d.id = u"d"_s;
        d.lines = std::move(lines);
        d.extraDiscounts = std::move(extra);
        return d;
    };
    ReceiptLineDraft taxed = line("2", "100");
    taxed.taxes = {rateTax("T1", "V009", "14")}; // total 228
    ReceiptLineDraft discounted = line("2", "100");
    discounted.commercialDiscounts = {byRate("10")};
    discounted.additionalCommercialDiscount = byRate("10"); // net 162
    ReceiptLineDraft withheld = line("1", "100");
    withheld.itemDiscounts = {byAmount("10")};
    withheld.additionalItemDiscount = byAmount("5");
    withheld.taxes = {rateTax("T4", "W010", "1")}; // total 84.1

    // A rate among the extra discounts applies to the receipt's net amount, not to the total with
    // tax: 5% of 200 = 10, so 228 becomes 218. Amounts are rounded before they are deducted, so
    // 3.333335 takes off 3.33334. In the third case the commercial sum is 20 + 18 = 38, the item
    // sum 10 + 5 = 15 and the total 162 + 84.1 = 246.1.
    const struct
    {
        const char *name;
        ReceiptDraft draft;
        const char *sales, *commercial, *items, *net, *extra, *total;
    } cases[] = {
        {"extra discount by rate on the net amount", draftOf({taxed}, {byRate("5")}), "200", "0", "0", "200", "[10]",
         "218"},
        {"extra discounts by rate and rounded amount", draftOf({taxed}, {byRate("5"), byAmount("3.333335")}), "200",
         "0", "0", "200", "[10,3.33334]", "214.66666"},
        {"discounts add up with their additional ones", draftOf({discounted, withheld}, {}), "300", "38", "15",
         "262", "[]", "246.1"},
        {"no lines: an extra amount still lowers the total", draftOf({}, {byAmount("3"), byRate("10")}), "0", "0", "0",
         "0", "[3,0]", "-3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CalculatedReceipt r = calculator().calculate(c.draft);
        // Must stop the case on a mismatch, since the sums below mean little if a line was lost.
        ASSERT_EQ(r.lines.size(), c.draft.lines.size());
        EXPECT_EQ(text(r.totalSales), c.sales);
        EXPECT_EQ(text(r.totalCommercialDiscount), c.commercial);
        EXPECT_EQ(text(r.totalItemsDiscount), c.items);
        EXPECT_EQ(text(r.netAmount), c.net);
        EXPECT_EQ(text(r.extraDiscounts), c.extra);
        EXPECT_EQ(text(r.totalAmount), c.total);
        if (c.draft.lines.isEmpty()) {
            EXPECT_TRUE(r.taxTotals.empty());
        }
    }
}

TEST(ReceiptCalculator, EachLineIsCalculatedAsOnItsOwn)
{
    // The price sits on the rounding edge, so any difference in rounding between calculate and
    // calculateLine would show in the comparison.
    ReceiptLineDraft a = line("3", "33.333335");
    a.taxes = {rateTax("T1", "V009", "14")};
    ReceiptLineDraft b = line("1", "7.5");
    b.commercialDiscounts = {byRate("50")};
    ReceiptDraft d;
    d.id = u"d"_s;
    d.lines = {a, b};
    const CalculatedReceipt r = calculator().calculate(d);
    ASSERT_EQ(r.lines.size(), 2);
    EXPECT_EQ(r.lines[0], calculator().calculateLine(a));
    EXPECT_EQ(r.lines[1], calculator().calculateLine(b));
}
