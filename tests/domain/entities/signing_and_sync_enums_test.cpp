/*
 * Checks how three enums are turned into text and read back. Signing methods have a forgiving
 * reader that falls back to automatic, while the by-name lookups for certificate styles and cloud
 * collections give no value for text they don't know. The collection table also fixes which scope
 * each collection gets in a given environment.
 */
#include "domain/entities/cloud_collection.h"
#include "domain/entities/signing_certificate_style.h"
#include "domain/entities/signing_method.h"

#include <gtest/gtest.h>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;

TEST(SigningMethod, ReadsAStoredNameExactlyAndFallsBackToAuto)
{
    // Matching is exact: "Token" differs in case and " cloud" has a leading space, so both fall
    // back. "automatic" falls back too, since the text for that value is "auto"; the result is the
    // same either way.
    const struct
    {
        std::optional<QString> stored;
        SigningMethod method;
    } cases[] = {
        {u"auto"_s, SigningMethod::automatic}, {u"cloud"_s, SigningMethod::cloud},
        {u"token"_s, SigningMethod::token},    {u"Token"_s, SigningMethod::automatic},
        {u" cloud"_s, SigningMethod::automatic}, {u"automatic"_s, SigningMethod::automatic},
        {QString(), SigningMethod::automatic}, {std::nullopt, SigningMethod::automatic},
    };
    for (const auto &c : cases)
        EXPECT_EQ(signingMethodFromStored(c.stored), c.method) << c.stored.value_or(u"<missing>"_s).toStdString();
}

TEST(SigningMethod, StoresAutomaticUnderTheNameAuto)
{
    EXPECT_EQ(valueName(SigningMethod::automatic), u"auto"_s);
    EXPECT_EQ(toString(SigningMethod::automatic), u"SigningMethod.auto"_s);
    for (auto m : {SigningMethod::automatic, SigningMethod::cloud, SigningMethod::token})
        EXPECT_EQ(signingMethodByName(valueName(m)), m);
}

TEST(SigningCertificateStyle, RoundTripsByValueNameAndRefusesOthers)
{
    EXPECT_EQ(valueName(SigningCertificateStyle::etaSdk), u"etaSdk"_s);
    EXPECT_EQ(signingCertificateStyleByName(u"rfc5035"), SigningCertificateStyle::rfc5035);
    EXPECT_EQ(signingCertificateStyleByName(u"etasdk"), std::nullopt);
    EXPECT_EQ(toString(SigningCertificateStyle::rfc5035), u"SigningCertificateStyle.rfc5035"_s);
}

TEST(CloudCollection, NamesAreTheOutboxTextsAndOnlyCustomersAndSettingsAreShared)
{
    // An empty scope marks a collection shared between environments. With "preprod" passed in,
    // drafts get "preprod" while customers get an empty text.
    const struct
    {
        CloudCollection collection;
        QString name;
        QString scope; // for environment "preprod"
    } cases[] = {
        {CloudCollection::customers, u"customers"_s, QString()},
        {CloudCollection::drafts, u"drafts"_s, u"preprod"_s},
        {CloudCollection::submissions, u"submissions"_s, u"preprod"_s},
        {CloudCollection::receipts, u"receipts"_s, u"preprod"_s},
        {CloudCollection::receiptDrafts, u"receiptDrafts"_s, u"preprod"_s},
        {CloudCollection::productCategories, u"productCategories"_s, u"preprod"_s},
        {CloudCollection::products, u"products"_s, u"preprod"_s},
        {CloudCollection::settings, u"settings"_s, QString()},
    };
    // Stops here when the table and kCloudCollections differ in length, so a newly added
    // collection needs its own row, with name and scope.
    ASSERT_EQ(std::size(cases), kCloudCollections.size());
    for (const auto &c : cases) {
        EXPECT_EQ(valueName(c.collection), c.name);
        EXPECT_EQ(cloudCollectionByName(c.name), c.collection);
        EXPECT_EQ(scopeOf(c.collection, u"preprod"_s), c.scope) << c.name.toStdString();
    }
    // Lookup is case-sensitive, so the capital C finds nothing.
    EXPECT_EQ(cloudCollectionByName(u"Customers"), std::nullopt);
}
