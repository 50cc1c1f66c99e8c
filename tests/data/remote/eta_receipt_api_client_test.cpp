/*
 * Runs the receipt API client against a fake authority and checks the requests it sends, the
 * failures it raises and the lines it logs. The fixture owns the fake server, the clocks and a
 * factory for clients; a test scripts an answer, runs a client task to its end, then reads back
 * what the authority recorded. Token and API requests land in the same record and are told apart
 * by path. Table-driven tests clear that record before each case, so their counts hold for one
 * case only.
 */
#include "data/remote/eta_receipt_api_client.h"

#include "core/errors/failure.h"
#include "core/logging/log_buffer.h"
#include "core/logging/logger.h"
#include "core/logging/logging_setup.h"
#include "core/logging/redactor.h"
#include "data/local/in_memory_secure_store.h"

#include "support/failure_outcome.h"
#include "support/fake_authority.h"
#include "support/fake_receipt_api.h"
#include "support/run_task.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using namespace ravlo::test;
using Json = nlohmann::ordered_json;

namespace {

// 64 lower-case hex characters, the only form the client lets into a receipt path. The refusal
// test derives near misses from it, such as its first 63 characters.
const QString kUuid = u"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"_s;

// Member order matters: api is built on authority, so authority must be declared first. Clients
// hold the address of clock, so they must not outlive the fixture.
class EtaReceiptApiClientTest : public ::testing::Test
{
protected:
    EtaReceiptApiClientTest()
    {
        // The rate limiters run on this time source, and no test steps it by hand.
        time->setAutoAdvance(true);
        authority.setClientCredentials(u"pos-client"_s, u"pos-secret"_s);
    }

    static PosProfile profile(QString serial, QString os, QString model)
    {
        PosProfile p;
        p.serial = std::move(serial);
        p.osVersion = std::move(os);
        p.modelFramework = std::move(model);
        return p;
    }

    // Each call gives a client with its own limiter registry and its own empty store, so neither
    // passes anything on from an earlier client. The default argument can call profile() only
    // because that is static.
    std::shared_ptr<EtaReceiptApiClient> client(const PosProfile &device = profile(u"POS-1"_s, u"os"_s, u"m"_s),
                                                const QString &presharedKey = u"psk-000001"_s)
    {
        EtaReceiptApiClient::Options options;
        options.limiters = std::make_shared<RateLimiterRegistry>(time);
        options.clock = &clock;
        // Returning the upper bound in place of a random number makes whatever the client draws
        // the same on each run.
        options.random = [](qint64 max) { return max; };
        // Both environment URLs point at the one fake server, which is why apiRequests() and
        // tokenRequests() have to filter by path.
        return EtaReceiptApiClient::create(u"ar"_s, {u"pos-client"_s, u"pos-secret"_s, presharedKey},
                                           EtaEnvironment::testing(QUrl(authority.url()), QUrl(authority.url())),
                                           device, CredentialStore(std::make_shared<InMemorySecureStore>()),
                                           std::move(options));
    }

    QList<RecordedRequest> apiRequests() const { return authority.requestsUnder(u"/api/"_s); }
    QList<RecordedRequest> tokenRequests() const { return authority.requests(u"/connect/token"_s); }

    FakeAuthority authority;
    FakeReceiptApi api{authority};
    ManualClock clock{DateTime::utc(2024, 3, 1, 12, 0, 0)};
    std::shared_ptr<ManualTimeSource> time = std::make_shared<ManualTimeSource>();
};

struct TokenCase
{
    const char *name;
    PosProfile profile;
    QString presharedKey;
    // An empty value means the header must be present with nothing in it: a missing header yields
    // an empty optional, which does not equal an empty byte array.
    QList<std::pair<QByteArray, QByteArray>> headers; // in order
    // A model that trims to nothing drops its header altogether, unlike a blank system version,
    // which is still sent as an empty pososversion.
    bool hasModel;
};

TEST_F(EtaReceiptApiClientTest, TheTokenRequestCarriesTheDeviceHeadersTrimmedAndTheCredentialsAsForm)
{
    const TokenCase cases[] = {
        {"all given, with blanks", profile(u" POS-1 "_s, u" 10.1 "_s, u" Kit "_s), u"  psk-123456 "_s,
         {{"posserial", "POS-1"}, {"pososversion", "10.1"}, {"posmodelframework", "Kit"}, {"presharedkey", "psk-123456"}},
         true},
        {"blank model, blank system", profile(u"POS-2"_s, u"  "_s, u"   "_s), u"psk-654321"_s,
         {{"posserial", "POS-2"}, {"pososversion", ""}, {"presharedkey", "psk-654321"}},
         false},
    };
    for (const TokenCase &c : cases) {
        SCOPED_TRACE(c.name);
        authority.clearRequests();
        // The temporary client lives until the end of this full expression, so it outlasts the
        // login task.
        runTask(client(c.profile, c.presharedKey)->login());
        ASSERT_EQ(tokenRequests().size(), 1);
        const RecordedRequest token = tokenRequests().first();
        for (const auto &[name, value] : c.headers)
            EXPECT_EQ(token.header(name), value) << name.constData();
        EXPECT_EQ(token.header("posmodelframework").has_value(), c.hasModel);
        EXPECT_FALSE(token.header("Authorization"));
        EXPECT_FALSE(token.header("onbehalfof"));
        EXPECT_FALSE(token.header("Accept-Language"));
        EXPECT_EQ(token.header("Content-Type"), "application/x-www-form-urlencoded");
        // Comparing whole lists pins the order of the fields and also rules out extra ones, such
        // as the pre-shared key, which travels only as a header.
        const QList<std::pair<QString, QString>> form = {
            {u"grant_type"_s, u"client_credentials"_s}, {u"client_id"_s, u"pos-client"_s},
            {u"client_secret"_s, u"pos-secret"_s}};
        EXPECT_EQ(token.formFields(), form);
    }
}

// One client call and the request it must produce. rawPath is compared still percent-encoded, so
// an ID that is not escaped shows up as a different path.
struct EndpointCase
{
    const char *name;
    std::function<QCoro::Task<>(EtaReceiptApiClient &)> call;
    QString method;
    QString rawPath;
    QList<std::pair<QString, QString>> query;
};

// Only the request matters here; what the fake answers (a 404 for a path it does not serve) not.
template<typename T>
QCoro::Task<> discardTask(QCoro::Task<T> task)
{
    // Only Failure is swallowed; another exception still reaches the test. Dropping the result
    // also gives the calls one common type, Task<>, which the table needs.
    try {
        co_await std::move(task);
    } catch (const Failure &) {
    }
}

TEST_F(EtaReceiptApiClientTest, EachEndpointSendsItsPathAndQueryInOrder)
{
    ReceiptPackageRequest package;
    // IDs must stay within one path segment: "a b/../c" becomes a%20b%2F..%2Fc, so its slashes and
    // dots cannot lead to another endpoint. Page sizes are fixed by endpoint: a search asking for
    // 20 still sends 50, a submission's details send 100 and the package list 20.
    const EndpointCase cases[] = {
        {"submit", [](auto &c) { return discardTask(c.submit("{\"receipts\":[]}")); }, u"POST"_s,
         u"/api/v1/receiptsubmissions"_s, {}},
        {"submission, id encoded", [](auto &c) { return discardTask(c.submission(u"a b/../c"_s, 2)); }, u"GET"_s,
         u"/api/v1/receiptsubmissions/a%20b%2F..%2Fc/details"_s, {{u"PageNo"_s, u"2"_s}, {u"PageSize"_s, u"100"_s}}},
        {"details", [](auto &c) { return discardTask(c.details(kUuid)); }, u"GET"_s,
         u"/api/v1/receipts/"_s + kUuid + u"/details"_s, {}},
        {"raw", [](auto &c) { return discardTask(c.raw(kUuid)); }, u"GET"_s, u"/api/v1/receipts/"_s + kUuid + u"/raw"_s,
         {}},
        {"search, page size ignored",
         [](auto &c) { return discardTask(c.search(ReceiptQuery{u" milk "_s, 3, 20})); }, u"GET"_s,
         u"/api/v1/receipts/search"_s,
         {{u"FreeText"_s, u"milk"_s}, {u"SortBy"_s, u"DateTimeIssued"_s}, {u"SortDir"_s, u"Desc"_s},
          {u"PageNo"_s, u"3"_s}, {u"PageSize"_s, u"50"_s}}},
        {"search, blank text", [](auto &c) { return discardTask(c.search(ReceiptQuery{u"  "_s, 1, 50})); }, u"GET"_s,
         u"/api/v1/receipts/search"_s,
         {{u"SortBy"_s, u"DateTimeIssued"_s}, {u"SortDir"_s, u"Desc"_s}, {u"PageNo"_s, u"1"_s},
          {u"PageSize"_s, u"50"_s}}},
        {"recent", [](auto &c) { return discardTask(c.recent(4)); }, u"GET"_s, u"/api/v1/receipts/recent"_s,
         {{u"SortBy"_s, u"DateTimeIssued"_s}, {u"SortDir"_s, u"Desc"_s}, {u"PageNo"_s, u"4"_s},
          {u"PageSize"_s, u"50"_s}}},
        {"package list", [](auto &c) { return discardTask(c.packageRequests()); }, u"GET"_s,
         u"/api/v1.0/receiptpackages/requests"_s, {{u"pageNo"_s, u"1"_s}, {u"pageSize"_s, u"20"_s}}},
        {"package request", [package](auto &c) { return discardTask(c.requestPackage(package)); }, u"POST"_s,
         u"/api/v1.0/receiptpackages/requests"_s, {}},
        {"package download, id encoded", [](auto &c) { return discardTask(c.downloadPackage(u"p?1#"_s)); }, u"GET"_s,
         u"/api/v1.0/receiptpackages/p%3F1%23"_s, {}},
    };
    auto device = client();
    for (const EndpointCase &c : cases) {
        SCOPED_TRACE(c.name);
        authority.clearRequests();
        runTask(c.call(*device));
        // The first case may also fetch a token, which this count leaves out. One request is
        // expected even where the fake answers 404, so such an answer must not be retried.
        ASSERT_EQ(apiRequests().size(), 1);
        const RecordedRequest request = apiRequests().first();
        EXPECT_EQ(request.method, c.method);
        // The recorded path includes the query, so it is cut at the first question mark. One
        // inside an ID is not affected, since it arrives as %3F.
        EXPECT_EQ(request.rawPath.section(u'?', 0, 0), c.rawPath);
        EXPECT_EQ(request.query, c.query);
        EXPECT_EQ(request.header("Authorization"), "Bearer " + authority.lastToken().toLatin1());
        EXPECT_EQ(request.header("Accept-Language"), "ar");
    }
}

TEST_F(EtaReceiptApiClientTest, ThePackageRequestBodyKeepsItsKeyOrder)
{
    // The start has a fraction of a second, which the body drops: it is written as 00:00:00Z. The
    // blank serial leaves out posSerial instead of sending it empty.
    ReceiptPackageRequest request{PackageType::summary, PackageFormat::csv, PackageParty::receiver,
                                  DateTime::utc(2024, 1, 1, 0, 0, 0, 250'000), DateTime::utc(2024, 1, 31, 23, 59, 59),
                                  u"  "_s};
    EXPECT_EQ(runTask(client()->requestPackage(request)), u"pkg-1"_s);
    EXPECT_EQ(apiRequests().first().body,
              R"({"type":"Summary","format":"CSV","queryParameters":{"represntedTaxpayerTypeId":"Receiver",)"
              R"("dateFrom":"2024-01-01T00:00:00Z","dateTo":"2024-01-31T23:59:59Z"}})");

    request = {PackageType::full, PackageFormat::json, PackageParty::both, DateTime::utc(2024, 1, 1),
               DateTime::utc(2024, 1, 2), u" POS-1 "_s};
    // Builds the body without sending it. Here the serial has content, so it is trimmed to POS-1
    // and added as the last query parameter.
    EXPECT_EQ(EtaReceiptApiClient::packageRequestBody(request).dump(),
              R"({"type":"Full","format":"JSON","queryParameters":{"represntedTaxpayerTypeId":"Both",)"
              R"("dateFrom":"2024-01-01T00:00:00Z","dateTo":"2024-01-02T00:00:00Z","posSerial":"POS-1"}})");
}

TEST_F(EtaReceiptApiClientTest, APackageAnswerWithoutAnIdFails)
{
    // A 200 status alone is not success: an answer object without an ID must become a failure, not
    // an empty package ID.
    api.setReply(FakeReceiptApi::Endpoint::requestPackage, FakeReply::json(200, Json::object()));
    EXPECT_EQ(failureOf(client()->requestPackage({})).message, u"ETA returned no package ID"_s);
}

TEST_F(EtaReceiptApiClientTest, APackageNotReadyYetDownloadsAsNone)
{
    auto device = client();
    // The escape \x04 ends before the p, as p is not a hex digit. Text starting with a to f there
    // would be read as part of the escape.
    EXPECT_EQ(runTask(device->downloadPackage(u"p1"_s)), QByteArray("PK\x03\x04package"));
    // Two answers count as not ready: a 204, and a 200 with an empty body. Both give an empty
    // result and no failure.
    api.setReply(FakeReceiptApi::Endpoint::downloadPackage, FakeReply::empty(204));
    EXPECT_FALSE(runTask(device->downloadPackage(u"p1"_s)));
    api.setReply(FakeReceiptApi::Endpoint::downloadPackage, FakeReply::text(200, {}));
    EXPECT_FALSE(runTask(device->downloadPackage(u"p1"_s)));
    EXPECT_EQ(apiRequests().last().header("Accept"), "application/octet-stream, application/zip");
}

TEST_F(EtaReceiptApiClientTest, AnythingButALowerCaseReceiptUuidIsRefusedWithoutARequest)
{
    auto device = client();
    // Covers path and query characters, wrong case, one character too few, and nothing at all. The
    // last entry has the right length, 64, but ends in a slash, so a check on length alone would
    // let it through.
    const QString refused[] = {u"../x"_s, u"a?b"_s, u"#"_s, u"/"_s, kUuid.toUpper(), kUuid.left(63), u""_s,
                               kUuid.left(63) + u"/"_s};
    for (const QString &uuid : refused) {
        SCOPED_TRACE(uuid.toStdString());
        EXPECT_EQ(failureOf(device->details(uuid)).type, u"InvalidInputFailure"_s);
        EXPECT_EQ(failureOf(device->raw(uuid)).message, u"Not a receipt UUID: "_s + uuid);
    }
    // Looks at all recorded requests, not just those under /api/: the check must come before the
    // client even asks for a token.
    EXPECT_TRUE(authority.requests().isEmpty());
}

TEST_F(EtaReceiptApiClientTest, ARefusedPresharedKeyStopsTokenRequestsUntilLogin)
{
    auto device = client();
    api.refuseNextToken(u"invalid_presharedkey"_s);
    const FailureOutcome refused = failureOf(device->recent(1));
    EXPECT_EQ(refused.type, u"AuthFailure"_s);
    EXPECT_EQ(refused.problem, u"credentialsRejected"_s);
    EXPECT_EQ(refused.message, u"ETA rejected the client ID or secret"_s);
    // The second call fails from the remembered refusal: the token count stays at 1, and no API
    // request goes out without a token.
    EXPECT_EQ(failureOf(device->recent(1)).problem, u"credentialsRejected"_s);
    EXPECT_EQ(tokenRequests().size(), 1);
    EXPECT_TRUE(apiRequests().isEmpty());

    // An explicit login lifts the block and makes the second token request. The call after it
    // reuses that token, so the count stays at 2.
    runTask(device->login());
    runTask(device->recent(1));
    EXPECT_EQ(tokenRequests().size(), 2);
    EXPECT_EQ(apiRequests().size(), 1);
}

TEST_F(EtaReceiptApiClientTest, ThePresharedKeyNeverReachesTheLogInEitherForm)
{
    // The second key is too short to be masked once trimmed: only its stored form is registered.
    for (const QString &stored : {u"  psk-with-blanks-99 "_s, u"   psk12    "_s}) {
        SCOPED_TRACE(stored.toStdString());
        // A fresh buffer for each key keeps lines of the previous round out of the checks below.
        auto ring = std::make_shared<LogBuffer>();
        configureLogging(ring, {});
        auto device = client(profile(u"POS-1"_s, u"os"_s, u"m"_s), stored);
        api.refuseNextToken(u"invalid_presharedkey"_s);
        // The refused login and the successful one both run while the buffer listens, so what
        // either logs is checked too.
        EXPECT_THROW(runTask(device->login()), AuthFailure);
        runTask(device->login());
        // Whatever logs it, the redactor hides both forms.
        Logger::get(u"Receipts").info(u"stored ["_s + stored + u"] sent ["_s + stored.trimmed() + u']');
        Logger::root().clearListeners();

        const QStringList lines = ring->lines();
        // Without this, an empty log would pass the loop below with nothing checked.
        ASSERT_FALSE(lines.isEmpty());
        // For a key like psk12 the trimmed text may appear in the log, so only the form with its
        // blanks is checked.
        const bool trimmedMasked = stored.trimmed().size() >= Redactor::minimumSecretLength;
        for (const QString &line : lines) {
            EXPECT_FALSE(line.contains(stored)) << line.toStdString();
            if (trimmedMasked) {
                EXPECT_FALSE(line.contains(stored.trimmed())) << line.toStdString();
            }
        }
    }
}

TEST_F(EtaReceiptApiClientTest, ClosingLetsASubmissionUnderWayFinishAndRefusesLaterOnes)
{
    auto device = client();
    // Logging in first means the submission already has its token and close() does not meet it
    // during a token request.
    runTask(device->login());
    api.setHandler(FakeReceiptApi::Endpoint::submit, [](const RecordedRequest &) {
        return FakeReceiptApi::submissionAnswer(u"sub-9"_s, {kUuid}).after(std::chrono::milliseconds(200));
    });
    // A QCoro task starts when it is called, not when awaited, so the submission is already under
    // way when close() runs. The delayed answer keeps it open at that point.
    auto underWay = device->submit("{\"receipts\":[]}");
    device->close();
    EXPECT_EQ(runTask(std::move(underWay)).submissionId, u"sub-9"_s);

    const qsizetype before = authority.requests().size();
    // Only that the call fails is pinned, not the type of failure. The unchanged request count
    // shows that it was turned away before anything was sent.
    EXPECT_FALSE(failureOf(device->recent(1)).type.isEmpty());
    EXPECT_EQ(authority.requests().size(), before);
}

TEST_F(EtaReceiptApiClientTest, TheLanguageChangeReachesTheNextRequest)
{
    auto device = client();
    // The client was created with "ar"; the new language must apply to it without building another
    // one.
    device->setAcceptLanguage(u"en"_s);
    runTask(device->recent(1));
    EXPECT_EQ(apiRequests().last().header("Accept-Language"), "en");
}

} // namespace
