/*
 * Checks how the parts of a stored document behave by themselves: an address turned into one line
 * of text, tax totals kept by code, and the defaults of values that were not given. The address
 * tests fill only the parts they need, so the expected text shows what a missing or blank part
 * leaves behind.
 */
#include "domain/entities/document_details.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

TEST(AddressSnapshot, StreetLineDoesNotRepeatTheBuildingNumber)
{
    struct Case
    {
        std::optional<QString> number;
        std::optional<QString> street;
        QString expected;
    };
    // Both parts are trimmed first. The number is left out only when the street equals it or
    // begins with it followed by a space, so "12,Nile St" still gets the number in front.
    const Case cases[] = {
        {u"12"_s, u"12 Nile St"_s, u"12 Nile St"_s},
        {u"12"_s, u"Nile St"_s, u"12 Nile St"_s},
        {u" 12 "_s, u"  Nile St "_s, u"12 Nile St"_s},
        {u""_s, u"Nile St"_s, u"Nile St"_s},
        {std::nullopt, u" Nile St"_s, u"Nile St"_s},
        {u"12"_s, u"12"_s, u"12"_s},
        {u"12"_s, std::nullopt, u"12"_s},
        {u"12"_s, u"123 Nile St"_s, u"12 123 Nile St"_s}, // a longer number is another number
        {u"12"_s, u"12,Nile St"_s, u"12 12,Nile St"_s},
        {std::nullopt, std::nullopt, u""_s},
    };
    for (const Case &c : cases) {
        AddressSnapshot address;
        address.buildingNumber = c.number;
        address.street = c.street;
        EXPECT_EQ(address.streetLine(), c.expected) << address.street.value_or(u"-"_s).toStdString();
        EXPECT_EQ(address.singleLine(), c.expected);
    }
}

TEST(AddressSnapshot, SingleLineJoinsTheNonBlankParts)
{
    AddressSnapshot onlyCountry;
    onlyCountry.country = u"EG"_s;
    EXPECT_EQ(onlyCountry.singleLine(), u"EG"_s);

    EXPECT_EQ(AddressSnapshot().singleLine(), u""_s);

    AddressSnapshot full;
    full.buildingNumber = u"5"_s;
    full.street = u"Tahrir"_s;
    full.regionCity = u" Dokki"_s;  // kept untrimmed
    full.governate = u"   "_s;      // blank: left out
    full.country = u"EG"_s;
    full.postalCode = u"12311"_s;   // not part of the line
    // The separator is a comma and a space, so the space kept in " Dokki" makes two in a row.
    EXPECT_EQ(full.singleLine(), u"5 Tahrir,  Dokki, EG"_s);
}

TEST(TaxTotals, LaterAmountOfACodeReplacesTheEarlierInPlace)
{
    TaxTotals totals;
    totals.set(u"T1"_s, Decimal::fromString("14"));
    totals.set(u"T4"_s, Decimal::fromString("-1"));
    totals.set(u"T1"_s, Decimal::fromString("28"));
    ASSERT_EQ(totals.size(), 2);
    // T1 keeps the first place after its second set, with 28 in place of 14 and not a sum of 42.
    EXPECT_EQ(totals.entries()[0].first, u"T1"_s);
    EXPECT_EQ(totals.entries()[0].second, Decimal::fromString("28"));
    EXPECT_EQ(totals.entries()[1].first, u"T4"_s);
    EXPECT_EQ(totals.value(u"T4"), Decimal::fromString("-1"));
    // A code that was never set gives no value, which callers can tell from a zero amount.
    EXPECT_EQ(totals.value(u"T2"), std::nullopt);
}

TEST(DocumentContent, MissingValuesTakeTheirDefaults)
{
    const LineSnapshot line;
    EXPECT_EQ(line.currencySold, u"EGP"_s);
    EXPECT_TRUE(line.quantity.isZero());
    EXPECT_TRUE(line.amountEGP.isZero());
    // Stays absent while the EGP amount starts at zero, so a missing sold amount isn't read as 0.
    EXPECT_EQ(line.amountSold, std::nullopt);

    EXPECT_EQ(ValidationStepResult().name, u"Validation step"_s);

    const DocumentContent content;
    EXPECT_EQ(content.issuer, PartySnapshot());
    EXPECT_EQ(content.issuer.address, std::nullopt);
}
