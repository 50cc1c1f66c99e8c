/*
 * Pins the stored form of a PosProfile, then the text forms and small value rules of
 * PosCredentials and PosChainState. JSON text goes through fromJson into a profile, and toJson
 * turns it back into text that is compared byte by byte, so member names, order and defaults are
 * all part of the contract. Reading is lenient about missing and null members except the serial,
 * and strict about wrong kinds and unknown names, which raise a JsonFormatError that carries the
 * field. The tests share no state, and only the fullProfile helper supplies common data.
 */
#include "domain/receipts/pos_profile.h"

#include "core/json/strict_json.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

using ravlo::test::json;

// Gives values to the optional parts too, above all the delivery mode, which toJson writes only
// when it is present. The round trip below would miss that branch with a default profile.
PosProfile fullProfile()
{
    PosProfile p;
    p.serial = u"POS-0001"_s;
    // Arabic text makes the round trip cover characters outside ASCII.
    p.label = u"الكاشير ١"_s;
    p.osVersion = u"Windows 11"_s;
    p.modelFramework = u"x64"_s;
    p.rin = u"123456789"_s;
    p.companyTradeName = u"Nile Cafe"_s;
    p.branchCode = u"3"_s;
    p.branchAddress.governate = u"Giza"_s;
    p.branchAddress.street = u"Pyramids St."_s;
    p.activityCode = u"5610"_s;
    p.industry = ReceiptIndustry::coffeeRestaurant;
    p.syndicateLicenseNumber = u"SYN-9"_s;
    p.receiptNumberPrefix = u"NC-"_s;
    p.defaultPaymentMethod = PaymentMethod::visa;
    p.defaultDeliveryMode = DeliveryMode::transportByOthers;
    p.thisDevice = true;
    return p;
}

} // namespace

TEST(PosProfile, OnlyASerialReadsWithTheStoredDefaults)
{
    const PosProfile p = PosProfile::fromJson(json(R"({"serial":"S1"})"));
    EXPECT_EQ(p.serial, u"S1"_s);
    EXPECT_EQ(p.label, QString());
    EXPECT_EQ(p.branchCode, u"0"_s);
    EXPECT_EQ(p.branchAddress, AddressDraft());
    // The country comes from the default AddressDraft, so a profile stored without an address
    // still has one.
    EXPECT_EQ(p.branchAddress.country, u"EG"_s);
    EXPECT_EQ(p.industry, ReceiptIndustry::general);
    EXPECT_EQ(p.defaultPaymentMethod, PaymentMethod::cash);
    EXPECT_EQ(p.defaultDeliveryMode, std::nullopt);
    EXPECT_FALSE(p.thisDevice);

    // Comparing with a default profile that has only the serial set also covers the members not
    // checked one by one above, such as rin.
    PosProfile expected;
    expected.serial = u"S1"_s;
    EXPECT_EQ(p, expected);
    // Nulls read like missing members.
    EXPECT_EQ(PosProfile::fromJson(json(R"({"serial":"S1","label":null,"branchCode":null,"branchAddress":null,)"
                                        R"("industry":null,"defaultPaymentMethod":null,"thisDevice":null})")),
              expected);
}

TEST(PosProfile, WritesEveryMemberInOrderAndLeavesOutAnAbsentDeliveryMode)
{
    PosProfile p;
    p.serial = u"S1"_s;
    // The dump is compared as a whole, so a renamed, moved or added member fails here. An absent
    // delivery mode leaves no key at all, not a null.
    EXPECT_EQ(p.toJson().dump(),
              R"({"serial":"S1","label":"","osVersion":"","modelFramework":"","rin":"","companyTradeName":"",)"
              R"("branchCode":"0","branchAddress":{"branchId":"","country":"EG","governate":"","regionCity":"",)"
              R"("street":"","buildingNumber":"","postalCode":"","floor":"","room":"","landmark":"",)"
              R"("additionalInformation":""},"activityCode":"","industry":"general","syndicateLicenseNumber":"",)"
              R"("receiptNumberPrefix":"","defaultPaymentMethod":"cash","thisDevice":false})");
}

TEST(PosProfile, FullProfileReadsBackEqualAndRewritesTheSameBytes)
{
    // The second profile has an empty serial. It must read back, because only a missing, null or
    // non-text serial is refused.
    for (const PosProfile &p : {fullProfile(), PosProfile()}) {
        const std::string written = p.toJson().dump();
        const PosProfile read = PosProfile::fromJson(OrderedJson::parse(written));
        EXPECT_EQ(read, p) << written;
        // Equal profiles must hash alike, or lookups in hashed containers would miss them.
        EXPECT_EQ(std::hash<PosProfile>()(read), std::hash<PosProfile>()(p));
        EXPECT_EQ(read.toJson().dump(), written);
    }
    const std::string written = fullProfile().toJson().dump();
    // Shows where the optional delivery mode belongs when it is present: between the payment
    // method and thisDevice.
    EXPECT_NE(written.find(R"("industry":"coffeeRestaurant","syndicateLicenseNumber":"SYN-9",)"
                           R"("receiptNumberPrefix":"NC-","defaultPaymentMethod":"visa",)"
                           R"("defaultDeliveryMode":"transportByOthers","thisDevice":true})"),
              std::string::npos)
        << written;
}

TEST(PosProfile, RefusedMembersFailNamingTheField)
{
    // Each pair holds the input and the field the error must name. A nested member is named by its
    // dotted path, and a document that is not an object by the type name. Enumeration names are
    // matched with their case, so `Retail` fails, and a code such as `FC` is not accepted in place
    // of a name.
    const std::pair<const char *, QString> cases[] = {
        {R"({})", u"serial"_s},
        {R"({"serial":null})", u"serial"_s},
        {R"({"serial":17})", u"serial"_s},
        {R"({"serial":"S","label":5})", u"label"_s},
        {R"({"serial":"S","thisDevice":"true"})", u"thisDevice"_s},
        {R"({"serial":"S","thisDevice":1})", u"thisDevice"_s},
        {R"({"serial":"S","branchAddress":"Cairo"})", u"branchAddress"_s},
        {R"({"serial":"S","branchAddress":{"street":[]}})", u"branchAddress.street"_s},
        {R"({"serial":"S","industry":"Retail"})", u"industry"_s},
        {R"({"serial":"S","defaultPaymentMethod":"C"})", u"defaultPaymentMethod"_s},
        {R"({"serial":"S","defaultDeliveryMode":"FC"})", u"defaultDeliveryMode"_s},
        {R"(["S"])", u"PosProfile"_s},
    };
    for (const auto &[text, field] : cases) {
        try {
            PosProfile::fromJson(json(text));
            // Reached only when nothing was thrown. ADD_FAILURE records the miss and lets the
            // remaining cases run.
            ADD_FAILURE() << "read " << text;
        } catch (const JsonFormatError &e) {
            EXPECT_EQ(e.field(), field) << text << " -> " << e.what();
        }
    }
}

TEST(PosProfile, UnknownIndustryNameListsTheSupportedValues)
{
    try {
        PosProfile::fromJson(json(R"({"serial":"S","industry":"Retail"})"));
        FAIL();
    } catch (const JsonFormatError &e) {
        // The message lists the industries in a fixed order, so adding or moving one changes this
        // text.
        EXPECT_EQ(e.problem(), u"`Retail` is not one of the supported values: general, coffeeRestaurant, "
                               u"generalServices, retail, transportation, banking, education, entertainment, "
                               u"professional, shipping, utility"_s);
    }
}

TEST(PosProfile, TextFormNamesEveryField)
{
    PosProfile p;
    p.serial = u"S1"_s;
    const QString text = p.toString();
    EXPECT_TRUE(text.startsWith(u"PosProfile(serial: S1, label: , "_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"industry: ReceiptIndustry.general, "_s)) << text.toStdString();
    // Unlike the JSON, the text form does show an absent delivery mode, as null.
    EXPECT_TRUE(
        text.endsWith(u"defaultPaymentMethod: PaymentMethod.cash, defaultDeliveryMode: null, thisDevice: false)"_s))
        << text.toStdString();
}

TEST(PosCredentials, TextFormShowsTheClientIdOnly)
{
    const PosCredentials c{u"client-1"_s, u"s3cr3t-value"_s, u"psk-123456"_s};
    EXPECT_EQ(c.toString(), u"PosCredentials(client-1, ***, ***)"_s);
    // These two checks hold even if the mask itself is changed later: neither secret may appear in
    // text that could reach a log.
    EXPECT_FALSE(c.toString().contains(c.clientSecret));
    EXPECT_FALSE(c.toString().contains(c.presharedKey));
}

TEST(PosCredentials, CompleteOnlyWhenNoPartIsBlank)
{
    // Blank covers whitespace as well as empty text: two spaces, a null string and a tab each make
    // the credentials incomplete.
    const std::pair<PosCredentials, bool> cases[] = {
        {{u"id"_s, u"secret"_s, u"key"_s}, true},
        {{u"  "_s, u"secret"_s, u"key"_s}, false},
        {{u"id"_s, QString(), u"key"_s}, false},
        {{u"id"_s, u"secret"_s, u"\t"_s}, false},
    };
    for (const auto &[credentials, complete] : cases)
        EXPECT_EQ(credentials.isComplete(), complete) << credentials.toString().toStdString();
    // The two entries differ only in the client id, so unequal hashes show that it enters the
    // hash.
    EXPECT_NE(std::hash<PosCredentials>()(cases[0].first), std::hash<PosCredentials>()(cases[1].first));
}

TEST(PosChainState, StartsWithNoReceiptAndSequenceOne)
{
    const PosChainState s;
    EXPECT_EQ(s.lastUuid, QString());
    // Numbering starts at 1, so a fresh state already holds the number for the first receipt.
    EXPECT_EQ(s.nextSequence, 1);
    EXPECT_EQ(s.toString(), u"PosChainState(lastUuid: , nextSequence: 1)"_s);
    EXPECT_EQ(s, (PosChainState{QString(), 1}));
}
