/*
 * Checks the values that describe a connection: the environment with its addresses, the
 * credentials, the token cache key and the access token. Address validation and normalisation come
 * first, because the later expectations on equality, storage keys and JSON build on them. Many
 * tests walk a table of cases and stream the input into the failure message, so a broken row can
 * be told from its neighbours. Refusals are expected as ArgumentError, whose name tells which
 * argument or JSON member was at fault.
 */
#include "core/config/eta_environment.h"
#include "core/errors/argument_error.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

// Both messages are compared in full, so rewording either one in the validator means changing it
// here too.
const QString kFullUrl = u"Enter a full URL, e.g. https://api.invoicing.eta.gov.eg"_s;
const QString kUseHttps = u"Use HTTPS (plain HTTP is only allowed for localhost)"_s;

QUrl url(const char16_t *text)
{
    return QUrl(QString::fromUtf16(text));
}

} // namespace

TEST(EtaEnvironment, ValidatesBaseAddresses)
{
    struct Case
    {
        QString text;
        // No message means the address is accepted.
        std::optional<QString> message;
    };
    const Case cases[] = {
        {u"https://api.example.test"_s, std::nullopt},
        {u"  https://api.example.test/api  "_s, std::nullopt},
        {u"HTTPS://API.EXAMPLE.TEST"_s, std::nullopt},
        {u"https://api.example.test:8443/"_s, std::nullopt},
        {u"http://localhost:5000"_s, std::nullopt},
        {u"http://LOCALHOST"_s, std::nullopt},
        {u"http://127.0.0.1:8080"_s, std::nullopt},
        {u"http://127.0.0.2"_s, std::nullopt},
        {u"http://127.255.10.1/api"_s, std::nullopt},
        {u"http://[::1]:8080"_s, std::nullopt},
        // Plain HTTP anywhere else would carry secrets and tokens over a network in clear text.
        {u"http://10.0.2.2:8080"_s, kUseHttps},
        {u"http://192.168.1.10"_s, kUseHttps},
        {u"http://128.0.0.1"_s, kUseHttps},
        {u"http://127.0.0.1.example.test"_s, kUseHttps},
        {u"http://localhost.example.test"_s, kUseHttps},
        {u"http://127.0.0.256"_s, kUseHttps},
        {u"http://api.example.test"_s, kUseHttps},
        {u"ftp://api.example.test"_s, kUseHttps},
        {u"ws://localhost"_s, kUseHttps},
        {u"api.example.test"_s, kFullUrl},
        {u"localhost:8080"_s, kFullUrl},
        {u""_s, kFullUrl},
        {u"   "_s, kFullUrl},
        {u"https://"_s, kFullUrl},
        {u"https:///path"_s, kFullUrl},
        {u"file:///etc/passwd"_s, kFullUrl},
        {u"https://exa mple.test"_s, kFullUrl},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EtaEnvironment::validateBaseUrl(c.text), c.message) << c.text.toStdString();
}

// The factories throw where validateBaseUrl returns a message, and they look at the identity
// address before the API address. The third row shows the order: both addresses are bad, yet the
// error is about the ftp one.
TEST(EtaEnvironment, OwnAddressesAreValidatedIdentityFirst)
{
    struct Case
    {
        const char16_t *identity;
        const char16_t *api;
        QString message;
        // The address the error must carry as its value; it is what tells the two addresses apart,
        // as the error's name is "url" for both.
        QString refused;
    };
    const Case cases[] = {
        {u"http://10.0.2.2", u"https://api.example.test", kUseHttps, u"http://10.0.2.2"_s},
        {u"https://id.example.test", u"http://10.0.2.2", kUseHttps, u"http://10.0.2.2"_s},
        {u"ftp://id.example.test", u"nonsense", kUseHttps, u"ftp://id.example.test"_s},
        {u"https://id.example.test", u"nonsense", kFullUrl, u"nonsense"_s},
    };
    for (const auto &c : cases) {
        // Both factories take the identity address first and must refuse alike, so each row runs
        // through the two of them.
        for (const auto make : {&EtaEnvironment::testing, &EtaEnvironment::custom}) {
            try {
                make(url(c.identity), url(c.api));
                // Reached when nothing was thrown. ADD_FAILURE records that and lets the remaining
                // rows run, where FAIL would leave the test.
                ADD_FAILURE() << "accepted " << QString::fromUtf16(c.api).toStdString();
            } catch (const ArgumentError &e) {
                EXPECT_EQ(e.name(), u"url"_s);
                EXPECT_EQ(e.message(), c.message);
                EXPECT_EQ(e.value(), c.refused);
            }
        }
    }
}

// One slash goes from the end of the path, not from the end of the text: "/a%20b/?q=1#f" becomes
// "/a%20b?q=1#f" with query and fragment kept. A double slash loses one and keeps the other, so
// the operation is not idempotent for such input.
TEST(EtaEnvironment, NormalizeRemovesExactlyOneTrailingSlash)
{
    const std::pair<QString, QString> cases[] = {
        {u"https://api.example.test/api/"_s, u"https://api.example.test/api"_s},
        {u"https://api.example.test//"_s, u"https://api.example.test/"_s},
        {u"https://api.example.test/"_s, u"https://api.example.test"_s},
        {u"https://api.example.test"_s, u"https://api.example.test"_s},
        {u"https://api.example.test/api"_s, u"https://api.example.test/api"_s},
        {u"https://api.example.test:8443/a%20b/?q=1#f"_s, u"https://api.example.test:8443/a%20b?q=1#f"_s},
    };
    // Fully encoded, because the default text form of QUrl would show %20 as a space and hide a
    // change in the encoding.
    for (const auto &[in, out] : cases)
        EXPECT_EQ(EtaEnvironment::normalize(QUrl(in)).toString(QUrl::FullyEncoded), out) << in.toStdString();

    // The factories normalise what they are given, so callers need not do it before comparing or
    // joining paths.
    const auto env = EtaEnvironment::custom(url(u"https://id.example.test/"), url(u"https://api.example.test/api/"));
    EXPECT_EQ(env.identityBaseUrl().toString(), u"https://id.example.test"_s);
    EXPECT_EQ(env.apiBaseUrl().path(), u"/api"_s);
}

TEST(EtaEnvironment, BuiltInsAreSharedFixedHttpsOrigins)
{
    const auto &production = EtaEnvironment::production();
    // Compares addresses, not values: repeated calls must hand out the same object, which is what
    // lets callers keep a reference.
    EXPECT_EQ(&production, &EtaEnvironment::production());
    EXPECT_EQ(production.kind(), EtaEnvironmentKind::production);
    EXPECT_EQ(production.identityBaseUrl().toString(), u"https://id.eta.gov.eg"_s);
    EXPECT_EQ(production.apiBaseUrl().toString(), u"https://api.invoicing.eta.gov.eg"_s);
    EXPECT_EQ(production.portalBaseUrl().toString(), u"https://invoicing.eta.gov.eg"_s);

    const auto &preprod = EtaEnvironment::preprod();
    EXPECT_EQ(preprod.kind(), EtaEnvironmentKind::preprod);
    EXPECT_EQ(preprod.identityBaseUrl().toString(), u"https://id.preprod.eta.gov.eg"_s);
    EXPECT_EQ(preprod.apiBaseUrl().toString(), u"https://api.preprod.invoicing.eta.gov.eg"_s);
    EXPECT_EQ(preprod.portalBaseUrl().toString(), u"https://preprod.invoicing.eta.gov.eg"_s);

    // The built-in addresses have to satisfy the rule that is applied to a user's own ones.
    for (const auto *env : {&production, &preprod}) {
        EXPECT_FALSE(env->hasOwnUrls());
        EXPECT_FALSE(env->isCustom());
        EXPECT_EQ(EtaEnvironment::validateBaseUrl(env->apiBaseUrl().toString()), std::nullopt);
        EXPECT_EQ(EtaEnvironment::validateBaseUrl(env->identityBaseUrl().toString()), std::nullopt);
    }
    EXPECT_EQ(toString(EtaEnvironmentKind::preprod), u"EtaEnvironmentKind.preprod"_s);
    EXPECT_EQ(production.toString(), u"EtaEnvironment(production, https://api.invoicing.eta.gov.eg)"_s);
}

// The storage key separates saved data by kind, and custom environments further by the host and
// port of their API address. The identity address and the path play no part in it.
TEST(EtaEnvironment, StorageKeysPartitionByKindAndCustomApiOrigin)
{
    struct Case
    {
        EtaEnvironment env;
        QString key;
    };
    const Case cases[] = {
        {EtaEnvironment::production(), u"production"_s},
        {EtaEnvironment::preprod(), u"preprod"_s},
        {EtaEnvironment::testing(url(u"https://id.a.test"), url(u"https://api.a.test:9000")), u"testing"_s},
        {EtaEnvironment::testing(url(u"http://localhost:1"), url(u"http://localhost:2")), u"testing"_s},
        {EtaEnvironment::custom(url(u"https://id.a.test"), url(u"https://api.a.test")), u"custom:api.a.test:443"_s},
        {EtaEnvironment::custom(url(u"https://id.a.test"), url(u"https://API.A.test:8443/x/")),
         u"custom:api.a.test:8443"_s},
        {EtaEnvironment::custom(url(u"http://localhost"), url(u"http://localhost/api")), u"custom:localhost:80"_s},
        {EtaEnvironment::custom(url(u"http://127.0.0.1:5001"), url(u"http://127.0.0.1:5000")),
         u"custom:127.0.0.1:5000"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.env.storageKey(), c.key) << c.env.toString().toStdString();
}

// Equality is finer than the storage key: a and b differ in the identity address alone, so they
// share a key and still compare unequal. Code that must notice such a change has to compare the
// environments, not their keys.
TEST(EtaEnvironment, EqualityCoversKindAndBothAddresses)
{
    const auto a = EtaEnvironment::custom(url(u"https://id1.test"), url(u"https://api.test"));
    const auto b = EtaEnvironment::custom(url(u"https://id2.test"), url(u"https://api.test"));
    EXPECT_EQ(a.storageKey(), b.storageKey());
    EXPECT_NE(a, b);
    // Equal because the trailing slashes are removed on construction, before anything is compared.
    EXPECT_EQ(a, EtaEnvironment::custom(url(u"https://id1.test/"), url(u"https://api.test/")));
    EXPECT_NE(a, EtaEnvironment::testing(url(u"https://id1.test"), url(u"https://api.test")));
    EXPECT_TRUE(a.isCustom());
    EXPECT_TRUE(a.hasOwnUrls());
    // An environment with its own addresses has no separate portal; the API address stands in for
    // it.
    EXPECT_EQ(a.portalBaseUrl(), a.apiBaseUrl());

    // Five entries, of which the third repeats a, leave four. This needs the hash to agree with
    // equality; unequal hashes for equal values could let the duplicate in.
    const std::unordered_set<EtaEnvironment> set{a, b, EtaEnvironment::custom(url(u"https://id1.test"),
                                                                              url(u"https://api.test")),
                                                 EtaEnvironment::production(), EtaEnvironment::preprod()};
    EXPECT_EQ(set.size(), 4u);
}

TEST(EtaEnvironment, JsonRoundTrips)
{
    const EtaEnvironment envs[] = {
        EtaEnvironment::production(),
        EtaEnvironment::preprod(),
        EtaEnvironment::testing(url(u"http://localhost:5001"), url(u"http://localhost:5000/api")),
        EtaEnvironment::custom(url(u"https://id.test"), url(u"https://api.test:8443/a%20b")),
    };
    // Reading back goes through validation and normalisation again, so the round trip also shows
    // that stored addresses are in a form those steps leave unchanged.
    for (const auto &env : envs)
        EXPECT_EQ(EtaEnvironment::fromJson(env.toJson()), env) << env.toString().toStdString();

    // Compared as text, so member order counts as well. A built-in environment writes its kind
    // alone; its addresses belong to the program, not to the stored data.
    EXPECT_EQ(EtaEnvironment::production().toJson().dump(), R"({"kind":"production"})");
    EXPECT_EQ(envs[3].toJson().dump(),
              R"({"kind":"custom","identityBaseUrl":"https://id.test","apiBaseUrl":"https://api.test:8443/a%20b"})");
}

// Reading is lenient about the kind: an unknown one, a wrong letter case, a number, a missing
// member or even an array gives preprod instead of an error. Production therefore takes the exact
// text "production".
TEST(EtaEnvironment, FromJsonFallsBackToPreprodAndIgnoresBuiltInAddresses)
{
    const char *preprodCases[] = {
        R"({"kind":"preprod"})",
        R"({"kind":"staging","apiBaseUrl":"https://x.test","identityBaseUrl":"https://y.test"})",
        R"({"kind":"Production"})",
        R"({"kind":3})",
        R"({})",
        R"([])",
    };
    for (const char *json : preprodCases)
        EXPECT_EQ(EtaEnvironment::fromJson(Json::parse(json)), EtaEnvironment::preprod()) << json;

    // Both addresses here would pass validation, so the result shows that they are ignored beside
    // a built-in kind.
    EXPECT_EQ(EtaEnvironment::fromJson(Json::parse(
                  R"({"kind":"production","identityBaseUrl":"https://evil.test","apiBaseUrl":"https://evil.test"})")),
              EtaEnvironment::production());
}

// Once the kind is testing or custom there is no fallback. A missing, null or non-text address is
// reported under its JSON member name; one that is present but fails validation is reported as
// "url", the name the factories use.
TEST(EtaEnvironment, FromJsonRefusesMissingOrUnsafeOwnAddresses)
{
    struct Case
    {
        const char *json;
        QString name;
    };
    const Case cases[] = {
        {R"({"kind":"testing","apiBaseUrl":"https://api.test"})", u"identityBaseUrl"_s},
        {R"({"kind":"custom","identityBaseUrl":"https://id.test"})", u"apiBaseUrl"_s},
        {R"({"kind":"custom","identityBaseUrl":"https://id.test","apiBaseUrl":42})", u"apiBaseUrl"_s},
        {R"({"kind":"testing","identityBaseUrl":null,"apiBaseUrl":"https://api.test"})", u"identityBaseUrl"_s},
        {R"({"kind":"testing","identityBaseUrl":"http://api.test","apiBaseUrl":"https://api.test"})", u"url"_s},
        {R"({"kind":"testing","identityBaseUrl":"https://id.test","apiBaseUrl":"http://10.0.2.2"})", u"url"_s},
    };
    for (const auto &c : cases) {
        try {
            EtaEnvironment::fromJson(Json::parse(c.json));
            // Without this, a row that is wrongly accepted would pass unnoticed, since the check
            // sits in the catch block.
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const ArgumentError &e) {
            EXPECT_EQ(e.name(), c.name) << c.json;
        }
    }
}

// Blank text counts as missing, so spaces or a tab in either field leave the credentials
// incomplete. The text form masks the secret whatever its length, while equality still takes it
// into account.
TEST(EtaCredentials, CompleteOnlyWithBothTextsAndNeverShowsTheSecret)
{
    EXPECT_TRUE((EtaCredentials{u"id"_s, u"secret"_s}.isComplete()));
    EXPECT_FALSE((EtaCredentials{u"id"_s, u"   "_s}.isComplete()));
    EXPECT_FALSE((EtaCredentials{u" \t"_s, u"secret"_s}.isComplete()));
    EXPECT_FALSE((EtaCredentials{}.isComplete()));

    const EtaCredentials credentials{u"abc"_s, u"s3cr3t-value"_s};
    EXPECT_EQ(credentials.toString(), u"EtaCredentials(clientId: abc, clientSecret: ***)"_s);
    EXPECT_NE(credentials, (EtaCredentials{u"abc"_s, u"other"_s}));
}

// The key is "token", the environment's storage key, the client id and the taxpayer number, joined
// by colons, with "-" where no taxpayer is set. A custom storage key holds colons itself, so the
// number of parts varies and the key cannot be split by position from the left.
TEST(ConnectionConfig, TokenKeyNamesEnvironmentClientAndTaxpayer)
{
    const EtaCredentials credentials{u"abc"_s, u"secret"_s};
    const auto custom = EtaEnvironment::custom(url(u"https://id.test"), url(u"https://api.test:8443"));
    struct Case
    {
        ConnectionConfig config;
        QString key;
    };
    const Case cases[] = {
        {{EtaEnvironment::production(), credentials, std::nullopt}, u"token:production:abc:-"_s},
        {{EtaEnvironment::preprod(), credentials, u"123456789"_s}, u"token:preprod:abc:123456789"_s},
        {{custom, credentials, std::nullopt}, u"token:custom:api.test:8443:abc:-"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.config.tokenKey(), c.key);

    EXPECT_EQ(cases[0].config, (ConnectionConfig{EtaEnvironment::production(), credentials, std::nullopt}));
    // The taxpayer number is part of equality as well as of the key.
    EXPECT_NE(cases[0].config, (ConnectionConfig{EtaEnvironment::production(), credentials, u"1"_s}));
}

// The expiry is written with three fraction digits when whole milliseconds are enough and with six
// when microseconds are present. An absent scope is left out, not written as null.
TEST(AccessToken, JsonRoundTripsInUtcWithMilliseconds)
{
    const AccessToken withScope{u"eyJ.token"_s, DateTime::utc(2024, 1, 31, 9, 5, 0), u"InvoicingAPI"_s};
    EXPECT_EQ(withScope.toJson().dump(),
              R"({"value":"eyJ.token","expiresAt":"2024-01-31T09:05:00.000Z","scope":"InvoicingAPI"})");
    EXPECT_EQ(AccessToken::fromJson(withScope.toJson()), withScope);

    // A local expiry is written in UTC; microseconds survive the trip.
    const DateTime instant = DateTime::utc(2024, 7, 1, 9, 0, 0, 123456);
    // Held in local time on purpose, to show that writing converts to UTC and not just appends a
    // Z.
    const AccessToken local{u"t"_s, instant.toLocal(), std::nullopt};
    const auto json = local.toJson();
    EXPECT_FALSE(json.contains("scope"));
    EXPECT_EQ(json["expiresAt"], "2024-07-01T09:00:00.123456Z");
    const auto back = AccessToken::fromJson(json);
    // Compares instants, as one side is in local time and the other in UTC.
    EXPECT_TRUE(back.expiresAt.isAtSameMomentAs(local.expiresAt));
    EXPECT_TRUE(back.expiresAt.isUtc());
}

// The accepted form is strict: date, "T", time with seconds, an optional fraction of one to nine
// digits, then Z or an offset with a colon. The result is in UTC.
TEST(AccessToken, FromJsonReadsOffsetsAndRefusesAnythingElse)
{
    const auto expiry = [](const std::string &text) {
        return AccessToken::fromJson(Json{{"value", "t"}, {"expiresAt", text}}).expiresAt;
    };
    EXPECT_EQ(expiry("2024-01-31T11:05:00+02:00"), DateTime::utc(2024, 1, 31, 9, 5, 0));
    // A negative offset is added back: 04:35:00.5 plus 4:30 gives 09:05:00.5.
    EXPECT_EQ(expiry("2024-01-31T04:35:00.5-04:30"), DateTime::utc(2024, 1, 31, 9, 5, 0, 500000));
    // Digits beyond microseconds are cut, not rounded: .123456789 gives 123456, where rounding
    // would give 123457.
    EXPECT_EQ(expiry("2024-02-29T23:59:59.123456789Z"), DateTime::utc(2024, 2, 29, 23, 59, 59, 123456));
    // Taking off the offset can move the date, here back into the previous year.
    EXPECT_EQ(expiry("2024-01-01T00:30:00+01:00"), DateTime::utc(2023, 12, 31, 23, 30, 0));

    // Besides malformed texts these include well-formed but impossible ones, such as February 29
    // in 2023 or hour 24, which must be refused and not rolled over to the next day. Ten fraction
    // digits are one too many, and a trailing space is not trimmed.
    const char *badTimes[] = {
        "",
        "2024-01-31",
        "2024-01-31T09:05:00",
        "2024-01-31 09:05:00Z",
        "2024-01-31T09:05Z",
        "2024-13-01T00:00:00Z",
        "2023-02-29T00:00:00Z",
        "2024-01-31T24:00:00Z",
        "2024-01-31T09:60:00Z",
        "2024-01-31T09:05:00.Z",
        "2024-01-31T09:05:00.1234567890Z",
        "2024-01-31T09:05:00+0200",
        "2024-01-31T09:05:00Z ",
        "24-01-31T09:05:00Z",
        "next tuesday",
    };
    for (const char *time : badTimes)
        EXPECT_THROW(expiry(time), ArgumentError) << time;

    // The value and the expiry are required texts; the scope may be absent, but not of another
    // type.
    const char *badObjects[] = {
        R"({"expiresAt":"2024-01-31T09:05:00.000Z"})",
        R"({"value":null,"expiresAt":"2024-01-31T09:05:00.000Z"})",
        R"({"value":"t"})",
        R"({"value":"t","expiresAt":1706691900})",
        R"({"value":"t","expiresAt":"2024-01-31T09:05:00.000Z","scope":5})",
        R"("token")",
    };
    for (const char *json : badObjects)
        EXPECT_THROW(AccessToken::fromJson(Json::parse(json)), ArgumentError) << json;
}

// A token is valid while now lies strictly before the expiry minus the skew. With a skew of 300
// seconds, 300 seconds left is already too late and 301 is enough; at 299 the token has not
// expired yet but is treated as if it had.
TEST(AccessToken, IsValidOnlyStrictlyBeforeExpiryMinusSkew)
{
    const DateTime now = DateTime::utc(2024, 1, 31, 9, 0, 0);
    struct Case
    {
        std::chrono::microseconds expiresIn;
        std::chrono::microseconds skew;
        bool valid;
    };
    const Case cases[] = {
        {0s, 0s, false},
        {1us, 0s, true},
        {-1s, 0s, false},
        {299s, 300s, false},
        {300s, 300s, false},
        {301s, 300s, true},
    };
    for (const auto &c : cases) {
        const AccessToken token{u"t"_s, now.add(c.expiresIn), std::nullopt};
        EXPECT_EQ(token.isValidAt(now, c.skew), c.valid) << c.expiresIn.count() << " " << c.skew.count();
        // The same instant in local time must give the same answer.
        EXPECT_EQ(token.isValidAt(now.toLocal(), c.skew), c.valid);
    }
}

// The text form leaves out both the token value and the scope, so a logged token shows its expiry
// alone.
TEST(AccessToken, TextFormNeverShowsTheValue)
{
    const AccessToken token{u"super-secret-bearer"_s, DateTime::utc(2024, 1, 31, 9, 5, 0), u"InvoicingAPI"_s};
    EXPECT_EQ(token.toString(), u"AccessToken(expiresAt: 2024-01-31T09:05:00.000Z)"_s);
}
