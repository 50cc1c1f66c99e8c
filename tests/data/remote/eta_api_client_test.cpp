/*
 * Drives EtaApiClient against a fake authority and checks what the whole request chain does
 * together: fetching and renewing tokens, retrying, setting headers, turning errors into failures
 * and logging. A test scripts the authority with routes or queued replies, runs a call to its end,
 * then examines the recorded requests and the collected log lines. A queued reply is used up once
 * and goes before the routes; after it the fixture's routes answer, and those demand the current
 * token. Elapsed times come from a manual clock, so the logged times are 0 ms unless a test moves
 * it.
 */
#include "data/remote/eta_api_client.h"

#include "core/errors/argument_error.h"
#include "core/errors/failure.h"
#include "core/logging/log_buffer.h"
#include "core/logging/logger.h"
#include "core/logging/logging_setup.h"
#include "data/local/in_memory_secure_store.h"
#include "data/remote/interceptors/auth_interceptor.h"
#include "data/remote/interceptors/logging_interceptor.h"

#include "support/failure_outcome.h"
#include "support/fake_authority.h"
#include "support/run_task.h"
#include "support/test_secrets.h"

#include <QCoreApplication>
#include <QLocale>
#include <QProcess>
#include <QTcpServer>
#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using ravlo::test::FailureOutcome;
using ravlo::test::FakeAuthority;
using ravlo::test::FakeReply;
using ravlo::test::outcomeOf;
using ravlo::test::RecordedRequest;
using ravlo::test::runTask;
using Json = nlohmann::ordered_json;

namespace ravlo {
namespace {

// These are full paths as the authority records them. Calls on the client name only what follows
// /api/v1.0/, as separate segments, so get({"documents", "search"}) arrives at kSearch.
const QString kTypes = u"/api/v1.0/documenttypes"_s;
const QString kSearch = u"/api/v1.0/documents/search"_s;
const QString kSubmit = u"/api/v1.0/documentsubmissions"_s;
const QString kSecret = QString::fromLatin1(ravlo::test::secrets::apiClientSecret);

// Each task's outcome: the failure, or an empty outcome for a task that succeeded.
QCoro::Task<std::vector<FailureOutcome>> outcomes(std::vector<QCoro::Task<HttpResponse>> tasks)
{
    std::vector<FailureOutcome> results;
    // QCoro tasks start when they are created, so the requests are already under way here.
    // Awaiting them one after another only collects their results and does not run them in
    // sequence.
    for (auto &task : tasks) {
        std::exception_ptr error;
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        // Both paths meet here, so each task adds exactly one entry and the results keep the order
        // of the tasks.
        results.push_back(error ? outcomeOf(error) : FailureOutcome{});
    }
    co_return results;
}

// A client over the fake authority. The API routes accept only the latest token handed out;
// waits of the limiters run on a virtual clock that jumps ahead whenever something waits; every
// log line is kept both as the logger made it and as the ring holds it.
class EtaApiClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        time->setAutoAdvance(true);
        authority.setClientCredentials(u"client-id"_s, kSecret);
        configureLogging(ring, {});
        // A line of the HTTP logger goes into both lists. Messages of other loggers, such as the
        // throttle's pauses, are found in rawMessages only.
        Logger::root().addListener([this](const LogRecord &record) {
            rawMessages.append(record.message);
            if (record.loggerName == u"HTTP"_s)
                httpLines.append(record.message);
        });
        // Only GET and POST are routed; a test that sends another method adds its own route. The
        // path is a regular expression, hence the escaped dot in the version.
        authority.route(u"GET"_s, u"/api/v1\\.0/.*"_s, [this](const RecordedRequest &request) { return guarded(request); });
        authority.route(u"POST"_s, u"/api/v1\\.0/.*"_s, [this](const RecordedRequest &request) { return guarded(request); });
    }

    // The listener captures this fixture while the root logger outlives it. Left in place, it
    // would append to destroyed lists as soon as a later test logs something.
    void TearDown() override { Logger::root().clearListeners(); }

    // Because the latest token is compared, issuing a new one invalidates those before it. A
    // replay that kept its old header would therefore get a second 401.
    FakeReply guarded(const RecordedRequest &request) const
    {
        if (request.header("Authorization") != "Bearer " + authority.lastToken().toLatin1())
            return FakeReply::json(401, Json::object());
        return FakeReply::json(200, Json{{"result", Json::array()}});
    }

    // One server plays both parts: the first address is where tokens are requested, the second is
    // the base of the API. TransportErrorsReachTheCallerAsFailures gives them different values to
    // break the API side alone.
    ConnectionConfig connection(QString secret = kSecret)
    {
        return ConnectionConfig{EtaEnvironment::testing(QUrl(authority.url()), QUrl(authority.url())),
                                {u"client-id"_s, std::move(secret)}, std::nullopt};
    }

    // The random source returns the upper bound it is given, which makes any random share of a
    // wait repeatable. The client gets the clock by address, so it must not outlive the fixture;
    // the tests keep their clients in local variables, which go first.
    std::unique_ptr<EtaApiClient> makeClient(ConnectionConfig config)
    {
        EtaApiClient::Options options;
        options.limiters = limiters;
        options.clock = &clock;
        options.random = [](qint64 max) { return max; };
        return EtaApiClient::create(std::move(config), u"ar"_s, CredentialStore(secure), std::move(options));
    }

    // The failure the caller sees, or an empty outcome for success.
    static FailureOutcome outcomeOfCall(QCoro::Task<HttpResponse> task)
    {
        try {
            runTask(std::move(task));
        } catch (...) {
            return outcomeOf(std::current_exception());
        }
        return {};
    }

    // Token requests go to /connect/token and are not included, so these counts cover API attempts
    // alone, with each replay counted as a request of its own.
    QList<RecordedRequest> apiRequests() const { return authority.requestsUnder(u"/api/"_s); }

    FakeAuthority authority;
    // Separate from the time source below: this clock feeds the logged durations and moves only
    // when a test advances it, while the other jumps forward by itself during waits.
    ManualClock clock;
    std::shared_ptr<ManualTimeSource> time = std::make_shared<ManualTimeSource>();
    // Built from the time source, which must stay declared above it, since members are initialised
    // in the order of their declaration.
    std::shared_ptr<RateLimiterRegistry> limiters = std::make_shared<RateLimiterRegistry>(time);
    std::shared_ptr<InMemorySecureStore> secure = std::make_shared<InMemorySecureStore>();
    std::shared_ptr<LogBuffer> ring = std::make_shared<LogBuffer>();
    QStringList rawMessages;
    QStringList httpLines;
};

// All twenty requests are created before the first is awaited and while no token exists, so all of
// them need one at the same moment. A single issued token shows that they share one fetch. Waits
// imposed by the limiter pass on virtual time.
TEST_F(EtaApiClientTest, ConcurrentRequestsShareOneTokenRequestAndCarryTheDefaultHeaders)
{
    auto client = makeClient(connection());
    std::vector<QCoro::Task<HttpResponse>> tasks;
    for (int i = 0; i < 20; ++i)
        tasks.push_back(client->get({u"documenttypes"_s}));

    const std::vector<FailureOutcome> results = runTask(outcomes(std::move(tasks)));

    // A default-constructed outcome stands for success, so this demands twenty successes.
    EXPECT_EQ(results, std::vector<FailureOutcome>(20));
    EXPECT_EQ(authority.tokensIssued(), 1);
    ASSERT_EQ(apiRequests().size(), 20);
    for (const RecordedRequest &request : apiRequests()) {
        EXPECT_EQ(request.header("Authorization"), "Bearer " + authority.lastToken().toLatin1());
        EXPECT_EQ(request.header("Accept"), "application/json");
        EXPECT_EQ(request.header("Accept-Language"), "ar");
    }
    EXPECT_EQ(authority.requests(u"/connect/token"_s).first().header("Accept"), "application/json");
}

TEST_F(EtaApiClientTest, ARefusedTokenIsRenewedOnceAndTheRequestReplayed)
{
    auto client = makeClient(connection());
    runTask(client->get({u"documenttypes"_s}));
    const QString first = authority.lastToken();
    // The authority refuses the token once: it is renewed and the request replayed.
    authority.enqueue(u"GET"_s, kTypes, FakeReply::json(401, Json::object()));

    const HttpResponse response = runTask(client->get({u"documenttypes"_s}));

    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(authority.tokensIssued(), 2);
    // The first request is the warm-up call that fetched a token, the second met the queued 401
    // with that token, and the third is the replay with the new one.
    const QList<RecordedRequest> sent = apiRequests();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[1].header("Authorization"), "Bearer " + first.toLatin1());
    EXPECT_EQ(sent[2].header("Authorization"), "Bearer " + authority.lastToken().toLatin1());
    EXPECT_NE(first, authority.lastToken());
}

// This route refuses whatever token it is shown, so renewing can't help. The first 401 leads to
// one renewal and one replay, and the second ends the call: two requests, two tokens and no
// endless loop.
TEST_F(EtaApiClientTest, ASecondUnauthorizedAnswerReachesTheCallerAsSessionRejected)
{
    auto client = makeClient(connection());
    authority.route(u"GET"_s, kTypes, [](const RecordedRequest &) { return FakeReply::json(401, Json::object()); });

    const FailureOutcome failure = outcomeOfCall(client->get({u"documenttypes"_s}));

    EXPECT_EQ(failure.type, u"AuthFailure"_s);
    EXPECT_EQ(failure.problem, u"sessionRejected"_s);
    EXPECT_EQ(failure.message, u"ETA refused the access token"_s);
    EXPECT_EQ(apiRequests().size(), 2);
    EXPECT_EQ(authority.tokensIssued(), 2);
}

TEST_F(EtaApiClientTest, ARenewalThatFailsGivesTheCallerTheTokenManagersFailure)
{
    auto client = makeClient(connection());
    runTask(client->get({u"documenttypes"_s}));
    // The secret changes only after a token has been issued, so the queued 401 forces a renewal
    // that the authority then refuses. The caller sees the cause, credentialsRejected, not
    // sessionRejected, and nothing is replayed: the two API requests are the warm-up and the
    // refused one.
    authority.setClientCredentials(u"client-id"_s, u"a-new-secret"_s);
    authority.enqueue(u"GET"_s, kTypes, FakeReply::json(401, Json::object()));

    const FailureOutcome failure = outcomeOfCall(client->get({u"documenttypes"_s}));

    EXPECT_EQ(failure.type, u"AuthFailure"_s);
    EXPECT_EQ(failure.problem, u"credentialsRejected"_s);
    EXPECT_EQ(failure.message, u"ETA rejected the client ID or secret"_s);
    EXPECT_EQ(apiRequests().size(), 2);
    // The wrapped failure has no answer: the line names the kind.
    EXPECT_EQ(httpLines.last(), u"GET /api/v1.0/documenttypes → unknown (0 ms)"_s);
}

// The refusal is remembered: two calls give the same failure but only one token request. In the
// expected lines the space after "unknown" belongs to the format and stays there even when no time
// follows.
TEST_F(EtaApiClientTest, RejectedCredentialsFailEveryRequestBeforeItIsSent)
{
    auto client = makeClient(connection(u"wrong-secret-42"_s));

    const FailureOutcome first = outcomeOfCall(client->get({u"documenttypes"_s}));
    const FailureOutcome second = outcomeOfCall(client->get({u"documenttypes"_s}));

    EXPECT_EQ(first.type, u"AuthFailure"_s);
    EXPECT_EQ(first.problem, u"credentialsRejected"_s);
    EXPECT_EQ(second, first);
    EXPECT_TRUE(apiRequests().isEmpty());
    EXPECT_EQ(authority.requests(u"/connect/token"_s).size(), 1);
    // The start mark is set after the token, so a first attempt has no elapsed time.
    EXPECT_EQ(httpLines, (QStringList{u"POST /connect/token → 400 (0 ms)"_s, u"GET /api/v1.0/documenttypes → unknown "_s,
                                      u"GET /api/v1.0/documenttypes → unknown "_s}));
}

// A secret made only of spaces counts as missing. The check comes before any traffic, so not even
// a token is requested.
TEST_F(EtaApiClientTest, IncompleteCredentialsGiveNotConfiguredWithoutTraffic)
{
    auto client = makeClient(connection(u"  "_s));

    const FailureOutcome failure = outcomeOfCall(client->get({u"documenttypes"_s}));

    EXPECT_EQ(failure.type, u"NotConfiguredFailure"_s);
    EXPECT_TRUE(authority.requests().isEmpty());
}

// Three attempts are needed: a 429, a 503 and then the 200 of the fixture's route. Neither error
// concerns the token, so the first one serves all three.
TEST_F(EtaApiClientTest, ThrottlingAndTransientErrorsAreRetriedThroughTheWholeChain)
{
    auto client = makeClient(connection());
    authority.enqueue(u"GET"_s, kTypes, FakeReply::throttled(1s));
    authority.enqueue(u"GET"_s, kTypes, FakeReply::empty(503));

    const HttpResponse response = runTask(client->get({u"documenttypes"_s}));

    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(apiRequests().size(), 3);
    EXPECT_EQ(authority.tokensIssued(), 1);
    // The failed attempts end in a replay that succeeded, so only the last one is logged.
    EXPECT_EQ(httpLines, (QStringList{u"POST /connect/token → 200 (0 ms)"_s, u"GET /api/v1.0/documenttypes → 200 (0 ms)"_s}));
}

// Three retries may follow the first attempt, so the four queued 429 answers exhaust the allowance
// and the last becomes the failure, passing on the authority's wait of 3 s. The second half
// concerns a 503 on submit, which becomes a failure at the first answer.
TEST_F(EtaApiClientTest, AFourthThrottledAnswerAndANonRetryableTimeoutBecomeFailures)
{
    auto client = makeClient(connection());
    for (int i = 0; i < 4; ++i)
        authority.enqueue(u"GET"_s, kTypes, FakeReply::throttled(3s));
    authority.enqueue(u"POST"_s, kSubmit, FakeReply::empty(503));

    const FailureOutcome throttled = outcomeOfCall(client->get({u"documenttypes"_s}));
    const FailureOutcome server = outcomeOfCall(client->post({u"documentsubmissions"_s}, EtaApiClient::Body::json(Json::object())));

    EXPECT_EQ(throttled.type, u"ThrottledFailure"_s);
    EXPECT_EQ(throttled.retryAfter, std::chrono::milliseconds(3s));
    EXPECT_EQ(server.type, u"ServerFailure"_s);
    EXPECT_EQ(server.message, u"ETA is temporarily overloaded"_s);
    EXPECT_EQ(authority.requests(kTypes).size(), 4);
    EXPECT_EQ(authority.requests(kSubmit).size(), 1); // "submit" is never retried
}

// A replay that fails is logged by its own pass through the chain; the attempt that replayed it
// hands its error on without writing the same line again.
TEST_F(EtaApiClientTest, AReplayThatFailsIsLoggedOnce)
{
    struct Case
    {
        const char *name;
        FakeReply first;
        QString replayed; // what the throttle logger says, if anything
    };
    // Each first answer causes a replay in a different way, the 401 through a token renewal and
    // the 429 through the throttle. The replay then meets a dropped connection, and since submit
    // is not retried after such an error the call ends with two requests.
    for (const Case &c : {Case{"unauthorized", FakeReply::json(401, Json::object()), QString()},
                          Case{"throttled", FakeReply::throttled(1s), u"429 on submit; pausing 1s (retry 1/3)"_s}}) {
        SCOPED_TRACE(c.name);
        auto client = makeClient(connection());
        runTask(client->get({u"documenttypes"_s})); // the token first
        // Drops the lines of the warm-up call, so that what is checked below comes from the
        // submission alone.
        httpLines.clear();
        rawMessages.clear();
        authority.enqueue(u"POST"_s, kSubmit, c.first);
        authority.enqueue(u"POST"_s, kSubmit, FakeReply::dropped());

        const FailureOutcome failure =
            outcomeOfCall(client->post({u"documentsubmissions"_s}, EtaApiClient::Body::json(Json::object())));

        EXPECT_EQ(failure.type, u"NetworkFailure"_s);
        EXPECT_EQ(authority.requests(kSubmit).size(), 2);
        // The filter is needed because renewing the token in the first case logs a line for
        // /connect/token as well.
        EXPECT_EQ(httpLines.filter(kSubmit), QStringList{u"POST /api/v1.0/documentsubmissions → unknown (0 ms)"_s})
            << httpLines.join(u'\n').toStdString();
        if (!c.replayed.isEmpty()) {
            EXPECT_TRUE(rawMessages.contains(c.replayed)) << rawMessages.join(u'\n').toStdString();
        }
        // Both rounds use the same authority; without this the second would count four submissions
        // instead of two.
        authority.clearRequests();
    }
}

// The secret is also sent as the value of receiverId, so logging query values instead of just
// their names would fail the test. The correlation header is spelled in two ways to show that its
// case does not matter.
TEST_F(EtaApiClientTest, LogsTheExchangeWithQueryNamesStatusAndCorrelationIdButNoSecret)
{
    auto client = makeClient(connection());
    authority.enqueue(u"GET"_s, kSearch,
                      FakeReply::json(200, Json::object()).withHeader("CorrelationID", "c-42"));
    authority.enqueue(u"GET"_s, kSearch,
                      FakeReply::json(404, Json{{"error", {{"code", "NoDoc"}}}}).withHeader("correlationid", "c-43"));
    const ApiQuery query{{u"submissionDateFrom"_s, u"2024-01-01T00:00:00Z"_s}, {u"pageSize"_s, u"50"_s},
                         {u"receiverId"_s, kSecret}};

    runTask(client->get({u"documents"_s, u"search"_s}, query));
    const FailureOutcome notFound = outcomeOfCall(client->get({u"documents"_s, u"search"_s}, query));

    EXPECT_EQ(notFound.type, u"NotFoundFailure"_s);
    EXPECT_EQ(notFound.correlationId, u"c-43"_s);
    EXPECT_EQ(httpLines,
              (QStringList{u"POST /connect/token → 200 (0 ms)"_s,
                           u"GET /api/v1.0/documents/search?submissionDateFrom&pageSize&receiverId → 200 (0 ms) [correlationId c-42]"_s,
                           u"GET /api/v1.0/documents/search?submissionDateFrom&pageSize&receiverId → 404 (0 ms) [correlationId c-43]"_s}));
    const QString token = authority.lastToken();
    // This is the form in which HTTP Basic authentication carries the id and secret. A search for
    // the plain secret would not find it in a line.
    const QByteArray basic = QByteArray("client-id:" + kSecret.toLatin1()).toBase64();
    // Checking both copies means that masking a line only on its way into the ring is not enough;
    // the message must already be without secrets when it is logged.
    for (const QStringList &lines : {rawMessages, ring->lines()}) {
        for (const QString &line : lines) {
            EXPECT_FALSE(line.contains(kSecret)) << line.toStdString();
            EXPECT_FALSE(line.contains(token)) << line.toStdString();
            EXPECT_FALSE(line.contains(QString::fromLatin1(basic))) << line.toStdString();
            EXPECT_FALSE(line.contains(u"Bearer"_s, Qt::CaseInsensitive)) << line.toStdString();
        }
    }
    EXPECT_TRUE(ring->lines().last().contains(u"HTTP: GET /api/v1.0/documents/search?"_s));
}

TEST_F(EtaApiClientTest, ElapsedTimeRunsFromTheStartOfTheLatestAttempt)
{
    auto client = makeClient(connection());
    runTask(client->get({u"documenttypes"_s})); // the token first, so that only the request is timed
    httpLines.clear();
    // The handler moves the clock while it serves the request, between the start mark and the
    // answer, so the logged time is exactly 231 ms and does not depend on the machine.
    authority.route(u"GET"_s, u"/api/v1\\.0/notifications/taxpayer"_s, [this](const RecordedRequest &) {
        clock.advance(231ms);
        return FakeReply::json(200, Json::object());
    });

    runTask(client->get({u"notifications"_s, u"taxpayer"_s}));

    EXPECT_EQ(httpLines, QStringList{u"GET /api/v1.0/notifications/taxpayer → 200 (231 ms)"_s});
}

// The language is looked up for each request instead of being fixed when the client is made: "ar"
// comes from makeClient, and the same client sends "en" after the change.
TEST_F(EtaApiClientTest, ANewAcceptLanguageGoesWithTheNextRequest)
{
    auto client = makeClient(connection());
    runTask(client->get({u"documenttypes"_s}));

    client->setAcceptLanguage(u"en"_s);
    runTask(client->get({u"documenttypes"_s}));

    EXPECT_EQ(client->acceptLanguage(), u"en"_s);
    ASSERT_EQ(apiRequests().size(), 2);
    EXPECT_EQ(apiRequests()[0].header("Accept-Language"), "ar");
    EXPECT_EQ(apiRequests()[1].header("Accept-Language"), "en");
}

// Run once as it is and once in a child process under an Arabic system locale, whose language
// the platform's network stack would otherwise add to every request.
TEST_F(EtaApiClientTest, TheTokenRequestCarriesNoLanguageWhileApiRequestsCarryTheChosenOne)
{
    // The variable is set by the parent process in the next test. When it is there, this makes
    // sure that the locale really took effect, since otherwise the child could pass without
    // testing anything. In an ordinary run it is empty and the check is skipped.
    if (const QByteArray expected = qgetenv("RAVLO_TEST_SYSTEM_LANGUAGE"); !expected.isEmpty()) {
        ASSERT_EQ(QLocale::system().name().left(2), QString::fromLatin1(expected));
    }
    auto client = makeClient(connection());

    runTask(client->get({u"documenttypes"_s}));

    ASSERT_EQ(authority.requests(u"/connect/token"_s).size(), 1);
    const RecordedRequest token = authority.requests(u"/connect/token"_s).first();
    // The header must be absent altogether. The streamed text is evaluated only once the
    // expectation has failed, that is when there is a value to dereference.
    EXPECT_FALSE(token.header("Accept-Language")) << token.header("Accept-Language")->constData();
    EXPECT_EQ(token.header("Accept"), "application/json");
    ASSERT_EQ(apiRequests().size(), 1);
    EXPECT_EQ(apiRequests().first().header("Accept-Language"), "ar");
}

TEST(EtaApiClientSystemLocale, TheTokenRequestCarriesNoLanguageUnderAnArabicSystemLocale)
{
    // The system locale is read once per process, from the environment.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // All of these variables can decide the language, so each is overwritten; one inherited from
    // the user's own environment could otherwise win over the Arabic setting.
    for (const QString &name : {u"LC_ALL"_s, u"LANG"_s, u"LC_MESSAGES"_s})
        environment.insert(name, u"ar_EG.UTF-8"_s);
    environment.insert(u"LANGUAGE"_s, u"ar_EG"_s);
    environment.insert(u"RAVLO_TEST_SYSTEM_LANGUAGE"_s, u"ar"_s);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);

    // Runs this same test binary again with a single test selected by its full name, so renaming
    // that test means changing the filter too.
    child.start(QCoreApplication::applicationFilePath(),
                {u"--gtest_filter=EtaApiClientTest.TheTokenRequestCarriesNoLanguageWhileApiRequestsCarryTheChosenOne"_s});

    ASSERT_TRUE(child.waitForFinished(120'000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    // By default GoogleTest exits with 0 even if the filter matches no test, so the exit code
    // alone would not show a stale name.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

// Each segment is encoded by itself, so a slash, question mark or hash in it becomes %2F, %3F or
// %23 and can't begin a new segment, query or fragment. The query value mixes reserved characters,
// Arabic text and a literal %41, which must arrive unchanged and not as the letter A.
TEST_F(EtaApiClientTest, PathSegmentsAndQueryValuesCannotChangeTheAddress)
{
    auto client = makeClient(connection());
    const ApiQuery query{{u"CodeName"_s, u"a+b&c=d %41 عربي"_s}, {u"Pn"_s, u"1"_s}};

    runTask(client->get({u"codetypes"_s, u"EGS/../x?y#z"_s, u"codes"_s}, query));

    ASSERT_EQ(apiRequests().size(), 1);
    const RecordedRequest request = apiRequests().first();
    EXPECT_EQ(request.path, u"/api/v1.0/codetypes/EGS/../x?y#z/codes"_s); // one segment, as the server decodes it
    EXPECT_EQ(request.query, query);
    EXPECT_EQ(EtaApiClient::apiPath({u"documents"_s, u"a/b?c#d"_s, u"raw"_s}), u"/api/v1.0/documents/a%2Fb%3Fc%23d/raw"_s);
    // Encoding can't protect these: the dot segments contain nothing to escape and would be
    // resolved away as part of the path, and an empty one has no text at all. They are refused
    // with an exception instead.
    for (const QString &segment : {u""_s, u"."_s, u".."_s})
        EXPECT_THROW(EtaApiClient::apiPath({u"documents"_s, segment}), ArgumentError) << segment.toStdString();
}

TEST_F(EtaApiClientTest, SendsBodiesWithTheirContentTypes)
{
    auto client = makeClient(connection());
    // The fixture has no route for PUT, so the second request needs this one.
    authority.route(u"PUT"_s, u"/api/v1\\.0/.*"_s, [this](const RecordedRequest &request) { return guarded(request); });

    runTask(client->post({u"documentsubmissions"_s}, EtaApiClient::Body::raw("{\"documents\":[]}", u"application/json"_s)));
    // Body::none sends no bytes but still declares the content type it is given.
    runTask(client->put({u"documents"_s, u"state"_s, u"U1"_s, u"decline"_s, u"rejection"_s},
                        EtaApiClient::Body::none(u"application/json"_s)));

    const QList<RecordedRequest> sent = apiRequests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].body, "{\"documents\":[]}");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    EXPECT_EQ(sent[1].method, u"PUT"_s);
    EXPECT_TRUE(sent[1].body.isEmpty());
    EXPECT_EQ(sent[1].header("Content-Type"), "application/json");
}

// Two ways lead to another origin. The redirect is not followed, so the 302 itself becomes the
// failure and /stolen is never requested. An absolute address given to send does go out, but
// without the Authorization header.
TEST_F(EtaApiClientTest, NoAuthorizationHeaderEverReachesAnotherOrigin)
{
    FakeAuthority elsewhere;
    elsewhere.route(u"GET"_s, u"/.*"_s, [](const RecordedRequest &) { return FakeReply::jsonText(200, "{}"); });
    authority.enqueue(u"GET"_s, kTypes,
                      FakeReply::empty(302).withHeader("Location", (elsewhere.url() + u"/stolen"_s).toLatin1()));
    auto client = makeClient(connection());

    const FailureOutcome redirected = outcomeOfCall(client->get({u"documenttypes"_s}));
    runTask(client->send(HttpRequest("GET", elsewhere.url() + u"/absolute"_s)));

    EXPECT_EQ(redirected.message, u"Unexpected ETA response (302)"_s);
    ASSERT_EQ(elsewhere.requests().size(), 1);
    EXPECT_EQ(elsewhere.requests().first().path, u"/absolute"_s);
    EXPECT_FALSE(elsewhere.requests().first().header("Authorization"));
}

TEST_F(EtaApiClientTest, TransportErrorsReachTheCallerAsFailures)
{
    // Listening briefly lets the system choose a free port, where nothing should answer once the
    // server is closed. The port has to be read before close(), because a server that no longer
    // listens reports 0.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl deadUrl(u"http://127.0.0.1:"_s + QString::number(closed.serverPort()));
    closed.close();
    // Tokens still come from the working authority, so the failure arises in the API request and
    // not in the token fetch.
    auto client = makeClient(ConnectionConfig{EtaEnvironment::testing(QUrl(authority.url()), deadUrl),
                                              {u"client-id"_s, kSecret}, std::nullopt});

    const FailureOutcome failure = outcomeOfCall(client->get({u"documenttypes"_s}));

    EXPECT_EQ(failure.type, u"NetworkFailure"_s);
    EXPECT_EQ(failure.problem, u"offline"_s);
    EXPECT_EQ(failure.message, u"Cannot reach ETA — check your internet connection"_s);
    // Three retries after the first attempt, each said by the throttle; the last one's outcome is
    // the request's line, written once.
    EXPECT_EQ(httpLines.count(u"GET /api/v1.0/documenttypes → connectionError (0 ms)"_s), 1);
    EXPECT_EQ(rawMessages.filter(u"Transient connectionError on "_s).size(), 3);
}

TEST_F(EtaApiClientTest, AClosedClientRefusesNewRequestsAndFinishesThoseUnderWay)
{
    auto client = makeClient(connection());
    authority.enqueue(u"GET"_s, kTypes, FakeReply::json(200, Json::object()).after(200ms));
    // The request starts at this call, not when it is awaited, so it is already under way when the
    // client is closed. The delayed reply keeps it from finishing early.
    QCoro::Task<HttpResponse> underWay = client->get({u"documenttypes"_s});

    client->close();
    // The refused call is run to its end before the earlier one is awaited, which shows that
    // refusing new work does not disturb what is pending.
    const FailureOutcome refused = outcomeOfCall(client->get({u"documenttypes"_s}));
    const HttpResponse finished = runTask(std::move(underWay));

    EXPECT_TRUE(client->isClosed());
    EXPECT_EQ(refused.type, u"UnexpectedFailure"_s);
    EXPECT_EQ(finished.statusCode, 200);
}

} // namespace
} // namespace ravlo
