/*
 * Checks the receipt enumerations: their short codes, the links between industries, sale types and
 * return types, and the rules that say which fields an industry needs. Codes are parsed leniently
 * into optional values, while the mapping functions turn an industry into its sale and return type
 * and back. Most tests walk enumValues, so a newly added value is checked without being listed
 * here. The rule table and the counts are written out by hand and must be extended with it.
 */
#include "domain/receipts/receipt_codes.h"

#include <gtest/gtest.h>

#include <set>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

TEST(ReceiptCodes, TypeCodesReadBackTrimmedAndInAnyCase)
{
    // Spaces, tabs and line breaks around a code are dropped and case is ignored. Empty, blank,
    // null and unknown text all give no value instead of an error, so the caller has to handle
    // nullopt.
    const std::pair<QString, std::optional<ReceiptType>> cases[] = {
        {u"  rwr "_s, ReceiptType::returnWithoutReference},
        {u"S"_s, ReceiptType::sale},
        {u"r"_s, ReceiptType::saleReturn},
        {u"sc"_s, ReceiptType::coffeeRestaurant},
        {u"\tRu\n"_s, ReceiptType::utilityReturn},
        {u""_s, std::nullopt},
        {u"   "_s, std::nullopt},
        {u"X"_s, std::nullopt},
        {u"sale"_s, std::nullopt}, // names are not codes
        {QString(), std::nullopt},
    };
    for (const auto &[text, type] : cases)
        EXPECT_EQ(tryParseReceiptType(text), type) << text.toStdString();
}

TEST(ReceiptCodes, SmallCodeListsReadBackByCode)
{
    EXPECT_EQ(tryParsePaymentMethod(u"cc"), PaymentMethod::cashWithContractor);
    EXPECT_EQ(tryParsePaymentMethod(u" vo "), PaymentMethod::vouchers);
    // "cash" is the name of a value, not its code, and is refused just as "sale" is above.
    EXPECT_EQ(tryParsePaymentMethod(u"cash"), std::nullopt);
    EXPECT_EQ(tryParsePaymentMethod({}), std::nullopt);
    EXPECT_EQ(tryParseDeliveryMode(u"tc"), DeliveryMode::transportedByCompany);
    EXPECT_EQ(tryParseDeliveryMode(u"FC"), DeliveryMode::fromCompany);
    EXPECT_EQ(tryParseDeliveryMode(u""), std::nullopt);
    EXPECT_EQ(tryParseReturnReason(u"b"), ReturnReason::beforeAdoption);
    EXPECT_EQ(tryParseReturnReason(u"I "), ReturnReason::international);
    EXPECT_EQ(tryParseReturnReason(u"X"), std::nullopt);

    // Every code of every list reads back to its own value.
    for (const PaymentMethod m : enumValues<PaymentMethod>())
        EXPECT_EQ(tryParsePaymentMethod(code(m)), m);
    for (const DeliveryMode m : enumValues<DeliveryMode>())
        EXPECT_EQ(tryParseDeliveryMode(code(m)), m);
    // Lower-casing first proves for each type that the case is ignored. Two codes that differed
    // only by case would fail here.
    for (const ReceiptType t : enumValues<ReceiptType>())
        EXPECT_EQ(tryParseReceiptType(code(t).toLower()), t) << code(t).toStdString();
}

TEST(ReceiptCodes, SaleTypesFollowTheIndustry)
{
    // Given a return type, saleType yields the matching sale type; given a sale type, it yields
    // the same one. A return without reference belongs to no industry pair and falls back to the
    // plain sale.
    EXPECT_EQ(saleType(ReceiptType::returnWithoutReference), ReceiptType::sale);
    EXPECT_EQ(saleType(ReceiptType::professionalReturn), ReceiptType::professional);
    EXPECT_EQ(saleType(ReceiptType::retail), ReceiptType::retail);
    EXPECT_EQ(returnType(ReceiptIndustry::general), ReceiptType::saleReturn);
    EXPECT_EQ(saleType(ReceiptIndustry::general), ReceiptType::sale);

    // Goes round the circle for each industry: to its sale and return type, from both back to the
    // industry, and from the return to the sale. The codes stated per industry must agree with
    // those of the types.
    for (const ReceiptIndustry i : enumValues<ReceiptIndustry>()) {
        const ReceiptType sale = saleType(i);
        const ReceiptType ret = returnType(i);
        EXPECT_EQ(code(sale), saleCode(i)) << toString(i).toStdString();
        EXPECT_EQ(code(ret), returnCode(i)) << toString(i).toStdString();
        EXPECT_EQ(industry(sale), i);
        EXPECT_EQ(industry(ret), i);
        EXPECT_FALSE(isReturn(sale));
        EXPECT_TRUE(isReturn(ret));
        // returnType only yields returns that refer to a sale; the kind without reference has to
        // be chosen explicitly.
        EXPECT_FALSE(withoutReference(ret));
        EXPECT_EQ(saleType(ret), sale);
    }
}

TEST(ReceiptCodes, FlagsMarkExactlyTheReturnsAndTheContractorPayments)
{
    int returns = 0;
    std::set<QString> codes;
    for (const ReceiptType t : enumValues<ReceiptType>()) {
        // The value name serves as a second source for the flag. returnWithoutReference does not
        // end in "Return", so it is added by hand below.
        const bool namedReturn = valueName(t).endsWith(u"Return"_s);
        EXPECT_EQ(isReturn(t), namedReturn || t == ReceiptType::returnWithoutReference) << valueName(t).toStdString();
        EXPECT_EQ(withoutReference(t), t == ReceiptType::returnWithoutReference);
        returns += isReturn(t) ? 1 : 0;
        codes.insert(code(t));
    }
    // One return for each of the 11 industries plus the one without reference makes 12; with the
    // 11 sale types that gives the 23 codes below.
    EXPECT_EQ(returns, 12);
    EXPECT_EQ(codes.size(), 23u); // codes are unique

    for (const PaymentMethod m : enumValues<PaymentMethod>())
        EXPECT_EQ(withContractor(m), m == PaymentMethod::cashWithContractor || m == PaymentMethod::visaWithContractor);
}

TEST(ReceiptCodes, IndustryRulesMatchTheAuthorityTable)
{
    using R = FieldRule;
    struct Row
    {
        ReceiptIndustry industry;
        R orderName, delivery, weights, syndicate, contractor, paymentNumber;
    };
    // Columns follow the order of Row, so a swapped pair of values would still compile. The
    // general industry allows all six fields and requires none. Delivery is required for
    // coffeeRestaurant and retail, the syndicate licence only for professional, and the payment
    // number only for utility.
    const Row rows[] = {
        {ReceiptIndustry::general, R::optional, R::optional, R::optional, R::optional, R::optional, R::optional},
        {ReceiptIndustry::coffeeRestaurant, R::optional, R::required, R::none, R::none, R::none, R::optional},
        {ReceiptIndustry::generalServices, R::none, R::none, R::none, R::none, R::none, R::optional},
        {ReceiptIndustry::retail, R::none, R::required, R::none, R::none, R::none, R::optional},
        {ReceiptIndustry::transportation, R::none, R::none, R::none, R::none, R::none, R::optional},
        {ReceiptIndustry::banking, R::none, R::none, R::none, R::none, R::none, R::optional},
        {ReceiptIndustry::education, R::none, R::none, R::none, R::none, R::none, R::optional},
        {ReceiptIndustry::entertainment, R::none, R::optional, R::none, R::none, R::none, R::optional},
        {ReceiptIndustry::professional, R::none, R::none, R::none, R::required, R::optional, R::optional},
        {ReceiptIndustry::shipping, R::optional, R::none, R::optional, R::none, R::none, R::optional},
        {ReceiptIndustry::utility, R::none, R::optional, R::none, R::none, R::none, R::required},
    };
    for (const Row &r : rows) {
        // Names the industry in the failure text, since a bare rule mismatch would not tell which
        // row is wrong.
        const std::string name = toString(r.industry).toStdString();
        EXPECT_EQ(orderNameCodeRule(r.industry), r.orderName) << name;
        EXPECT_EQ(deliveryModeRule(r.industry), r.delivery) << name;
        EXPECT_EQ(weightsRule(r.industry), r.weights) << name;
        EXPECT_EQ(syndicateLicenseRule(r.industry), r.syndicate) << name;
        EXPECT_EQ(contractorRule(r.industry), r.contractor) << name;
        EXPECT_EQ(paymentNumberRule(r.industry), r.paymentNumber) << name;
    }
}

TEST(ReceiptCodes, TypeCodesAreTheTypesOwnUnlessOverridden)
{
    // With no overrides, each type falls back to its own code.
    const ReceiptTypeCodes codes;
    for (const ReceiptType t : enumValues<ReceiptType>())
        EXPECT_EQ(codes.of(t), code(t));
    EXPECT_EQ(codes.of(ReceiptType::returnWithoutReference), u"RWR"_s);

    // The outer braces build the object, the next ones the set of overrides and the innermost one
    // entry.
    const ReceiptTypeCodes overridden{{{ReceiptType::retail, u"SRX"_s}}};
    EXPECT_EQ(overridden.of(ReceiptType::retail), u"SRX"_s);
    // An override touches exactly its own type: changing the retail sale code leaves the matching
    // return at RR.
    EXPECT_EQ(overridden.of(ReceiptType::retailReturn), u"RR"_s);
}

TEST(ReceiptCodes, TextFormIsEnumerationPointName)
{
    // toString is for reading and carries the type name; code gives the short form that the
    // parsers above accept.
    EXPECT_EQ(toString(ReceiptType::retailReturn), u"ReceiptType.retailReturn"_s);
    EXPECT_EQ(toString(ReceiptIndustry::coffeeRestaurant), u"ReceiptIndustry.coffeeRestaurant"_s);
    EXPECT_EQ(toString(PaymentMethod::giftCard), u"PaymentMethod.giftCard"_s);
    EXPECT_EQ(toString(FieldRule::optional), u"FieldRule.optional"_s);
    EXPECT_EQ(code(PaymentMethod::points), u"P"_s);
    EXPECT_EQ(code(ReturnReason::international), u"I"_s);
}
