/*
 * Sends HTTP requests through a client that carries the throttle interceptor and checks how it
 * reacts to 429s, transient errors, time-outs, policy permits and a client that goes away. Replies
 * are queued on a fake authority, a client is built, and send() runs one request and reduces its
 * failure to a comparable outcome. Pauses and back-offs run on a manual time source, so the
 * virtual time at the end of a test is the sum of its waits and can be compared exactly. The
 * interceptor and the fixture share the limiter registry, which lets a test inspect or pause the
 * limiter a request will meet.
 */
#include "data/remote/interceptors/throttle_interceptor.h"

#include "core/logging/logger.h"
#include "data/remote/eta_error_parser.h"
#include "support/failure_outcome.h"
#include "support/fake_authority.h"
#include "support/run_task.h"
#include "support/time_scale.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using ravlo::test::FakeAuthority;
using ravlo::test::FakeReply;
using ravlo::test::outcomeOf;
using std::chrono::milliseconds;
using Json = nlohmann::ordered_json;

namespace ravlo {
namespace {

// The log messages expected below name the policies of these four paths recent, search, doctypes
// and submit.
const QString kRecent = u"/api/v1.0/documents/recent"_s;
const QString kThrottledSearch = u"/api/v1.0/documents/search"_s;
const QString kThrottledTypes = u"/api/v1.0/documenttypes"_s;
const QString kThrottledSubmit = u"/api/v1.0/documentsubmissions"_s;

// A client over the fake authority whose throttle waits on a virtual clock that jumps ahead
// whenever something waits, and whose back-off draws are recorded.
class ThrottleInterceptorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without this a waiting request would stay suspended, because nothing else moves the
        // manual time while runTask blocks.
        time->setAutoAdvance(true);
        Logger::get(u"Throttle").addListener([this](const LogRecord &record) { logLines.append(record.message); });
    }
    // The listener holds this, so it must go before the fixture does; otherwise a later test's log
    // record would be appended to a destroyed logLines.
    void TearDown() override { Logger::get(u"Throttle").clearListeners(); }

    // The receive timeout belongs to HttpClient, which is not given the manual time source, so it
    // elapses in real time, unlike the pauses.
    void build(milliseconds receiveTimeout = 5s, ThrottleInterceptor::RandomSource random = {})
    {
        client = std::make_unique<HttpClient>(HttpClient::Options{authority.url(), {}, 5s, 5s, receiveTimeout});
        if (!random) {
            // Returning the upper bound makes each back-off as long as it can be, so the delays
            // are predictable: 500, 1000 and 2000 ms.
            random = [this](qint64 max) {
                backoffCaps.push_back(max);
                return max;
            };
        }
        // The interceptor refers to the client it is added to, so the client has to be created
        // first.
        client->addInterceptor(std::make_shared<ThrottleInterceptor>(*client, registry, std::move(random), clock));
    }

    HttpRequest request(const char *method, const QString &path)
    {
        HttpRequest r(method, path);
        // The conversion compares the text; == on two const char pointers would compare addresses.
        if (QByteArray(method) == "POST")
            r.setJsonBody(Json{{"documents", Json::array()}});
        return r;
    }

    // The failure the caller would see, or an empty outcome for success.
    test::FailureOutcome send(HttpRequest r)
    {
        // Only transport errors become an outcome. Any other exception leaves send() and fails the
        // test.
        try {
            test::runTask(client->fetch(std::move(r)));
        } catch (const TransportError &error) {
            return outcomeOf(EtaErrorParser::fromTransportError(error, clock));
        }
        // A default-constructed outcome stands for success, which is why tests compare with
        // FailureOutcome{} or check for an empty type.
        return {};
    }

    // Classifies the request and looks it up in the registry the interceptor was given, so the
    // test sees the pauses the interceptor sets and can set one itself.
    std::shared_ptr<RateLimiter> limiterOf(const char *method, const QString &path)
    {
        return registry->forPolicy(EndpointPolicies::classify(method, path));
    }

    FakeAuthority authority;
    // The wall clock against which dates are read. It is separate from the time source below, so
    // waiting does not move it.
    ManualClock clock;
    std::shared_ptr<ManualTimeSource> time = std::make_shared<ManualTimeSource>();
    // Initialised from time, so it has to stay declared after it. A test that replaces time must
    // replace the registry as well.
    std::shared_ptr<RateLimiterRegistry> registry = std::make_shared<RateLimiterRegistry>(time);
    std::unique_ptr<HttpClient> client;
    std::vector<qint64> backoffCaps;
    QStringList logLines;
};

TEST_F(ThrottleInterceptorTest, FourConsecutive429sReachTheCallerAsThrottledFailure)
{
    build();
    // Four replies cover the first attempt and three retries. The success queued after them would
    // be delivered if a fifth request were sent, and the failure expected below would not appear.
    for (int i = 0; i < 4; ++i)
        authority.enqueue(u"GET"_s, kRecent, FakeReply::throttled(1s));
    authority.enqueue(u"GET"_s, kRecent, FakeReply::json(200, Json::object()));

    const auto outcome = send(request("GET", kRecent));

    EXPECT_EQ(outcome.type, u"ThrottledFailure"_s);
    // The caller gets the value of the header, without the 250 ms margin that the waits include.
    EXPECT_EQ(outcome.retryAfter, milliseconds(1s));
    EXPECT_EQ(authority.requests(kRecent).size(), 4);
    // Each replay waited for the pause of 1 s and the margin; the last 429 paused the policy too.
    EXPECT_EQ(time->now(), 3 * 1250ms);
    // Three waits bring the time to 3750 ms, and the fourth 429 sets the pause to end at 5000 ms.
    // Other requests of the policy are therefore held back although this one has given up.
    EXPECT_EQ(limiterOf("GET", kRecent)->pausedUntil(), time->now() + 1250ms);
    EXPECT_EQ(logLines, (QStringList{u"429 on recent; pausing 1s (retry 1/3)"_s, u"429 on recent; pausing 1s (retry 2/3)"_s,
                                     u"429 on recent; pausing 1s (retry 3/3)"_s}));
}

TEST_F(ThrottleInterceptorTest, A429WithoutRetryAfterPausesTwoSecondsAndAQuarterThenSucceeds)
{
    build();
    // An empty 429 carries no Retry-After, so the default of 2 s applies. With the margin of 250
    // ms the replay leaves at 2250 ms, while the log names the 2 s alone.
    authority.enqueue(u"POST"_s, kThrottledSubmit, FakeReply::empty(429));
    authority.enqueue(u"POST"_s, kThrottledSubmit, FakeReply::json(202, Json{{"submissionId", "S1"}}));

    EXPECT_EQ(send(request("POST", kThrottledSubmit)), test::FailureOutcome{});

    // The non-retryable submit policy is still replayed after a 429: the authority did not act on it.
    EXPECT_EQ(authority.requests(kThrottledSubmit).size(), 2);
    EXPECT_EQ(time->now(), 2250ms);
    EXPECT_EQ(logLines, QStringList{u"429 on submit; pausing 2s (retry 1/3)"_s});
}

TEST_F(ThrottleInterceptorTest, RetryAfterAsHttpDateSetsThePause)
{
    build();
    // Derived from the manual clock that the interceptor also reads, so the distance is 10 s
    // whatever the real date is. The wait is then 10000 + 250 ms.
    const QDateTime inTenSeconds = QDateTime::fromMSecsSinceEpoch(clock.nowUtc().millisSinceEpoch(), Qt::UTC).addSecs(10);
    authority.enqueue(u"GET"_s, kThrottledTypes, FakeReply::throttledUntil(inTenSeconds));
    authority.enqueue(u"GET"_s, kThrottledTypes, FakeReply::json(200, Json::array()));

    EXPECT_EQ(send(request("GET", kThrottledTypes)), test::FailureOutcome{});
    EXPECT_EQ(time->now(), 10250ms);
}

TEST_F(ThrottleInterceptorTest, RetryAfterBeyondFiveMinutesFailsAtOnceWithoutPausingThePolicy)
{
    build();
    // 3600 s is above the limit of 300 s, so the first request takes only this reply and leaves
    // the success for the second.
    authority.enqueue(u"GET"_s, kRecent, FakeReply::throttled(3600s));
    authority.enqueue(u"GET"_s, kRecent, FakeReply::json(200, Json::object()));

    const auto outcome = send(request("GET", kRecent));

    EXPECT_EQ(outcome.type, u"ThrottledFailure"_s);
    // The wait is still reported in full, so the caller can decide when to try again.
    EXPECT_EQ(outcome.retryAfter, milliseconds(3600s));
    EXPECT_EQ(authority.requests(kRecent).size(), 1);
    EXPECT_EQ(limiterOf("GET", kRecent)->pausedUntil(), std::nullopt);
    EXPECT_EQ(logLines, QStringList{u"429 on recent; ETA asks to wait 3600s, longer than 300s: not retrying"_s});

    // Later requests of the policy are not held back.
    EXPECT_EQ(send(request("GET", kRecent)), test::FailureOutcome{});
    // Two requests were sent and no virtual time passed, so neither the refusal nor the next
    // permit made anyone wait.
    EXPECT_EQ(time->now(), 0ms);
}

// The limit is inclusive and is compared with the header alone. The wait with its margin is 300250
// ms, which would be over the limit if the margin counted.
TEST_F(ThrottleInterceptorTest, RetryAfterOfExactlyFiveMinutesIsWaitedFor)
{
    build();
    authority.enqueue(u"GET"_s, kRecent, FakeReply::throttled(300s));
    authority.enqueue(u"GET"_s, kRecent, FakeReply::json(200, Json::object()));

    EXPECT_EQ(send(request("GET", kRecent)), test::FailureOutcome{});
    EXPECT_EQ(time->now(), 300250ms);
}

TEST_F(ThrottleInterceptorTest, TransientErrorsAreRetriedThreeTimesWithBoundedBackoff)
{
    build();
    // One reply more than the four attempts allowed, so a fourth retry would also meet a 500 and
    // show up in the request count.
    for (int i = 0; i < 5; ++i)
        authority.enqueue(u"GET"_s, kThrottledTypes, FakeReply::empty(500));

    const auto outcome = send(request("GET", kThrottledTypes));

    EXPECT_EQ(outcome.type, u"ServerFailure"_s);
    EXPECT_EQ(outcome.message, u"ETA server error (500)"_s);
    EXPECT_EQ(authority.requests(kThrottledTypes).size(), 4);
    // The cap doubles with each retry. The recording generator returns the cap itself, so the
    // logged delays are the same numbers, and they add up to the 3500 ms checked last.
    EXPECT_EQ(backoffCaps, (std::vector<qint64>{500, 1000, 2000}));
    EXPECT_EQ(logLines, (QStringList{u"Transient 500 on doctypes; retrying in 500ms"_s,
                                     u"Transient 500 on doctypes; retrying in 1000ms"_s,
                                     u"Transient 500 on doctypes; retrying in 2000ms"_s}));
    // The policy admits 2 a second, so only the back-offs made the caller wait.
    EXPECT_EQ(time->now(), 3500ms);
}

TEST_F(ThrottleInterceptorTest, BackoffDrawsStayWithinTheirBounds)
{
    // For the first retry the generator is asked for at most 500 and returns 1500; the log line
    // below shows that 500 ms is used.
    build(5s, [](qint64 max) { return max + 1000; }); // a broken generator is clamped
    authority.enqueue(u"GET"_s, kThrottledTypes, FakeReply::empty(503));
    authority.enqueue(u"GET"_s, kThrottledTypes, FakeReply::json(200, Json::array()));
    EXPECT_EQ(send(request("GET", kThrottledTypes)), test::FailureOutcome{});
    EXPECT_EQ(logLines, QStringList{u"Transient 503 on doctypes; retrying in 500ms"_s});

    EXPECT_EQ(ThrottleInterceptor::backoffCap(0), 500ms);
    EXPECT_EQ(ThrottleInterceptor::backoffCap(1), 1000ms);
    EXPECT_EQ(ThrottleInterceptor::backoffCap(2), 2000ms);
    // Doubling alone would give 500 * 32 = 16000 ms for index 5; the cap stops growing at 8000 ms.
    EXPECT_EQ(ThrottleInterceptor::backoffCap(5), 8000ms);
}

TEST_F(ThrottleInterceptorTest, DefaultRandomBackoffStaysWithinTheBounds)
{
    // build() is bypassed because it would replace an empty generator with the recording one, and
    // the default generator is what is tested here.
    client = std::make_unique<HttpClient>(HttpClient::Options{authority.url(), {}, 5s, 5s, 5s});
    client->addInterceptor(std::make_shared<ThrottleInterceptor>(*client, registry));
    static const QRegularExpression delay(u"retrying in (\\d+)ms$"_s);
    // The delays are random, so several rounds are drawn. Each queues exactly four failures, one
    // per attempt, and leaves no reply behind for the next round.
    for (int round = 0; round < 5; ++round) {
        logLines.clear();
        for (const int status : {502, 504, 503, 500})
            authority.enqueue(u"GET"_s, kThrottledTypes, FakeReply::empty(status));
        EXPECT_EQ(send(request("GET", kThrottledTypes)).type, u"ServerFailure"_s);
        // Has to stop the test on a mismatch, since the loop below indexes three lines.
        ASSERT_EQ(logLines.size(), 3);
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto match = delay.match(logLines[attempt]);
            ASSERT_TRUE(match.hasMatch()) << logLines[attempt].toStdString();
            // The pattern accepts digits only, so a negative delay would already have failed the
            // match; the upper bound is left to check.
            EXPECT_LE(match.captured(1).toLongLong(), ThrottleInterceptor::backoffCap(attempt).count());
        }
    }
}

TEST_F(ThrottleInterceptorTest, ATransientErrorFollowedBySuccessGivesTheAnswer)
{
    build();
    authority.enqueue(u"GET"_s, kThrottledTypes, FakeReply::empty(502));
    authority.enqueue(u"GET"_s, kThrottledTypes, FakeReply::json(200, Json::array({1})));
    // Fetched directly because send() drops the response, and the marks of the request are read
    // from it.
    HttpResponse response = test::runTask(client->fetch(request("GET", kThrottledTypes)));
    EXPECT_EQ(response.statusCode, 200);
    // The number of retries travels with the request as a mark, so the replay that was answered
    // carries 1 after a single 502.
    EXPECT_EQ(response.request.mark(u"eta.transient.attempts"_s).toInt(), 1);
}

TEST_F(ThrottleInterceptorTest, StatusesThatAreNotTransientAreNeverRetried)
{
    build();
    // A success waits behind each error. If the error were retried, the outcome would be empty and
    // two requests would be counted.
    for (const int status : {501, 400, 404}) {
        SCOPED_TRACE(status);
        authority.clearRequests();
        authority.enqueue(u"GET"_s, kThrottledTypes, FakeReply::empty(status));
        authority.enqueue(u"GET"_s, kThrottledTypes, FakeReply::json(200, Json::array()));
        EXPECT_FALSE(send(request("GET", kThrottledTypes)).type.isEmpty());
        EXPECT_EQ(authority.requests(kThrottledTypes).size(), 1);
        // Use up the queued success.
        EXPECT_EQ(send(request("GET", kThrottledTypes)), test::FailureOutcome{});
    }
    EXPECT_TRUE(logLines.isEmpty());
}

TEST_F(ThrottleInterceptorTest, ASubmissionIsNeverRetriedAfterATimeOutOrServerError)
{
    build(200ms);
    // The reply comes 2 s later, well past the receive timeout of 200 ms.
    authority.enqueue(u"POST"_s, kThrottledSubmit, FakeReply::json(202, Json::object()).after(2s));
    const auto timedOut = send(request("POST", kThrottledSubmit));
    EXPECT_EQ(timedOut.type, u"NetworkFailure"_s);
    EXPECT_EQ(timedOut.problem, u"timeout"_s);
    // The authority did receive the submission before the time-out, so sending it again could
    // submit the same documents twice. A 429 differs in that nothing was accepted.
    EXPECT_EQ(authority.requests(kThrottledSubmit).size(), 1);

    authority.enqueue(u"POST"_s, kThrottledSubmit, FakeReply::empty(503));
    EXPECT_EQ(send(request("POST", kThrottledSubmit)).type, u"ServerFailure"_s);
    // The count runs on from the first half: one request that timed out and one that got the 503,
    // neither of them repeated.
    EXPECT_EQ(authority.requests(kThrottledSubmit).size(), 2);
    EXPECT_TRUE(logLines.isEmpty());
}

TEST_F(ThrottleInterceptorTest, ASearchIsRetriedThreeTimesAfterTimeOuts)
{
    build(200ms);
    // One late reply for each of the four attempts, so every attempt ends in a time-out.
    for (int i = 0; i < 4; ++i)
        authority.enqueue(u"GET"_s, kThrottledSearch, FakeReply::json(200, Json::object()).after(2s));

    const auto outcome = send(request("GET", kThrottledSearch));

    EXPECT_EQ(outcome.problem, u"timeout"_s);
    EXPECT_EQ(authority.requests(kThrottledSearch).size(), 4);
    ASSERT_EQ(logLines.size(), 3);
    // When there is no status, the log names the kind of transport error instead.
    EXPECT_EQ(logLines[0], u"Transient receiveTimeout on search; retrying in 500ms"_s);
}

// Notes the virtual time at which each request leaves the throttle.
class DepartureRecorder final : public HttpInterceptor
{
public:
    DepartureRecorder(std::shared_ptr<TimeSource> time, std::vector<milliseconds> *departures)
        : m_time(std::move(time)), m_departures(departures)
    {
    }
    // Passes the request on unchanged, so recording does not affect what is sent.
    QCoro::Task<RequestHookResult> onRequest(HttpRequest request) override
    {
        m_departures->push_back(m_time->now());
        co_return RequestHookResult::next(std::move(request));
    }

private:
    std::shared_ptr<TimeSource> m_time;
    std::vector<milliseconds> *m_departures;
};

TEST_F(ThrottleInterceptorTest, RequestsWaitForTheirPolicysPermit)
{
    build();
    std::vector<milliseconds> departures;
    // Added after the throttle, so it sees a request only once the throttle has let it through.
    client->addInterceptor(std::make_shared<DepartureRecorder>(time, &departures));
    authority.route(u"GET"_s, kThrottledSearch, [](const test::RecordedRequest &) { return FakeReply::json(200, Json::object()); });
    // A QCoro task starts when it is called, so both requests are already competing for the permit
    // before the first is awaited.
    auto first = client->fetch(request("GET", kThrottledSearch));
    auto second = client->fetch(request("GET", kThrottledSearch));
    test::runTask(std::move(first));
    test::runTask(std::move(second));
    // The search policy lets the first request go at once and the next one 2000 ms later.
    EXPECT_EQ(departures, (std::vector<milliseconds>{0ms, 2000ms}));
}

// A request waiting here, for its retry or for the permit of a paused policy, ends as cancelled
// as soon as its client goes, not when its wait would have ended, and nothing more is sent.
TEST_F(ThrottleInterceptorTest, RequestsWaitingHereEndAsCancelledWhenTheirClientGoes)
{
    for (const bool destroyed : {true, false}) {
        SCOPED_TRACE(destroyed ? "client destroyed" : "client closed with force");
        // Auto-advance stays off on this new source, so both waits remain pending until the client
        // goes. The registry is rebuilt with it, which also drops the pause set in the previous
        // round.
        time = std::make_shared<ManualTimeSource>();
        registry = std::make_shared<RateLimiterRegistry>(time);
        backoffCaps.clear();
        authority.clearRequests();
        build();
        authority.enqueue(u"GET"_s, kRecent, FakeReply::empty(503));
        // The two requests use different policies: this pause holds the second one before it is
        // sent, while the first goes out, gets the 503 and backs off.
        limiterOf("GET", kThrottledTypes)->pauseFor(1h);
        auto backingOff = client->fetch(request("GET", kRecent));
        auto waitingForPermit = client->fetch(request("GET", kThrottledTypes));
        // The back-off is drawn right before its wait begins.
        QDeadlineTimer deadline(test::scaled(5000));
        while (backoffCaps.empty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(backoffCaps.size(), 1u);

        if (destroyed)
            client.reset();
        else
            client->close(true);
        // Virtual time stays at 0 ms, so neither the 500 ms back-off nor the pause of one hour can
        // have run out; only the loss of the client can end the tasks.
        time->advance(0ms);
        for (auto *task : {&backingOff, &waitingForPermit}) {
            try {
                test::runTask(std::move(*task));
                // Reached only if runTask returns normally, which would mean the request was not
                // cancelled.
                ADD_FAILURE() << "the request was answered";
            } catch (const TransportError &error) {
                EXPECT_EQ(error.kind(), TransportErrorKind::cancel);
            }
        }
        EXPECT_EQ(time->now(), 0ms);
        // Both waits must also be taken off the time source, not just be ignored when they come
        // due.
        EXPECT_EQ(time->pendingCount(), 0u);
        // The request that was backing off had been sent once and is not replayed; the one waiting
        // for a permit never left.
        EXPECT_EQ(authority.requests(kRecent).size(), 1);
        EXPECT_TRUE(authority.requests(kThrottledTypes).isEmpty());
        // Does nothing after the first round. After the second it drops the client that was closed
        // but still exists.
        client.reset();
    }
}

} // namespace
} // namespace ravlo
