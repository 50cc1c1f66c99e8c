/*
 * Checks how a sold receipt becomes the draft of its return. proRated scales the amounts of one
 * line to the returned share of its quantity; returnDraftOf takes over the header, points back at
 * the sale and spreads the units still returnable over the sold lines, giving lines equal to what
 * proRated gives. The tests build lines with soldLine, which mixes discounts and taxes that scale
 * with ones that must not, and flatten results with amounts, so that one string comparison covers
 * a whole line.
 */
#include "domain/receipts/return_draft.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;

namespace {

using ravlo::test::dec;

// An absent amount reads "none", which keeps it apart from an amount of zero.
std::string returnText(const std::optional<Decimal> &d)
{
    return d ? d->toPlainString() : std::string("none");
}

// A line of `quantity` with an amount and a rate of each kind.
ReceiptLineDraft soldLine(const QString &id, const QString &itemCode, std::optional<Decimal> quantity)
{
    ReceiptLineDraft l;
    l.id = id;
    l.description = u"Widget"_s;
    l.itemCode = itemCode;
    l.quantity = std::move(quantity);
    l.unitPrice = Decimal(10);
    // The first discount has no rate, so its 1 scales with the quantity; the second has a rate of
    // 10 and must keep its 7.
    l.commercialDiscounts = {ReceiptDiscountDraft{u"amount"_s, std::nullopt, Decimal(1)},
                             ReceiptDiscountDraft{u"rate"_s, Decimal(10), Decimal(7)}};
    // A rate of 0 counts as having no rate, so this 2 is scaled: a quarter returned gives 0.5.
    l.itemDiscounts = {ReceiptDiscountDraft{u"zero rate"_s, Decimal(0), Decimal(2)}};
    l.additionalCommercialDiscount = ReceiptDiscountDraft{u"extra"_s, std::nullopt, Decimal(3)};
    // Without an amount there is nothing to scale, and the result must stay absent instead of
    // turning into 0.
    l.additionalItemDiscount = ReceiptDiscountDraft{u"no amount"_s, std::nullopt, std::nullopt};
    l.valueDifference = Decimal(6);
    // Unlike a discount, a tax with a rate does have its amount scaled: 14 becomes 3.5 for a
    // quarter.
    l.taxes = {TaxDraft{u"T1"_s, u"V009"_s, Decimal(14), Decimal(14)},
               TaxDraft{u"T3"_s, u"Tbl02"_s, std::nullopt, std::nullopt}};
    return l;
}

// Every amount the returned quantity scales, in one text.
std::string amounts(const ReceiptLineDraft &l)
{
    // Indexes and dereferences without checks, so the line needs the shape soldLine gives it: two
    // commercial discounts, one item discount, both additional discounts and two taxes.
    return "qty " + returnText(l.quantity) + " cd " + returnText(l.commercialDiscounts[0].amount) + "," +
           returnText(l.commercialDiscounts[1].amount) + " id " + returnText(l.itemDiscounts[0].amount) + " acd " +
           returnText(l.additionalCommercialDiscount->amount) + " aid " + returnText(l.additionalItemDiscount->amount) +
           " vd " + returnText(l.valueDifference) + " tax " + returnText(l.taxes[0].amount) + "," + returnText(l.taxes[1].amount);
}

// The share is returned / sold, and scaled amounts come out at five places. For 1 of 3, the tax is
// 14 * 0.333333333333 = 4.666666666662, shown as 4.66667, and the extra discount is
// 0.999999999999, shown as 1. With a sold quantity of zero or none no share exists: the quantity
// becomes the returned one and the amounts stay whole. proRated sets no upper limit, so 3 of 2
// scales by 1.5.
TEST(ProRated, ScalesAmountsByTheReturnedShare)
{
    struct Case
    {
        const char *name;
        std::optional<Decimal> sold;
        Decimal returned;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // 1/3 is cut to 0.333333333333; the discount by rate keeps its amount, the one of rate 0
        // is an amount discount and is scaled.
        {"a third", Decimal(3), Decimal(1),
         "qty 1 cd 0.33333,7 id 0.66667 acd 1 aid none vd 2 tax 4.66667,none"},
        {"a quarter, exact", Decimal(4), Decimal(1), "qty 1 cd 0.25,7 id 0.5 acd 0.75 aid none vd 1.5 tax 3.5,none"},
        {"two thirds", Decimal(3), Decimal(2), "qty 2 cd 0.66667,7 id 1.33333 acd 2 aid none vd 4 tax 9.33333,none"},
        {"all of it", Decimal(4), Decimal(4), "qty 4 cd 1,7 id 2 acd 3 aid none vd 6 tax 14,none"},
        {"sold nothing", Decimal(0), Decimal(2), "qty 2 cd 1,7 id 2 acd 3 aid none vd 6 tax 14,none"},
        {"no quantity", std::nullopt, Decimal(2), "qty 2 cd 1,7 id 2 acd 3 aid none vd 6 tax 14,none"},
        {"more than sold scales up", Decimal(2), Decimal(3), "qty 3 cd 1.5,7 id 3 acd 4.5 aid none vd 9 tax 21,none"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ReceiptLineDraft line = soldLine(u"l1"_s, u"A"_s, c.sold);
        const ReceiptLineDraft result = proRated(line, c.returned);
        EXPECT_EQ(amounts(result), c.expected);
        // Everything that does not come with the quantity stays.
        EXPECT_EQ(result.id, line.id);
        EXPECT_EQ(result.unitPrice, line.unitPrice);
        EXPECT_EQ(result.commercialDiscounts[1].rate, line.commercialDiscounts[1].rate);
        // The rate is a percentage of whatever is returned, so it holds while the amount beside it
        // shrinks.
        EXPECT_EQ(result.taxes[0].rate, line.taxes[0].rate);
        EXPECT_EQ(result.itemCode, line.itemCode);
    }
}

// The tax amount equals the sold quantity, so an exact share gives 1 and a share cut to 0 would
// give 0.
TEST(ProRated, KeepsARatioThatEndsAfterTwelvePlaces)
{
    // 1 of 2^40 is 0.0000000000009094947017729282379150390625: cut to 12 places it would be 0.
    ReceiptLineDraft line = soldLine(u"l1"_s, u"A"_s, dec("1099511627776"));
    line.taxes[0].amount = dec("1099511627776");
    EXPECT_EQ(returnText(proRated(line, Decimal(1)).taxes[0].amount), "1");
    // A ratio that never ends is cut, not rounded: 2/3 gives 0.666666666666.
    line.quantity = Decimal(3);
    // An amount of 10^12 brings all twelve places of the share in front of the point: a rounded
    // share would end in 7, and multiplying before dividing would leave decimals.
    line.taxes[0].amount = dec("1000000000000");
    EXPECT_EQ(returnText(proRated(line, Decimal(2)).taxes[0].amount), "666666666666");
}

// One of two sold units is returnable, so the line is halved while weights, extra discounts,
// contractor and beneficiary are copied whole.
TEST(ReturnDraftOf, TakesTheSaleHeaderAndReferencesIt)
{
    ReceiptDraft sale;
    sale.id = u"sale"_s;
    sale.type = ReceiptType::retail;
    sale.currency = u"USD"_s;
    sale.exchangeRate = Decimal(50);
    sale.orderNameCode = u"ORD"_s;
    sale.deliveryMode = DeliveryMode::transportByOthers;
    sale.grossWeight = Decimal(3);
    sale.netWeight = Decimal(2);
    // Filled in on purpose, as are the return reason and the sales date below: the draft must
    // replace or clear them, not inherit them from the sale.
    sale.referenceUuid = u"ignored"_s;
    sale.returnReason = ReturnReason::international;
    sale.salesIssuedDateTime = DateTime::utc(2024, 1, 1);
    sale.buyer = ReceiptBuyerDraft{PartyType::business, u"987654321"_s, u"Buyer"_s, u"010"_s, u"P-1"_s};
    sale.lines = {soldLine(u"l1"_s, u"A"_s, Decimal(2))};
    sale.extraDiscounts = {ReceiptDiscountDraft{u"loyalty"_s, std::nullopt, Decimal(5)}};
    sale.paymentMethod = PaymentMethod::visa;
    sale.contractor = ContractorDraft{u"C"_s, Decimal(1), Decimal(2)};
    sale.beneficiary = BeneficiaryDraft{Decimal(3), Decimal(4)};
    const ReturnableSale returnable{ReceiptType::retail, DateTime::utc(2024, 5, 1),
                                    {{u"A"_s, ReturnableLine{Decimal(10), Decimal(1)}}}};

    const ReceiptDraft draft = returnDraftOf(sale, u"uuid-of-sale"_s, returnable, u"new"_s);

    // Starting from a copy of the sale means that a field not changed below has to arrive
    // unaltered.
    ReceiptDraft expected = sale;
    expected.id = u"new"_s;
    expected.type = ReceiptType::retailReturn;
    expected.referenceUuid = u"uuid-of-sale"_s;
    expected.returnReason.reset();
    expected.salesIssuedDateTime.reset();
    expected.lines = {proRated(sale.lines[0], Decimal(1))};
    EXPECT_EQ(draft, expected);

    // The returnable still says retail here, so the result shows that the type follows the sale
    // itself.
    sale.type = ReceiptType::sale;
    EXPECT_EQ(returnDraftOf(sale, u"u"_s, returnable, u"n"_s).type, ReceiptType::saleReturn);
}

// Lines are served in order, each getting the smaller of its own quantity and what is left of its
// code. With 7 left for two lines of 5, the first takes 5 and the second 2; a line that would get
// nothing is dropped. The code " a " draws on the key "A", so surrounding spaces and case do not
// matter.
TEST(ReturnDraftOf, HandsOutWhatIsLeftOverTheLinesOfACodeInOrder)
{
    struct Case
    {
        const char *name;
        std::vector<std::pair<const char *, const char *>> sold; // item code, quantity
        std::vector<std::pair<const char *, const char *>> left; // key, max quantity
        std::vector<std::string> expected;                        // line id and quantity
    };
    const std::vector<Case> cases = {
        {"one line, part of it", {{"A", "5"}}, {{"A", "4"}}, {"l1 4"}},
        {"one line, more left than it sold", {{"A", "5"}}, {{"A", "7"}}, {"l1 5"}},
        {"two lines of a code share what is left",
         {{"A", "5"}, {" a ", "5"}},
         {{"A", "7"}},
         {"l1 5", "l2 2"}},
        {"the line after the last unit is left out",
         {{"A", "2"}, {"A", "2"}, {"A", "2"}},
         {{"A", "3"}},
         {"l1 2", "l2 1"}},
        {"exactly the first line", {{"A", "2"}, {"A", "2"}}, {{"A", "2"}}, {"l1 2"}},
        {"codes are handed out apart",
         {{"A", "2"}, {"B", "2"}, {"A", "2"}},
         {{"A", "3"}, {"B", "2"}},
         {"l1 2", "l2 2", "l3 1"}},
        {"nothing left of a code", {{"A", "2"}, {"B", "2"}}, {{"A", "0"}, {"B", "1"}}, {"l2 1"}},
        {"a code the remainder does not know", {{"A", "2"}, {"C", "2"}}, {{"A", "2"}}, {"l1 2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReceiptDraft sale;
        sale.id = u"sale"_s;
        // Ids follow the position in the sale, from l1, so the expected text tells which lines
        // survived.
        for (std::size_t i = 0; i < c.sold.size(); ++i)
            sale.lines.append(soldLine(u"l"_s + QString::number(i + 1), QString::fromLatin1(c.sold[i].first),
                                       dec(c.sold[i].second)));
        ReturnableSale returnable;
        for (const auto &[key, max] : c.left)
            returnable.lines.append({QString::fromLatin1(key), ReturnableLine{Decimal(10), dec(max)}});

        const ReceiptDraft draft = returnDraftOf(sale, u"u"_s, returnable, u"n"_s);
        std::vector<std::string> lines;
        for (const ReceiptLineDraft &l : draft.lines)
            lines.push_back(l.id.toStdString() + " " + returnText(l.quantity));
        EXPECT_EQ(lines, c.expected);
    }
}

// The share is 4 / 5 = 0.8, so the tax is 14 * 0.8 = 11.2; this shows that returnDraftOf adjusts
// the amounts along with the quantity.
TEST(ReturnDraftOf, ScalesALineThatIsOnlyPartlyReturned)
{
    ReceiptDraft sale;
    sale.id = u"sale"_s;
    sale.lines = {soldLine(u"l1"_s, u"A"_s, Decimal(5))};
    const ReturnableSale returnable{ReceiptType::sale, DateTime(), {{u"A"_s, ReturnableLine{Decimal(10), Decimal(4)}}}};
    const ReceiptDraft draft = returnDraftOf(sale, u"u"_s, returnable, u"n"_s);
    // Stops the test here if the line was dropped, since the next check reads the first element.
    ASSERT_EQ(draft.lines.size(), 1);
    EXPECT_EQ(amounts(draft.lines[0]), "qty 4 cd 0.8,7 id 1.6 acd 2.4 aid none vd 4.8 tax 11.2,none");
}

} // namespace
