/*
 * Pins the JSON form, defaults, equality, hashing and text form of the application settings, the
 * issuer profile and the signing settings. Stored text goes through json() into a type's fromJson,
 * and the dump of toJson is compared as text, so key order counts. Two templates carry the
 * repeated checks: expectRefused wants a JsonFormatError that names the offending field,
 * expectRoundTrip wants writing, reading and writing again to agree. Other tests cover derived
 * answers, such as the effective tax rate, the default branch and whether a profile is complete.
 */
#include "domain/entities/settings.h"

#include "core/json/strict_json.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

using ravlo::test::dec;
using ravlo::test::json;

// Reading `text` must fail with an error whose field is `field`.
template<typename T>
void expectRefused(const char *text, const QString &field)
{
    // Only JsonFormatError is caught, so an exception of another type leaves the helper and fails
    // the running test.
    try {
        T::fromJson(json(text));
        // Reached only when fromJson returned normally; without it, input that is wrongly accepted
        // would pass unnoticed.
        ADD_FAILURE() << "read " << text;
    } catch (const JsonFormatError &e) {
        EXPECT_EQ(e.field(), field) << text << " -> " << e.what();
    }
}

// Written, read back and written again: an equal value and the same bytes.
template<typename T>
void expectRoundTrip(const T &value)
{
    const std::string written = value.toJson().dump();
    const T read = T::fromJson(OrderedJson::parse(written));
    EXPECT_EQ(read, value) << written;
    EXPECT_EQ(std::hash<T>()(read), std::hash<T>()(value));
    // Equality goes by value and would not notice a decimal respelled from 14.00 to 14, so the
    // text is compared as well.
    EXPECT_EQ(read.toJson().dump(), written);
}

// Every field differs from its default, so a key lost in writing or reading shows up as an
// inequality instead of being hidden by the default that replaces it.
AppSettings fullSettings()
{
    AppSettings s;
    s.language = AppLanguage::en;
    s.themeMode = AppThemeMode::dark;
    s.defaultDocumentVersion = u"1.0"_s;
    s.receiverIdThreshold = dec("50000.5");
    s.defaultTaxType = u"T2"_s;
    s.defaultTaxSubtype = u"Tbl01"_s;
    s.defaultTaxRate = dec("10.25");
    s.defaultUnitType = u"KGM"_s;
    s.internalIdPrefix = u"فاتورة-"_s;
    s.defaultParentCode = u"10000000"_s;
    s.notificationPollMinutes = 15;
    return s;
}

// Leaves the address at its default; a test that needs one fills it in afterwards.
IssuerBranch branch(const QString &id, const QString &label)
{
    IssuerBranch b;
    b.branchId = id;
    b.label = label;
    return b;
}

} // namespace

// ---- AppSettings

TEST(AppSettings, EmptyObjectAndNullsReadAsTheSharedDefaults)
{
    EXPECT_EQ(AppSettings::fromJson(json("{}")), AppSettings::defaults());
    // An explicit null counts as an absent key, for an enum, a decimal and a number alike.
    EXPECT_EQ(AppSettings::fromJson(json(R"({"language":null,"defaultTaxRate":null,"notificationPollMinutes":null})")),
              AppSettings::defaults());
    // Compares addresses, not values: defaults() must hand out the same object on each call.
    EXPECT_EQ(&AppSettings::defaults(), &AppSettings::defaults());
}

TEST(AppSettings, DefaultsWriteNineKeysWithoutTheOptionalDecimals)
{
    // Unset decimals lose their keys instead of being written as null, whereas the empty
    // defaultParentCode is still written.
    EXPECT_EQ(AppSettings::defaults().toJson().dump(),
              R"({"language":"ar","themeMode":"system","defaultDocumentVersion":"0.9","defaultTaxType":"T1",)"
              R"("defaultTaxSubtype":"V009","defaultUnitType":"EA","internalIdPrefix":"INV-",)"
              R"("defaultParentCode":"","notificationPollMinutes":5})");
}

TEST(AppSettings, FullSettingsWriteEveryKeyInOrderAndReadBackEqual)
{
    const AppSettings s = fullSettings();
    // Decimals are written as JSON strings, so 50000.5 appears in quotes while the poll minutes
    // are a bare number.
    EXPECT_EQ(s.toJson().dump(),
              R"({"language":"en","themeMode":"dark","defaultDocumentVersion":"1.0","receiverIdThreshold":"50000.5",)"
              R"("defaultTaxType":"T2","defaultTaxSubtype":"Tbl01","defaultTaxRate":"10.25","defaultUnitType":"KGM",)"
              R"("internalIdPrefix":"فاتورة-","defaultParentCode":"10000000","notificationPollMinutes":15})");
    expectRoundTrip(s);
    expectRoundTrip(AppSettings::defaults());
}

TEST(AppSettings, PollMinutesComeFromAnyNumberTruncatedTowardZero)
{
    // Dropping the fraction turns 7.9 into 7 and -2.5 into -2, where rounding down would give -3.
    // Reading sets no limits here: zero, a negative and 100000 all come through.
    const std::pair<const char *, std::int64_t> cases[] = {
        {R"({"notificationPollMinutes":7.9})", 7},
        {R"({"notificationPollMinutes":-2.5})", -2},
        {R"({"notificationPollMinutes":0})", 0},
        {R"({"notificationPollMinutes":100000})", 100000},
    };
    for (const auto &[text, minutes] : cases)
        EXPECT_EQ(AppSettings::fromJson(json(text)).notificationPollMinutes, minutes) << text;
}

TEST(AppSettings, WrongTypesUnknownNamesAndBadDecimalsFailNamingTheField)
{
    // Enum names must match exactly, so "AR" fails although "ar" is valid. Decimals are accepted
    // only as strings without grouping: the number 14 and the text "25,000" are both refused. When
    // the root is not an object there is no key to blame, and the type's own name takes the
    // field's place.
    const std::pair<const char *, QString> cases[] = {
        {R"({"language":"fr"})", u"language"_s},
        {R"({"language":"AR"})", u"language"_s},
        {R"({"themeMode":1})", u"themeMode"_s},
        {R"({"defaultDocumentVersion":1.0})", u"defaultDocumentVersion"_s},
        {R"({"receiverIdThreshold":"25,000"})", u"receiverIdThreshold"_s},
        {R"({"defaultTaxRate":14})", u"defaultTaxRate"_s},
        {R"({"defaultTaxRate":"fourteen"})", u"defaultTaxRate"_s},
        {R"({"defaultParentCode":false})", u"defaultParentCode"_s},
        {R"({"notificationPollMinutes":"5"})", u"notificationPollMinutes"_s},
        {R"([])", u"AppSettings"_s},
    };
    for (const auto &[text, field] : cases)
        expectRefused<AppSettings>(text, field);
}

TEST(AppSettings, EffectiveValuesFallBackUntilSetAndAgainOnceCleared)
{
    AppSettings s = AppSettings::defaults();
    // The fallbacks 14 and 25000 come from the accessors; the optional fields themselves stay
    // empty, which is why the defaults are written without them.
    EXPECT_EQ(s.effectiveTaxRate(), Decimal(14));
    EXPECT_EQ(s.effectiveReceiverIdThreshold(), Decimal(25000));

    s.defaultTaxRate = dec("5");
    // Zero is a set value and must not be mistaken for an absent one, which would bring back
    // 25000.
    s.receiverIdThreshold = dec("0");
    EXPECT_EQ(s.effectiveTaxRate(), Decimal(5));
    EXPECT_EQ(s.effectiveReceiverIdThreshold(), Decimal(0));

    // Works on a copy so that s keeps its rate for the final inequality.
    AppSettings cleared = s;
    cleared.defaultTaxRate.reset();
    EXPECT_EQ(cleared.effectiveTaxRate(), Decimal(14));
    EXPECT_EQ(cleared.receiverIdThreshold, dec("0")); // the other optional is untouched
    EXPECT_FALSE(cleared.toJson().contains("defaultTaxRate"));
    EXPECT_NE(cleared, s);
}

TEST(AppSettings, DecimalsCompareAndHashByValue)
{
    AppSettings a;
    a.defaultTaxRate = dec("14");
    AppSettings b;
    // Same value with other digits: the hash has to follow the value too, or equal settings could
    // land in different buckets of a hashed container.
    b.defaultTaxRate = dec("14.00");
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<AppSettings>()(a), std::hash<AppSettings>()(b));
    EXPECT_NE(a, AppSettings::defaults()); // 14 given is not the same as absent
}

TEST(AppSettings, TextFormNamesEveryFieldWithEnumsQualifiedAndAbsentAsNull)
{
    // Null marks an absent decimal, while an empty string prints as nothing at all, as after
    // defaultParentCode.
    EXPECT_EQ(AppSettings::defaults().toString(),
              u"AppSettings(language: AppLanguage.ar, themeMode: AppThemeMode.system, defaultDocumentVersion: 0.9, "
              u"receiverIdThreshold: null, defaultTaxType: T1, defaultTaxSubtype: V009, defaultTaxRate: null, "
              u"defaultUnitType: EA, internalIdPrefix: INV-, defaultParentCode: , notificationPollMinutes: 5)"_s);
    EXPECT_EQ(toString(EditorMode::professional), u"EditorMode.professional"_s);
}

// ---- IssuerProfile and IssuerBranch

TEST(IssuerProfile, EmptyObjectReadsAsTheEmptyProfile)
{
    const IssuerProfile p = IssuerProfile::fromJson(json("{}"));
    EXPECT_EQ(p, IssuerProfile());
    // The two optional defaults are left out when unset, but empty strings and empty lists are
    // still written.
    EXPECT_EQ(p.toJson().dump(), R"({"rin":"","name":"","branches":[],"activityCodes":[]})");
}

TEST(IssuerProfile, FullProfileWritesInOrderAndReadsBackEqual)
{
    IssuerProfile p;
    p.rin = u"123456789"_s;
    p.name = u"شركة النيل"_s;
    IssuerBranch main = branch(u"0"_s, u"Head office"_s);
    main.address.governate = u"Cairo"_s;
    main.address.buildingNumber = u"12"_s;
    p.branches = {main, branch(u"1"_s, u"Alex"_s)};
    p.activityCodes = {u"4620"_s, u"4711"_s};
    p.defaultBranchId = u"1"_s;
    p.defaultActivityCode = u"4711"_s;

    const std::string written = p.toJson().dump();
    // Position 0 makes this a check of the beginning; the later parts are searched for separately,
    // which leaves the full address text out of this test.
    EXPECT_EQ(written.find(R"({"rin":"123456789","name":)"), 0u) << written;
    // The address has a branchId of its own, and it stays empty here: the enclosing branch's "1"
    // is not copied into it.
    EXPECT_NE(written.find(R"({"branchId":"1","label":"Alex","address":{"branchId":"","country":"EG",)"),
              std::string::npos)
        << written;
    // The closing brace in the searched text shows that the object ends right after
    // defaultActivityCode.
    EXPECT_NE(written.find(R"("activityCodes":["4620","4711"],"defaultBranchId":"1","defaultActivityCode":"4711"})"),
              std::string::npos)
        << written;
    expectRoundTrip(p);
}

TEST(IssuerProfile, BranchWithoutAddressGetsTheEmptyEgyptianAddress)
{
    const IssuerBranch b = IssuerBranch::fromJson(json(R"({"branchId":"7"})"));
    EXPECT_EQ(b.branchId, u"7"_s);
    EXPECT_EQ(b.label, QString());
    // A missing address equals a default-built one, and that already has its country set to EG, so
    // an empty address is not blank throughout.
    EXPECT_EQ(b.address, AddressDraft());
    EXPECT_EQ(b.address.country, u"EG"_s);
}

TEST(IssuerProfile, BadBranchesAndCodesFailNamingTheWayToTheField)
{
    // The path grows with the nesting: an index in brackets for a branch, then a dot for each
    // member, as in branches[0].address.street. A branch must have its branchId, and null is
    // refused just like a missing key. A wrong entry among the activity codes is reported under
    // the list's name alone, without an index.
    const std::pair<const char *, QString> cases[] = {
        {R"({"branches":[{"branchId":"0"},"x"]})", u"branches[1]"_s},
        {R"({"branches":[{"label":"no id"}]})", u"branches[0].branchId"_s},
        {R"({"branches":[{"branchId":null}]})", u"branches[0].branchId"_s},
        {R"({"branches":[{"branchId":"0","address":{"street":5}}]})", u"branches[0].address.street"_s},
        {R"({"branches":{}})", u"branches"_s},
        {R"({"activityCodes":["4620",4711]})", u"activityCodes"_s},
        {R"({"rin":123456789})", u"rin"_s},
        {R"({"defaultBranchId":0})", u"defaultBranchId"_s},
    };
    for (const auto &[text, field] : cases)
        expectRefused<IssuerProfile>(text, field);
}

TEST(IssuerProfile, EqualityFollowsBranchOrder)
{
    IssuerProfile a;
    a.branches = {branch(u"0"_s, u"A"_s), branch(u"1"_s, u"B"_s)};
    IssuerProfile b;
    // Same two branches in reverse order, so only the order can make the profiles differ.
    b.branches = {branch(u"1"_s, u"B"_s), branch(u"0"_s, u"A"_s)};
    EXPECT_NE(a, b);
    b.branches = a.branches;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<IssuerProfile>()(a), std::hash<IssuerProfile>()(b));
}

TEST(IssuerProfile, DefaultBranchIsTheNamedOneElseTheFirst)
{
    IssuerProfile p;
    EXPECT_EQ(p.defaultBranch(), std::nullopt);
    // Naming a branch does not help while the list is empty, since there is no first one to fall
    // back on either.
    p.defaultBranchId = u"1"_s;
    EXPECT_EQ(p.defaultBranch(), std::nullopt);

    // Two branches share the id "1"; the earlier one wins, so B is expected and not C.
    p.branches = {branch(u"0"_s, u"A"_s), branch(u"1"_s, u"B"_s), branch(u"1"_s, u"C"_s)};
    EXPECT_EQ(p.defaultBranch()->label, u"B"_s);
    // An id that no branch has is no error: the answer is the first branch, the same as with no id
    // set.
    p.defaultBranchId = u"9"_s;
    EXPECT_EQ(p.defaultBranch()->label, u"A"_s);
    p.defaultBranchId.reset();
    EXPECT_EQ(p.defaultBranch()->label, u"A"_s);
}

TEST(IssuerProfile, CompleteNeedsRinNameAndABranch)
{
    struct Case
    {
        QString rin;
        QString name;
        bool withBranch;
        bool complete;
    };
    // Blank text counts as missing, so a rin of " \t" or a name of two spaces leaves the profile
    // incomplete even though a branch is present.
    const Case cases[] = {
        {u"123456789"_s, u"Nile"_s, true, true},   {u"123456789"_s, u"  "_s, true, false},
        {u" \t"_s, u"Nile"_s, true, false},        {u"123456789"_s, u"Nile"_s, false, false},
    };
    for (const Case &c : cases) {
        IssuerProfile p;
        p.rin = c.rin;
        p.name = c.name;
        if (c.withBranch)
            p.branches = {branch(u"0"_s, {})};
        EXPECT_EQ(p.isComplete(), c.complete) << c.rin.toStdString() << "/" << c.name.toStdString();
    }
}

TEST(IssuerProfile, TextFormShowsBranchesAndAbsentDefaults)
{
    IssuerProfile p;
    p.rin = u"1"_s;
    p.activityCodes = {u"4620"_s};
    p.branches = {branch(u"0"_s, u"HQ"_s)};
    const QString text = p.toString();
    // Only the beginning and the end are compared, so the fields inside the address may change
    // without breaking this test.
    EXPECT_TRUE(text.startsWith(u"IssuerProfile(rin: 1, name: , branches: [IssuerBranch(branchId: 0, label: HQ, "
                                u"address: AddressDraft("_s))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(u"activityCodes: [4620], defaultBranchId: null, defaultActivityCode: null)"_s))
        << text.toStdString();
}

// ---- SigningSettings

TEST(SigningSettings, EmptyObjectReadsAsTheSharedDefaults)
{
    const SigningSettings s = SigningSettings::fromJson(json("{}"));
    EXPECT_EQ(s, SigningSettings::defaults());
    EXPECT_TRUE(s.includeCaChain);
    EXPECT_FALSE(s.rememberPin);
    EXPECT_EQ(s.certificateAttribute, SigningCertificateStyle::etaSdk);
    // The slot, token and certificate serial keys are left out while unset, but the empty
    // libraryPath is written.
    EXPECT_EQ(s.toJson().dump(),
              R"({"libraryPath":"","rememberPin":false,"includeCaChain":true,"certificateAttribute":"etaSdk"})");
}

TEST(SigningSettings, FullSettingsWriteInOrderAndReadBackEqual)
{
    // Both flags and the style are set against their defaults, so a value that is not read back
    // cannot pass as a default.
    SigningSettings s;
    s.libraryPath = u"/usr/lib/softhsm/libsofthsm2.so"_s;
    s.slotId = 1234567890;
    s.tokenLabel = u"eSeal"_s;
    s.tokenSerial = u"0a1b"_s;
    s.certificateSerial = u"4F00"_s;
    s.rememberPin = true;
    s.includeCaChain = false;
    s.certificateAttribute = SigningCertificateStyle::rfc5035;
    EXPECT_EQ(s.toJson().dump(),
              R"({"libraryPath":"/usr/lib/softhsm/libsofthsm2.so","slotId":1234567890,"tokenLabel":"eSeal",)"
              R"("tokenSerial":"0a1b","certificateSerial":"4F00","rememberPin":true,"includeCaChain":false,)"
              R"("certificateAttribute":"rfc5035"})");
    expectRoundTrip(s);
    EXPECT_EQ(s.toString(),
              u"SigningSettings(libraryPath: /usr/lib/softhsm/libsofthsm2.so, slotId: 1234567890, tokenLabel: eSeal, "
              u"tokenSerial: 0a1b, certificateSerial: 4F00, rememberPin: true, includeCaChain: false, "
              u"certificateAttribute: SigningCertificateStyle.rfc5035)"_s);
}

TEST(SigningSettings, UnknownCertificateStyleReadsAsEtaSdkAndKeepsTheTokenSetUp)
{
    // An unknown style name is tolerated, unlike an unknown language in AppSettings, which is
    // refused. The remaining keys must still be read, or one unfamiliar name would cost the user
    // the chosen library, slot and certificate.
    const char *stored = R"({"libraryPath":"/opt/token/lib.so","slotId":2,"certificateSerial":"77",)"
                         R"("certificateAttribute":"cms2030"})";
    const SigningSettings s = SigningSettings::fromJson(json(stored));
    EXPECT_EQ(s.certificateAttribute, SigningCertificateStyle::etaSdk);
    EXPECT_EQ(s.libraryPath, u"/opt/token/lib.so"_s);
    EXPECT_EQ(s.slotId, 2);
    EXPECT_EQ(s.certificateSerial, u"77"_s);
}

TEST(SigningSettings, SlotIdComesFromAnyNumberTruncated)
{
    // The fraction is dropped, so 3.7 gives slot 3; null leaves the slot unset instead of making
    // it 0.
    EXPECT_EQ(SigningSettings::fromJson(json(R"({"slotId":3.7})")).slotId, 3);
    EXPECT_EQ(SigningSettings::fromJson(json(R"({"slotId":null})")).slotId, std::nullopt);
}

TEST(SigningSettings, WrongTypesFailNamingTheField)
{
    // The leniency about styles covers unknown names only: a number in that place is still an
    // error. Flags accept neither 1 nor "yes" in place of a boolean.
    const std::pair<const char *, QString> cases[] = {
        {R"({"certificateAttribute":1})", u"certificateAttribute"_s},
        {R"({"slotId":"3"})", u"slotId"_s},
        {R"({"rememberPin":"yes"})", u"rememberPin"_s},
        {R"({"includeCaChain":1})", u"includeCaChain"_s},
        {R"({"tokenLabel":["a"]})", u"tokenLabel"_s},
        {R"({"libraryPath":{}})", u"libraryPath"_s},
        {R"("x")", u"SigningSettings"_s},
    };
    for (const auto &[text, field] : cases)
        expectRefused<SigningSettings>(text, field);
}

TEST(SigningSettings, OnlyANonBlankLibraryPathIsExplicit)
{
    // Tabs and newlines count as blank too, while a real path with blanks around it is explicit.
    const std::pair<QString, bool> cases[] = {
        {QString(), false}, {u"   "_s, false}, {u"\t\n"_s, false}, {u" /opt/lib.so "_s, true}};
    for (const auto &[path, explicitLibrary] : cases) {
        SigningSettings s;
        s.libraryPath = path;
        EXPECT_EQ(s.hasExplicitLibrary(), explicitLibrary) << path.toStdString();
    }
}
