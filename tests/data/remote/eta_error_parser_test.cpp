/*
 * Turns HTTP answers and transport errors into the application's failures through EtaErrorParser
 * and compares each result with an expected one. The parser hands back an exception pointer;
 * outcomeOf flattens it into a FailureOutcome, so a single comparison covers type, message, code,
 * detail, problem, correlation ID and retry delay. The first tests build their inputs in memory
 * and walk through tables of rows, with a manual clock where a date has to be measured against
 * now. The fixture near the end sends real requests through an HttpClient to a local server or a
 * closed port, so the errors are the ones the platform raises rather than hand-made ones.
 */
#include "data/remote/eta_error_parser.h"

#include "core/errors/failure.h"
#include "data/remote/http_client.h"
#include "support/failure_outcome.h"
#include "support/fake_authority.h"
#include "support/run_task.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using ravlo::test::FailureOutcome;
using ravlo::test::outcomeOf;
using Json = nlohmann::ordered_json;

namespace ravlo {
namespace {

// Builds a response without a network. Status, body and headers are what the rows vary; the
// request is a fixed GET and the fields given as empty braces keep their defaults.
HttpResponse answer(int status, HttpResponse::Body body, HttpHeaders headers = {})
{
    return HttpResponse{HttpRequest("GET", u"/api/v1.0/documents/recent"_s), status, {}, std::move(headers), {},
                        std::move(body)};
}

// One row of the response table. The name goes into the trace of a failed comparison, so it has to
// tell the row apart from its neighbours.
struct ResponseCase
{
    const char *name;
    HttpResponse response;
    FailureOutcome expected;
};

// Spells out an expected outcome by position. A code or detail left out means the failure must
// carry none, and the comparison checks that too, so a parser that added an extra detail would
// fail the row. Correlation ID and retry delay stay empty here; withCorrelation and throttled fill
// them in.
FailureOutcome failure(QString type, QString message, std::optional<QString> code = {},
                       std::optional<QString> detail = {}, QString problem = {})
{
    return FailureOutcome{std::move(type), std::move(message), std::move(code), std::move(detail), std::move(problem),
                          {}, {}};
}

// Takes the outcome by value, so a row can wrap a temporary from failure() or throttled() and get
// back the same outcome with the ID added.
FailureOutcome withCorrelation(FailureOutcome outcome, QString id)
{
    outcome.correlationId = std::move(id);
    return outcome;
}

// A throttled outcome has no code and no detail. The 429 row whose body holds the code Busy
// therefore also proves that the parser drops that code. An empty delay means the answer gave no
// usable wait, which is different from a wait of zero.
FailureOutcome throttled(std::optional<std::chrono::milliseconds> retryAfter)
{
    FailureOutcome outcome = failure(u"ThrottledFailure"_s, u"Too many requests to ETA"_s);
    outcome.retryAfter = retryAfter;
    return outcome;
}

// The rows fix an order of decisions: an identity error in the body is looked at first, then the
// status, then the code in the body. A text under "error" counts as an identity error when it is a
// known code or comes with a description; "Something failed" has neither, so it becomes the detail
// of an ordinary rejection.
TEST(EtaErrorParserTest, MapsEveryStatusAndBodyShapeToItsFailure)
{
    const QString rejected = u"RequestRejectedFailure"_s;
    const QString auth = u"AuthFailure"_s;
    // Three rows show the order at work. Status 500 with server_error and a description gives an
    // AuthFailure, not a ServerFailure. Status 422 with no code is taken as DuplicateSubmission,
    // while 422 with BadStructure falls back to an ordinary rejection. Bodies that cannot be read,
    // such as HTML bytes or 2000 nested lists, leave code and detail empty, and the status alone
    // decides the failure.
    const ResponseCase cases[] = {
        // Identity-service errors win over the status.
        {"identity code refusing the client on 401", answer(401, Json{{"error", "invalid_client"}}),
         failure(auth, u"ETA rejected the client ID or secret"_s, u"invalid_client"_s, {}, u"credentialsRejected"_s)},
        {"identity code of a faulty request", answer(400, Json{{"error", "unsupported_grant_type"}}),
         failure(auth, u"ETA identity service rejected the request (unsupported_grant_type)"_s,
                 u"unsupported_grant_type"_s, {}, u"configuration"_s)},
        {"identity code with its description", answer(400, Json{{"error", "invalid_scope"}, {"error_description", "Unknown scope"}}),
         failure(auth, u"ETA identity service rejected the request (invalid_scope)"_s, u"invalid_scope"_s,
                 u"Unknown scope"_s, u"configuration"_s)},
        {"unlisted code with a description is an identity error", answer(500, Json{{"error", "server_error"}, {"error_description", "Try later"}}),
         failure(auth, u"ETA identity service rejected the request (server_error)"_s, u"server_error"_s,
                 u"Try later"_s, u"configuration"_s)},
        {"point-of-sale key refused", answer(400, Json{{"error", "invalid_presharedkey"}, {"error_description", 42}}),
         failure(auth, u"ETA rejected the client ID or secret"_s, u"invalid_presharedkey"_s, u"42"_s,
                 u"credentialsRejected"_s)},
        {"identity description that is an object gives no detail", answer(400, Json{{"error", "invalid_grant"}, {"error_description", Json::object()}}),
         failure(auth, u"ETA rejected the client ID or secret"_s, u"invalid_grant"_s, {}, u"credentialsRejected"_s)},
        // Plain error texts.
        {"plain error text with a message", answer(400, Json{{"error", "Something failed"}, {"message", "Explained"}}),
         failure(rejected, u"ETA rejected the request"_s, {}, u"Explained"_s)},
        {"plain error text alone", answer(400, Json{{"error", "Something failed"}}),
         failure(rejected, u"ETA rejected the request"_s, {}, u"Something failed"_s)},
        // Error objects, nested and bare.
        {"nested NotReady", answer(400, Json{{"error", {{"code", "NotReady"}, {"message", "Still processing"}}}}),
         failure(u"NotReadyFailure"_s, u"ETA is still processing this document"_s, u"NotReady"_s, u"Still processing"_s)},
        {"bare NotReady", answer(400, Json{{"code", "NotReady"}}),
         failure(u"NotReadyFailure"_s, u"ETA is still processing this document"_s, u"NotReady"_s)},
        {"code compared exactly", answer(400, Json{{"code", "notready"}}),
         failure(rejected, u"ETA rejected the request (notready)"_s, u"notready"_s)},
        {"nested code of another kind", answer(400, Json{{"error", {{"code", "BadStructure"}, {"message", "Line 3"}}}}),
         failure(rejected, u"ETA rejected the request (BadStructure)"_s, u"BadStructure"_s, u"Line 3"_s)},
        {"error member null reads the whole body", answer(400, Json{{"error", nullptr}, {"errorCode", "E1"}}),
         failure(rejected, u"ETA rejected the request (E1)"_s, u"E1"_s)},
        {"401 drops code and detail", answer(401, Json{{"error", {{"code", "Expired"}, {"message", "Token expired"}}}}),
         failure(auth, u"ETA refused the access token"_s, {}, {}, u"sessionRejected"_s)},
        {"403 without a code", answer(403, QString()),
         failure(u"ForbiddenFailure"_s, u"Not allowed"_s, u"Forbidden"_s)},
        {"403 with a code", answer(403, Json{{"error", {{"code", "NoAccess"}, {"message", "Not yours"}}}}),
         failure(u"ForbiddenFailure"_s, u"Not allowed (NoAccess)"_s, u"NoAccess"_s, u"Not yours"_s)},
        {"404", answer(404, Json{{"error", {{"code", "DocumentNotFound"}, {"message", "No such document"}}}}),
         failure(u"NotFoundFailure"_s, u"Not found"_s, u"DocumentNotFound"_s, u"No such document"_s)},
        {"422 with an empty body", answer(422, QString()),
         failure(u"DuplicateSubmissionFailure"_s, u"The same submission was sent within the last 10 minutes"_s,
                 u"DuplicateSubmission"_s)},
        {"422 with its own code", answer(422, Json{{"code", "DuplicateSubmission"}, {"message", "Seen before"}}),
         failure(u"DuplicateSubmissionFailure"_s, u"The same submission was sent within the last 10 minutes"_s,
                 u"DuplicateSubmission"_s, u"Seen before"_s)},
        {"422 with another code", answer(422, Json{{"error", {{"code", "BadStructure"}}}}),
         failure(rejected, u"ETA rejected the request (BadStructure)"_s, u"BadStructure"_s)},
        {"429 with retry-after", answer(429, Json{{"error", {{"code", "Busy"}}}}, {{u"Retry-After"_s, u"7"_s}}),
         throttled(7s)},
        {"429 without retry-after", answer(429, QString()), throttled(std::nullopt)},
        {"503", answer(503, Json{{"code", "Overloaded"}}),
         failure(u"ServerFailure"_s, u"ETA is temporarily overloaded"_s, u"Overloaded"_s)},
        {"502", answer(502, u"<html>Bad gateway</html>"_s), failure(u"ServerFailure"_s, u"ETA server error (502)"_s)},
        {"501 with an error object", answer(501, Json{{"error", {{"code", "X"}, {"message", "Not here"}}}}),
         failure(u"ServerFailure"_s, u"ETA server error (501)"_s, u"X"_s, u"Not here"_s)},
        {"402", answer(402, QString()), failure(rejected, u"Unexpected ETA response (402)"_s)},
        {"302", answer(302, QString()), failure(rejected, u"Unexpected ETA response (302)"_s)},
        {"no status", answer(0, QString()), failure(rejected, u"Unexpected ETA response (0)"_s)},
        // Bodies in the forms the client delivers.
        {"white space", answer(400, u"  \n\t "_s), failure(rejected, u"ETA rejected the request"_s)},
        {"bytes that are not JSON", answer(400, QByteArray("\xff\xfe<html>")), failure(rejected, u"ETA rejected the request"_s)},
        {"JSON bytes", answer(400, QByteArray(R"({"error":"invalid_grant"})")),
         failure(auth, u"ETA rejected the client ID or secret"_s, u"invalid_grant"_s, {}, u"credentialsRejected"_s)},
        {"JSON inside text", answer(404, u"  {\"code\":\"Gone\"} "_s), failure(u"NotFoundFailure"_s, u"Not found"_s, u"Gone"_s)},
        {"a list", answer(400, Json::array({Json{{"code", "X"}}})), failure(rejected, u"ETA rejected the request"_s)},
        {"a number", answer(404, Json(12)), failure(u"NotFoundFailure"_s, u"Not found"_s)},
        {"malformed UTF-8 is replaced, not refused",
         answer(400, QByteArray("{\"error\":\"invalid_request\",\"error_description\":\"bad \xff value\"}")),
         failure(auth, u"ETA identity service rejected the request (invalid_request)"_s, u"invalid_request"_s,
                 u"bad \uFFFD value"_s, u"configuration"_s)},
        {"deeply nested body", answer(400, QByteArray(2000, '[') + QByteArray(2000, ']')),
         failure(rejected, u"ETA rejected the request"_s)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A non-fatal expectation, so one wrong row does not hide the rows after it.
        EXPECT_EQ(outcomeOf(EtaErrorParser::fromResponse(c.response)), c.expected);
    }
}

// The ID has to survive on each route through the parser: plain status mapping (404), the refused
// access token (401), throttling (429) and an identity error (400).
TEST(EtaErrorParserTest, CarriesTheCorrelationIdHeaderInAnyLetterCase)
{
    // The names are written in upper and in lower case, so a lookup that compared letter case
    // would miss them. Both headers go on each response, yet only the 429 row expects a delay:
    // retry-after must not leak into the other failures.
    const HttpHeaders headers{{u"CORRELATIONID"_s, u"c-42"_s}, {u"retry-after"_s, u"3"_s}};
    const std::pair<HttpResponse, FailureOutcome> cases[] = {
        {answer(404, QString(), headers), withCorrelation(failure(u"NotFoundFailure"_s, u"Not found"_s), u"c-42"_s)},
        {answer(401, QString(), headers),
         withCorrelation(failure(u"AuthFailure"_s, u"ETA refused the access token"_s, {}, {}, u"sessionRejected"_s), u"c-42"_s)},
        {answer(429, QString(), headers), withCorrelation(throttled(3s), u"c-42"_s)},
        {answer(400, Json{{"error", "invalid_client"}}, headers),
         withCorrelation(failure(u"AuthFailure"_s, u"ETA rejected the client ID or secret"_s, u"invalid_client"_s, {},
                                 u"credentialsRejected"_s),
                         u"c-42"_s)},
    };
    for (const auto &[response, expected] : cases) {
        // The status is enough to name the row because no two rows share one.
        SCOPED_TRACE(response.statusCode);
        EXPECT_EQ(outcomeOf(EtaErrorParser::fromResponse(response)), expected);
    }
}

// Each kind of transport error maps to a fixed failure, except that a bad response is judged by
// the answer it carries and an unknown error by the exception it carries.
TEST(EtaErrorParserTest, MapsEveryTransportErrorKind)
{
    // The method matters for a connection lost after sending. Repeating this GET does no harm, so
    // such a loss is still reported as offline.
    const HttpRequest request("GET", u"/api/v1.0/documents/recent"_s);
    // The POST may have been acted on before the connection was lost. With a socket error and the
    // last argument true, the expected problem is therefore timeout. Without that flag, or with a
    // protocol error instead of a socket error, the same POST stays offline.
    const HttpRequest post("POST", u"/api/v1.0/documentsubmissions"_s);
    // Wraps a platform error the way an unknown transport error carries it. The text "platform
    // says no" is expected in the failure's message for the category other; socket, protocol and
    // tls have fixed messages of their own.
    const auto platform = [](PlatformNetworkError::Category category) {
        return std::make_exception_ptr(PlatformNetworkError(category, 99, u"platform says no"_s));
    };
    const QString network = u"NetworkFailure"_s;
    const QString unexpected = u"UnexpectedFailure"_s;
    // For badResponse, an attached 404 gives the same NotFoundFailure as fromResponse, and no
    // attached answer gives an UnexpectedFailure. For unknown, the carried exception decides: a
    // runtime_error saying "boom" ends up in the message, and with no exception at all the error's
    // own text is used, as in the last row.
    const std::pair<TransportError, FailureOutcome> cases[] = {
        {TransportError(TransportErrorKind::connectionTimeout, request),
         failure(network, u"Connection to ETA timed out"_s, {}, {}, u"offline"_s)},
        {TransportError(TransportErrorKind::sendTimeout, request),
         failure(network, u"ETA did not respond in time"_s, {}, {}, u"timeout"_s)},
        {TransportError(TransportErrorKind::receiveTimeout, request),
         failure(network, u"ETA did not respond in time"_s, {}, {}, u"timeout"_s)},
        {TransportError(TransportErrorKind::badCertificate, request),
         failure(network, u"ETA server certificate was rejected"_s, {}, {}, u"tls"_s)},
        {TransportError(TransportErrorKind::badResponse, request, answer(404, QString())),
         failure(u"NotFoundFailure"_s, u"Not found"_s)},
        {TransportError(TransportErrorKind::badResponse, request), failure(unexpected, u"Unexpected ETA response"_s)},
        {TransportError(TransportErrorKind::cancel, request), failure(unexpected, u"Request cancelled"_s)},
        {TransportError(TransportErrorKind::connectionError, request),
         failure(network, u"Cannot reach ETA \u2014 check your internet connection"_s, {}, {}, u"offline"_s)},
        {TransportError(TransportErrorKind::unknown, request, {}, platform(PlatformNetworkError::Category::socket)),
         failure(network, u"Cannot reach ETA"_s, {}, {}, u"offline"_s)},
        // Lost after the whole request went out: unknown outcome only where a repeat is not harmless.
        {TransportError(TransportErrorKind::unknown, request, {}, platform(PlatformNetworkError::Category::socket), {}, true),
         failure(network, u"Cannot reach ETA"_s, {}, {}, u"offline"_s)},
        {TransportError(TransportErrorKind::unknown, post, {}, platform(PlatformNetworkError::Category::socket), {}, true),
         failure(network, u"ETA did not respond in time"_s, {}, {}, u"timeout"_s)},
        {TransportError(TransportErrorKind::unknown, post, {}, platform(PlatformNetworkError::Category::socket)),
         failure(network, u"Cannot reach ETA"_s, {}, {}, u"offline"_s)},
        {TransportError(TransportErrorKind::unknown, post, {}, platform(PlatformNetworkError::Category::protocol), {}, true),
         failure(network, u"Cannot reach ETA"_s, {}, {}, u"offline"_s)},
        {TransportError(TransportErrorKind::unknown, request, {}, platform(PlatformNetworkError::Category::protocol)),
         failure(network, u"Cannot reach ETA"_s, {}, {}, u"offline"_s)},
        {TransportError(TransportErrorKind::unknown, request, {}, platform(PlatformNetworkError::Category::tls)),
         failure(network, u"Secure connection to ETA failed"_s, {}, {}, u"tls"_s)},
        {TransportError(TransportErrorKind::unknown, request, {}, platform(PlatformNetworkError::Category::other)),
         failure(unexpected, u"Unexpected error: platform says no"_s)},
        {TransportError(TransportErrorKind::unknown, request, {}, std::make_exception_ptr(std::runtime_error("boom"))),
         failure(unexpected, u"Unexpected error: boom"_s)},
        {TransportError(TransportErrorKind::unknown, request, {}, nullptr, u"The HTTP client is closed"_s),
         failure(unexpected, u"Unexpected error: The HTTP client is closed"_s)},
    };
    for (const auto &[error, expected] : cases) {
        SCOPED_TRACE(error.what());
        const std::exception_ptr result = EtaErrorParser::fromTransportError(error);
        EXPECT_EQ(outcomeOf(result), expected);
    }
}

// A failure keeps the transport error for diagnosis when the kind itself said what went wrong; an
// unknown error with a foreign exception leaves no cause behind.
TEST(EtaErrorParserTest, KeepsTheTransportErrorAsCauseExceptForUnknownOnes)
{
    const HttpRequest request("GET", u"/x"_s);
    try {
        // An exception pointer can be looked into only by throwing it again. Should the result not
        // be a Failure, it escapes the handler and the test fails.
        std::rethrow_exception(EtaErrorParser::fromTransportError(TransportError(TransportErrorKind::receiveTimeout, request)));
    } catch (const Failure &failure) {
        // Fatal on purpose of order: rethrowing a null pointer on the next line would be undefined
        // behaviour.
        ASSERT_TRUE(failure.cause());
        EXPECT_THROW(std::rethrow_exception(failure.cause()), TransportError);
    }
    try {
        std::rethrow_exception(EtaErrorParser::fromTransportError(
            TransportError(TransportErrorKind::unknown, request, {}, std::make_exception_ptr(std::runtime_error("x")))));
    } catch (const Failure &failure) {
        EXPECT_FALSE(failure.cause());
    }
}

// When the unknown error already carries one of the application's own failures, the parser must
// pass it on instead of wrapping it in an UnexpectedFailure.
TEST(EtaErrorParserTest, ReturnsAFailureCarriedInsideTheErrorUnchanged)
{
    const auto carried = std::make_exception_ptr(
        AuthFailure(AuthProblem::credentialsRejected, u"ETA rejected the client ID or secret"_s));
    const TransportError error(TransportErrorKind::unknown, HttpRequest("GET", u"/x"_s), {}, carried);
    // Comparing exception pointers asks whether both refer to the same exception object. A copy
    // with equal fields would not pass.
    EXPECT_EQ(EtaErrorParser::fromTransportError(error), carried);

    // The same rule for a failure of another type, taken from its shared instance.
    const auto constant = std::make_exception_ptr(NotConfiguredFailure::instance());
    EXPECT_EQ(EtaErrorParser::fromTransportError(TransportError(TransportErrorKind::unknown, HttpRequest("GET", u"/x"_s), {}, constant)),
              constant);
}

// A wait of zero and no wait at all are different results here: zero means the value was
// understood and the moment has come, an empty result means the text could not be read.
TEST(EtaErrorParserTest, ReadsRetryAfterAsSecondsOrHttpDate)
{
    // Dates are measured from this instant, 09:05:00 UTC. So 09:07:00 gives 120 s, 09:07:30 gives
    // 150 s, 09:06:00 gives 60 s and the same time on the next day gives 24 h.
    const ManualClock clock(DateTime::utc(2024, 1, 31, 9, 5, 0));
    // Negative numbers and past dates are raised to zero. A number too large for 64 bits is capped
    // at the largest 64-bit value divided by 1000, so the seconds still fit once they are turned
    // into milliseconds. The three date forms HTTP allows are read; an impossible day or hour, an
    // ISO date and a fraction such as 1.5 are refused.
    const std::pair<std::optional<QString>, std::optional<std::chrono::milliseconds>> cases[] = {
        {u"7"_s, 7s},
        {u"  12 "_s, 12s},
        {u"0"_s, 0s},
        {u"-3"_s, 0s},
        {u"99999999999999999999999"_s, std::chrono::seconds(std::numeric_limits<qint64>::max() / 1000)},
        {u"Wed, 31 Jan 2024 09:07:00 GMT"_s, 120s},
        {u"Wednesday, 31-Jan-24 09:07:30 GMT"_s, 150s},
        {u"Wed Jan 31 09:06:00 2024"_s, 60s},
        {u"Thu Feb  1 09:05:00 2024"_s, 24h},
        {u"Wed, 31 Jan 2024 09:00:00 GMT"_s, 0s},
        {u"Sat, 31 Feb 2024 09:07:00 GMT"_s, std::nullopt},
        {u"Wed, 31 Jan 2024 25:07:00 GMT"_s, std::nullopt},
        {u"2024-01-31T09:07:00Z"_s, std::nullopt},
        {u"soon"_s, std::nullopt},
        {u"1.5"_s, std::nullopt},
        {u""_s, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto &[text, expected] : cases) {
        // Shows a missing header as (none), which keeps that row apart from the one with an empty
        // header in the trace.
        SCOPED_TRACE(text.value_or(u"(none)"_s).toStdString());
        EXPECT_EQ(EtaErrorParser::parseRetryAfter(text, clock), expected);
    }
}

// The result is the decoded JSON, or empty when the body holds none; text that fails to parse must
// not throw.
TEST(EtaErrorParserTest, DecodesBodiesInEveryFormTheClientDelivers)
{
    // One pair whose first item is a string is read by nlohmann::json as an object, so this is
    // {"code":"X"} and not a list.
    const Json object{{"code", "X"}};
    EXPECT_EQ(EtaErrorParser::decodeBody(HttpResponse::Body(object)), object);
    // A bare number is valid JSON and comes back as it is; turning it down is left to whoever
    // needs an object.
    EXPECT_EQ(EtaErrorParser::decodeBody(HttpResponse::Body(Json(5))), Json(5));
    EXPECT_EQ(EtaErrorParser::decodeBody(HttpResponse::Body(QByteArray(R"( {"code":"X"} )"))), object);
    EXPECT_EQ(EtaErrorParser::decodeBody(HttpResponse::Body(u"{\"code\":\"X\"}"_s)), object);
    // A JSON text holding JSON, as a server that declares JSON for an encoded text sends it.
    EXPECT_EQ(EtaErrorParser::decodeBody(HttpResponse::Body(Json("{\"code\":\"X\"}"))), object);
    // No text at all must give an empty result and not a JSON null, or a caller could not tell a
    // missing body from a delivered null.
    EXPECT_EQ(EtaErrorParser::decodeBody(HttpResponse::Body(QString())), std::nullopt);
    EXPECT_EQ(EtaErrorParser::decodeBody(HttpResponse::Body(u" \r\n"_s)), std::nullopt);
    EXPECT_EQ(EtaErrorParser::decodeBody(HttpResponse::Body(u"{not json"_s)), std::nullopt);
}

// Real failed exchanges: the platform's errors reach the parser through the client.
class EtaErrorParserNetworkTest : public ::testing::Test
{
protected:
    // Runs one GET against the base URL and returns what the parser makes of the error. The client
    // is a local declared before the task starts, so it outlives the request. Exceptions other
    // than TransportError are not caught and fail the calling test.
    static std::exception_ptr failureOfGet(const QString &baseUrl)
    {
        HttpClient client(HttpClient::Options{baseUrl, {}, 5s, 5s, 5s});
        try {
            test::runTask(client.fetch(HttpRequest("GET", u"/api/v1.0/documenttypes"_s)));
        } catch (const TransportError &error) {
            return EtaErrorParser::fromTransportError(error);
        }
        // Reached only when the request succeeded. ADD_FAILURE is used because FAIL returns
        // without a value, which a function with a result cannot do.
        ADD_FAILURE() << "the request did not fail";
        return nullptr;
    }
};

TEST_F(EtaErrorParserNetworkTest, SelfSignedCertificateGivesTlsFailure)
{
    test::FakeAuthority authority;
    // Two mappings in the transport table end in the problem tls with different messages, so this
    // test compares type and problem and leaves the message open.
    const FailureOutcome outcome = outcomeOf(failureOfGet(authority.tlsUrl()));
    EXPECT_EQ(outcome.type, u"NetworkFailure"_s);
    EXPECT_EQ(outcome.problem, u"tls"_s);
    // The handshake must break off before any HTTP request is sent, so the server may not have
    // recorded one.
    EXPECT_TRUE(authority.requests().isEmpty());
}

TEST_F(EtaErrorParserNetworkTest, ClosedPortGivesOfflineFailure)
{
    QTcpServer closed;
    // Port 0 lets the system pick a free port, so the test does not depend on a fixed number being
    // unused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    // The port has to be read before the server is closed, because a server that is not listening
    // reports port 0. Once closed, nothing accepts connections there and the connection is
    // refused.
    const QString url = u"http://127.0.0.1:"_s + QString::number(closed.serverPort());
    closed.close();
    // The message with the hint about the internet connection belongs to the connectionError kind.
    // Getting it shows that the client recognised the refused connection and did not report it as
    // unknown.
    EXPECT_EQ(outcomeOf(failureOfGet(url)),
              failure(u"NetworkFailure"_s, u"Cannot reach ETA \u2014 check your internet connection"_s, {}, {}, u"offline"_s));
}

TEST_F(EtaErrorParserNetworkTest, ErrorAnswerOfTheAuthorityGivesItsFailure)
{
    test::FakeAuthority authority;
    authority.enqueue(u"GET"_s, u"/api/v1.0/documenttypes"_s,
                      test::FakeReply::json(400, Json{{"error", {{"code", "NotReady"}, {"message", "Wait"}}}})
                          .withHeader("correlationId", "abc-1"));
    // The 400 has to reach the parser inside a TransportError, since failureOfGet catches nothing
    // else. The outcome then shows that body and headers both made the trip: the code and detail
    // come from one, the correlation ID from the other.
    EXPECT_EQ(outcomeOf(failureOfGet(authority.url())),
              withCorrelation(failure(u"NotReadyFailure"_s, u"ETA is still processing this document"_s, u"NotReady"_s, u"Wait"_s),
                              u"abc-1"_s));
}

} // namespace
} // namespace ravlo
