/*
 * Checks the rules that decide what the cards of the receipt editor show and how they change a
 * draft. The functions under test take a draft, an editor state or plain values and return a
 * result, so each test builds its input, calls and compares, with no database or controller. Some
 * tests walk through whole enums, so a newly added receipt type or industry is checked against the
 * general rule as well. Others use tables of rows, with a trace naming the row that failed.
 */
#include "presentation/features/receipts/receipt_card_rules.h"

#include "domain/receipts/receipt_codes.h"
#include "l10n/app_localizations.h"
#include "l10n/formats.h"
#include "support/scoped_time_zone.h"

#include <gtest/gtest.h>

namespace ravlo {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace receipt_cards;

Decimal cardDec(const char *text)
{
    return Decimal::fromString(text);
}

ReceiptDraft ofType(ReceiptType type)
{
    ReceiptDraft d;
    d.type = type;
    return d;
}

// The order card's fields per industry and kind of receipt; hasFields is their union.
TEST(ReceiptCardRulesTest, TheOrderCardShowsTheFieldsOfTheTypeAndItsIndustry)
{
    using R = FieldRule;
    struct Row
    {
        ReceiptType type;
        R returnDetails, order, delivery, weights;
    };
    // Returns differ from their sale in the return details alone: optional with a reference,
    // required without one. Banking has no order fields in either direction.
    const Row rows[] = {
        {ReceiptType::sale, R::none, R::optional, R::optional, R::optional},
        {ReceiptType::saleReturn, R::optional, R::optional, R::optional, R::optional},
        {ReceiptType::returnWithoutReference, R::required, R::optional, R::optional, R::optional},
        {ReceiptType::coffeeRestaurant, R::none, R::optional, R::required, R::none},
        {ReceiptType::banking, R::none, R::none, R::none, R::none},
        {ReceiptType::bankingReturn, R::none, R::none, R::none, R::none},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(valueName(row.type).toStdString());
        const OrderRules rules = orderRules(ofType(row.type));
        EXPECT_EQ(rules.returnDetails, row.returnDetails);
        EXPECT_EQ(rules.orderNameCode, row.order);
        EXPECT_EQ(rules.deliveryMode, row.delivery);
        EXPECT_EQ(rules.weights, row.weights);
    }
    // Over all types: fields exactly when one of the rules is not none, or a reference shows.
    for (int i = 0; i < int(EnumNames<ReceiptType>::values.size()); ++i) {
        // The cast relies on the enum values running from 0 without gaps, in step with the list of
        // names.
        const auto type = static_cast<ReceiptType>(i);
        SCOPED_TRACE(valueName(type).toStdString());
        const ReceiptIndustry ind = industry(type);
        const bool any = orderNameCodeRule(ind) != R::none || deliveryModeRule(ind) != R::none
                         || weightsRule(ind) != R::none || type == ReceiptType::returnWithoutReference
                         || type == ReceiptType::saleReturn;
        ReceiptDraft d = ofType(type);
        EXPECT_EQ(orderHasFields(d), any);
        // A reference already in the draft has to stay visible, so it opens the fields even for
        // banking, where the rules above are all none.
        d.referenceUuid = QString(64, u'a');
        EXPECT_TRUE(orderHasFields(d));
    }
}

TEST(ReceiptCardRulesTest, ContractorMethodsOnlyWhereTheIndustryPaysWithContractors)
{
    for (int i = 0; i < int(EnumNames<ReceiptIndustry>::values.size()); ++i) {
        const auto ind = static_cast<ReceiptIndustry>(i);
        SCOPED_TRACE(valueName(ind).toStdString());
        // The methods depend on the draft's type, so each industry is tested through the sale type
        // that belongs to it.
        const QList<PaymentMethod> methods = methodsOf(ofType(saleType(ind)));
        const bool contractors = ind == ReceiptIndustry::general || ind == ReceiptIndustry::professional;
        EXPECT_EQ(methods.contains(PaymentMethod::cashWithContractor), contractors);
        EXPECT_EQ(methods.contains(PaymentMethod::visaWithContractor), contractors);
        // The two contractor methods are the whole difference between 9 and 7. They sit inside the
        // list, since cash stays first and others stays last either way.
        EXPECT_EQ(methods.size(), contractors ? 9 : 7);
        EXPECT_EQ(methods.first(), PaymentMethod::cash);
        EXPECT_EQ(methods.last(), PaymentMethod::others);
    }
}

TEST(ReceiptCardRulesTest, TheOrderSummaryJoinsWhatIsSet)
{
    const AppLocalizations &en = appLocalizations(AppLanguage::en);
    const AppLocalizations &ar = appLocalizations(AppLanguage::ar);
    ReceiptDraft d;
    EXPECT_EQ(orderSummary(d, en), u"Add details"_s);
    EXPECT_EQ(orderSummary(d, ar), u"إضافة بيانات"_s);
    d.orderNameCode = u"  Table 4 "_s;
    d.deliveryMode = DeliveryMode::transportedByCompany;
    // The code is trimmed first and isolated afterwards, so the spaces around the typed text do
    // not end up inside the isolated part.
    const QString code = Formats::isolate(u"Table 4"_s);
    EXPECT_EQ(orderSummary(d, en), code + u" · Delivered by us"_s);
    // The reason is appended after the delivery mode: the parts keep a fixed order, whatever order
    // the draft was filled in.
    d.returnReason = ReturnReason::international;
    EXPECT_EQ(orderSummary(d, en), code + u" · Delivered by us · Sold outside Egypt"_s);
    EXPECT_TRUE(isOrderPath(u"deliveryMode"_s));
    EXPECT_FALSE(isOrderPath(u"currency"_s));
}

// A picked day is noon UTC; today is never later than now, so it is never "in the future".
TEST(ReceiptCardRulesTest, AnOriginalSaleDateIsNoonUtcButTodayNeverLaterThanNow)
{
    const test::ScopedTimeZone cairo("Africa/Cairo");
    struct Row
    {
        const char *name;
        QDate day;
        DateTime now;
        DateTime stored;
    };
    // Cairo is two hours ahead of UTC on these March dates. At 14:00 UTC noon has passed and is
    // stored; at 08:00 UTC noon is still to come, so now is stored instead. In the last row it is
    // already 2 March in Cairo while UTC has 1 March 23:00, and noon of the picked day would lie
    // 13 hours ahead.
    const Row rows[] = {
        {"31 January, another day", QDate(2024, 1, 31), DateTime::utc(2024, 3, 1, 8), DateTime::utc(2024, 1, 31, 12)},
        {"today at 10:00 in Cairo", QDate(2024, 3, 1), DateTime::utc(2024, 3, 1, 8), DateTime::utc(2024, 3, 1, 8)},
        {"today at 16:00 in Cairo", QDate(2024, 3, 1), DateTime::utc(2024, 3, 1, 14), DateTime::utc(2024, 3, 1, 12)},
        {"today at 01:00 in Cairo", QDate(2024, 3, 2), DateTime::utc(2024, 3, 1, 23), DateTime::utc(2024, 3, 1, 23)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const DateTime stored = originalSaleDate(row.day, row.now);
        EXPECT_TRUE(stored.isAtSameMomentAs(row.stored));
        EXPECT_FALSE(stored.isAfter(row.now));
    }
}

TEST(ReceiptCardRulesTest, TheCurrencyKeepsItsRateOnlyAwayFromPounds)
{
    ReceiptDraft d;
    d.currency = u"USD"_s;
    d.exchangeRate = cardDec("48.5");
    struct Row
    {
        const char *code;
        const char *stored;
        bool rateKept;
    };
    // The comparison with EGP ignores case but leaves the typed code as it is, so "egp" stays
    // lower-case and still loses its rate. A blank code falls back to "EGP".
    const Row rows[] = {{"EUR", "EUR", true}, {"egp", "egp", false}, {"", "EGP", false}, {"  ", "EGP", false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.code);
        const ReceiptDraft after = withCurrency(d, QString::fromLatin1(row.code));
        EXPECT_EQ(after.currency, QString::fromLatin1(row.stored));
        EXPECT_EQ(after.exchangeRate.has_value(), row.rateKept);
    }
    for (const char *path : {"currency", "exchangeRate", "extraDiscounts.1.description", "extraDiscounts"})
        EXPECT_TRUE(isMorePath(QString::fromLatin1(path))) << path;
    // A path matches as a whole or up to a dot: "currencyCode2" begins with "currency" but is a
    // different field.
    for (const char *path : {"contractor.amount", "currencyCode2", "lines.l1.quantity"})
        EXPECT_FALSE(isMorePath(QString::fromLatin1(path))) << path;
}

// The card shows the first extra discount only: the others a copy or an import brought stay.
TEST(ReceiptCardRulesTest, TheExtraDiscountChangesOnlyTheFirstOne)
{
    ReceiptDraft two;
    two.extraDiscounts = {ReceiptDiscountDraft{u"Loyalty"_s, cardDec("5"), std::nullopt},
                          ReceiptDiscountDraft{u"Coupon"_s, std::nullopt, cardDec("3")}};
    ReceiptDraft changed = withExtraDiscount(two, cardDec("7"), u"Discount"_s);
    ASSERT_EQ(changed.extraDiscounts.size(), 2);
    // The existing description wins over the one passed in, and the new 7 replaces the old 5 in
    // the other slot, so the discount does not carry two values at once.
    EXPECT_EQ(changed.extraDiscounts[0], (ReceiptDiscountDraft{u"Loyalty"_s, std::nullopt, cardDec("7")}));
    EXPECT_EQ(changed.extraDiscounts[1], two.extraDiscounts[1]);
    // No value and zero both mean that the discount is removed, and the second one then moves up
    // to first place.
    for (const std::optional<Decimal> &none : {std::optional<Decimal>(), std::optional(cardDec("0"))}) {
        const ReceiptDraft removed = withExtraDiscount(two, none, u"Discount"_s);
        ASSERT_EQ(removed.extraDiscounts.size(), 1);
        EXPECT_EQ(removed.extraDiscounts[0], two.extraDiscounts[1]);
    }
    // With no discount to change, one is created, and here the passed description is used.
    const ReceiptDraft fresh = withExtraDiscount(ReceiptDraft{}, cardDec("2.5"), u"خصم"_s);
    ASSERT_EQ(fresh.extraDiscounts.size(), 1);
    EXPECT_EQ(fresh.extraDiscounts[0], (ReceiptDiscountDraft{u"خصم"_s, std::nullopt, cardDec("2.5")}));
}

TEST(ReceiptCardRulesTest, TheWalkInRowStandsForAnAnonymousIndividual)
{
    ReceiptEditorState s;
    ValidationIssue tooLong;
    tooLong.path = u"buyer.mobileNumber"_s;
    tooLong.code = IssueCode::tooLong;
    // The issue exists but its field is untouched, so it is not visible yet and does not open the
    // buyer fields.
    s.issues = {tooLong};
    EXPECT_TRUE(showsWalkIn(s, false));
    EXPECT_FALSE(showsWalkIn(s, true)); // tapped: stays open
    s.touched.insert(u"buyer.mobileNumber"_s);
    EXPECT_FALSE(showsWalkIn(s, false)); // a visible buyer problem
    s.touched.clear();
    s.draft.buyer.type = PartyType::business;
    EXPECT_FALSE(showsWalkIn(s, false));
    s.draft.buyer.type = PartyType::person;
    // A single space already counts as a name here, so the row gives way as soon as something is
    // typed.
    s.draft.buyer.name = u" "_s;
    EXPECT_FALSE(showsWalkIn(s, false));
    s.draft.buyer.name.clear();
    s.draft.type = ReceiptType::utility; // a payment reference is required
    EXPECT_FALSE(showsWalkIn(s, false));

    SavedReceiver saved;
    saved.party.type = PartyType::business;
    saved.party.id = u" 200300400 "_s;
    saved.party.name = u" Buyer Co "_s;
    ReceiptBuyerDraft typed;
    typed.mobileNumber = u"0100"_s;
    typed.paymentNumber = u"P-1"_s;
    // The saved party replaces type, id and name, trimmed. The payment number belongs to this
    // receipt and not to the customer, so it is kept.
    const ReceiptBuyerDraft chosen = withSavedCustomer(typed, saved);
    EXPECT_EQ(chosen.type, PartyType::business);
    EXPECT_EQ(chosen.id, u"200300400"_s);
    EXPECT_EQ(chosen.name, u"Buyer Co"_s);
    EXPECT_EQ(chosen.mobileNumber, u"0100"_s); // none saved: the typed one stays
    EXPECT_EQ(chosen.paymentNumber, u"P-1"_s);
    saved.mobileNumber = u"0111"_s;
    EXPECT_EQ(withSavedCustomer(typed, saved).mobileNumber, u"0111"_s);
}

} // namespace
} // namespace ravlo
