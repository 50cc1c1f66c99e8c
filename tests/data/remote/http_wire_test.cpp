/*
 * Runs HttpClient on its exact wire against peers on the local machine and checks both directions:
 * how the framing of an answer is read or rejected, and what a request really puts out.
 * wireOutcomeOf runs a fetch to its end and turns a thrown TransportError into a value, so that a
 * table of cases can expect an answer, a failure, or an answer carried inside a failure. Replies
 * are queued or routed on the FakeAuthority before the fetch; its record of requests is read
 * afterwards to show what arrived.
 */
#include "data/remote/http_client.h"

#include "support/fake_authority.h"
#include "support/run_task.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using ravlo::test::FakeAuthority;
using ravlo::test::FakeReply;
using ravlo::test::RecordedRequest;
using ravlo::test::runTask;

namespace ravlo {
namespace {

using Category = PlatformNetworkError::Category;

// How a fetch ended. wireOutcomeOf fills exactly one of the two, and the tests rely on it when
// they read error after finding response empty.
struct Outcome
{
    std::optional<HttpResponse> response;
    std::optional<TransportError> error;

    // Rethrows the exception nested in the error, because its type can be learnt only by catching
    // it. The result is empty when there is no error, nothing nested, or something other than a
    // PlatformNetworkError, so a case that expects no platform cause simply leaves its category
    // empty.
    std::optional<Category> category() const
    {
        if (!error || !error->error())
            return std::nullopt;
        try {
            std::rethrow_exception(error->error());
        } catch (const PlatformNetworkError &platform) {
            return platform.category();
        } catch (...) {
        }
        return std::nullopt;
    }
};

// Catches TransportError alone: an exception of another type leaves the test body and fails the
// test instead of passing for an outcome.
Outcome wireOutcomeOf(QCoro::Task<HttpResponse> task)
{
    try {
        return {runTask(std::move(task)), std::nullopt};
    } catch (const TransportError &error) {
        return {std::nullopt, error};
    }
}

// Only the receive time-out varies, so that a test with a silent peer can wait 300 ms instead of 5
// s.
HttpClient::Options exactOptions(QString baseUrl, std::chrono::milliseconds receive = 5s)
{
    return {std::move(baseUrl), {{u"Accept"_s, u"application/json"_s}}, 5s, 5s, receive, HttpClient::Wire::exact};
}

// status and kind are checked independently and may both be set: a 401 fails as badResponse and
// still delivers its status and body.
struct AnswerCase
{
    const char *name;
    FakeReply reply;
    std::optional<int> status;           // an answer arrived with this status
    // Compared only when status is set.
    QByteArray body;                     // and this body
    std::optional<TransportErrorKind> kind; // the request failed with this kind
    // Compared whenever kind is set, so leaving it empty demands that no platform error is nested.
    std::optional<Category> category;    // and this platform category
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// object's raw bytes.
void PrintTo(const AnswerCase &c, std::ostream *os) { *os << c.name; }

class ExactWireAnswers : public ::testing::TestWithParam<AnswerCase>
{
};

TEST_P(ExactWireAnswers, ReadsTheAnswerAsFramedOrFailsOnABrokenOne)
{
    const AnswerCase &c = GetParam();
    FakeAuthority authority;
    authority.enqueue(u"POST"_s, u"/connect/token"_s, c.reply);
    HttpClient client(exactOptions(authority.url()));
    HttpRequest request("POST", u"/connect/token"_s);
    request.setFormBody({{u"grant_type"_s, u"client_credentials"_s}});

    const Outcome outcome = wireOutcomeOf(client.fetch(request));

    // Holds for the broken answers too: the client must not repeat the POST by itself.
    EXPECT_EQ(authority.requests().size(), 1);
    if (c.kind) {
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->kind(), *c.kind) << outcome.error->message().toStdString();
        EXPECT_EQ(outcome.category(), c.category);
    }
    if (c.status) {
        // An error status leaves response empty and puts the answer in the error, so both places
        // are tried.
        const std::optional<HttpResponse> response = outcome.response ? outcome.response : outcome.error->response();
        ASSERT_TRUE(response) << (outcome.error ? outcome.error->message().toStdString() : std::string());
        EXPECT_EQ(response->statusCode, *c.status);
        EXPECT_EQ(response->rawBody, c.body);
    }
    // In this table, unknown marks the answers that broke off or made no sense after the request
    // had gone out. The caller must be able to see that the server may already have acted on it.
    if (outcome.error && c.kind == TransportErrorKind::unknown) {
        EXPECT_TRUE(outcome.error->requestWritten());
    }
}

// Arabic letters take two bytes each in UTF-8, so a length counted in characters would not match
// this body.
const QByteArray kArabicJson = R"({"name":"شركة النيل للتجارة والتوريدات العامة ذات المسؤولية المحدودة"})";

// In the chunked case, 4 bytes and then 5 bytes join to {"a":"b"}, with the extension and the
// trailer left out of the body. A broken frame is a protocol failure, but an early close is a
// socket failure: the last chunk case announces a, hexadecimal for 10 bytes, and delivers 3.
INSTANTIATE_TEST_SUITE_P(
    Answers, ExactWireAnswers,
    ::testing::Values(
        AnswerCase{"length, connection kept open", FakeReply::jsonText(200, kArabicJson), 200, kArabicJson, {}, {}},
        AnswerCase{"chunked with an extension and a trailer",
                   FakeReply::raw("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                                  "4;ext=1\r\n{\"a\"\r\n5\r\n:\"b\"}\r\n0\r\nX-After: 1\r\n\r\n"),
                   200, R"({"a":"b"})", {}, {}},
        AnswerCase{"until the connection closes", FakeReply::raw("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nplain text"),
                   200, "plain text", {}, {}},
        AnswerCase{"an interim answer first",
                   FakeReply::raw("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"), 200, "ok", {}, {}},
        AnswerCase{"401 with a JSON body", FakeReply::jsonText(401, R"({"error":"invalid_client"})"), 401,
                   R"({"error":"invalid_client"})", TransportErrorKind::badResponse, {}},
        AnswerCase{"malformed status line", FakeReply::raw("HTTP/1.1 OK\r\nContent-Length: 0\r\n\r\n"), {}, {},
                   TransportErrorKind::unknown, Category::protocol},
        AnswerCase{"header line without a colon", FakeReply::raw("HTTP/1.1 200 OK\r\nbroken\r\nContent-Length: 0\r\n\r\n"),
                   {}, {}, TransportErrorKind::unknown, Category::protocol},
        AnswerCase{"lengths that disagree", FakeReply::raw("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc"),
                   {}, {}, TransportErrorKind::unknown, Category::protocol},
        AnswerCase{"a chunk size that is no number",
                   FakeReply::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n"), {}, {},
                   TransportErrorKind::unknown, Category::protocol},
        AnswerCase{"closed in the middle of the body", FakeReply::jsonText(200, kArabicJson).cutInBody(5), {}, {},
                   TransportErrorKind::unknown, Category::socket},
        AnswerCase{"closed in the middle of a chunk",
                   FakeReply::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na\r\nabc"), {}, {},
                   TransportErrorKind::unknown, Category::socket},
        AnswerCase{"closed without an answer", FakeReply::dropped(), {}, {}, TransportErrorKind::unknown, Category::socket}),
    [](const ::testing::TestParamInfo<AnswerCase> &info) {
        std::string name = info.param.name;
        // Test names may hold only letters, digits and underscores, and must stay unique after
        // this: "401 with a JSON body" becomes "401_with_a_JSON_body". The cast is needed because
        // isalnum is undefined for negative values.
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(uchar(c)); }, '_');
        return name;
    });

// Peers that never answer, or cannot be reached.
struct PeerCase
{
    const char *name;
    // A function, since the address is known only once the test has started its peers.
    std::function<QString(FakeAuthority &, test::SilentPeer &)> baseUrl;
    TransportErrorKind kind;
    std::optional<Category> category;
};

void PrintTo(const PeerCase &c, std::ostream *os) { *os << c.name; }

// Lets the system pick a free port and reads it while the server still listens. The server closes
// on return, so a connection to that port is refused.
QString refusedUrl(FakeAuthority &, test::SilentPeer &)
{
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    return u"http://127.0.0.1:"_s + QString::number(closed.serverPort());
}

class ExactWirePeers : public ::testing::TestWithParam<PeerCase>
{
};

TEST_P(ExactWirePeers, ReportsAPeerThatGivesNoAnswerByItsKind)
{
    const PeerCase &c = GetParam();
    FakeAuthority authority;
    // Answers every GET, so that a request which did get through would succeed and be recorded.
    authority.route(u"GET"_s, u"/.*"_s, [](const RecordedRequest &) { return FakeReply::jsonText(200, "{}"); });
    test::SilentPeer silent;
    HttpClient client(exactOptions(c.baseUrl(authority, silent), 300ms));

    const Outcome outcome = wireOutcomeOf(client.fetch(HttpRequest("GET", u"/x"_s)));

    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->kind(), c.kind) << outcome.error->message().toStdString();
    EXPECT_EQ(outcome.category(), c.category);
    // For the self-signed case this shows that the client gave up at the certificate, before
    // sending the request.
    EXPECT_TRUE(authority.requests().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Peers, ExactWirePeers,
    ::testing::Values(PeerCase{"silent", [](auto &, auto &silent) { return silent.url(); }, TransportErrorKind::receiveTimeout, {}},
                      PeerCase{"refused", refusedUrl, TransportErrorKind::connectionError, Category::socket},
                      PeerCase{"self_signed", [](auto &authority, auto &) { return authority.tlsUrl(); },
                               TransportErrorKind::badCertificate, Category::tls}),
    [](const ::testing::TestParamInfo<PeerCase> &info) { return std::string(info.param.name); });

TEST(ExactWire, SendsOnlyTheHeadersTheRequestNamesAndFramesTheBody)
{
    FakeAuthority authority;
    authority.route(u"POST"_s, u"/connect/token"_s, [](const RecordedRequest &) { return FakeReply::jsonText(200, "{}"); });
    // The slash ends the base here and is missing from the path, the reverse of the tests above;
    // the two must join either way.
    HttpClient client(exactOptions(authority.url() + u"/"_s));
    HttpRequest request("POST", u"connect/token"_s);
    request.addQueryItem(u"q"_s, u"شركة & co"_s);
    request.setHeader(u"posserial"_s, u"SN-١٢٣"_s);
    request.setFormBody({{u"grant_type"_s, u"client_credentials"_s}, {u"client_id"_s, u"id"_s}});

    runTask(client.fetch(request));

    ASSERT_EQ(authority.requests().size(), 1);
    const RecordedRequest received = authority.requests().first();
    QList<std::pair<QByteArray, QByteArray>> headers = received.headers;
    for (auto &[name, value] : headers)
        name = name.toLower();
    // Order and letter case of the names are not under test. The expected list must therefore be
    // written in lower case and sorted.
    std::sort(headers.begin(), headers.end());
    const QList<std::pair<QByteArray, QByteArray>> expected{
        {"accept", "application/json"},
        {"connection", "close"},
        {"content-length", QByteArray::number(received.body.size())},
        {"content-type", "application/x-www-form-urlencoded"},
        {"host", "127.0.0.1:" + QByteArray::number(authority.port())},
        {"posserial", u"SN-١٢٣"_s.toUtf8()},
    };
    // Compares the whole list, so a header that the network library added on its own, such as a
    // User-Agent, would fail the test.
    EXPECT_EQ(headers, expected);
    EXPECT_EQ(received.formValue(u"client_id"_s), u"id"_s);
    EXPECT_EQ(received.queryValue(u"q"_s), u"شركة & co"_s);
}

// The line break in the value would otherwise start a second header line of the caller's making.
TEST(ExactWire, RefusesAHeaderThatWouldSplitIntoLinesWithoutSendingAnything)
{
    FakeAuthority authority;
    HttpClient client(exactOptions(authority.url()));
    HttpRequest request("GET", u"/x"_s);
    request.setHeader(u"posserial"_s, u"1\r\nX-Injected: yes"_s);

    const Outcome outcome = wireOutcomeOf(client.fetch(request));

    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->kind(), TransportErrorKind::unknown);
    // Tells this failure from a broken answer, which has the same kind: here the server cannot
    // have acted on anything.
    EXPECT_FALSE(outcome.error->requestWritten());
    EXPECT_TRUE(authority.requests().isEmpty());
}

} // namespace
} // namespace ravlo
