/*
 * Drives HttpClient through real fetches against a scripted FakeAuthority or a SilentPeer and
 * checks what comes back, what reached the server and which interceptor hooks ran. A test scripts
 * its replies first, runs the fetch coroutine to its end with runTask, or with transportFailureOf
 * when a failure is expected, and then compares the outcome with the server's recorded requests
 * and the shared journal. Tests on the HttpClientTest fixture run once for each wire. The plain
 * tests cover request address building and the fake server itself, so that a failure elsewhere can
 * be traced to the client rather than to its counterpart.
 */
#include "data/remote/http_client.h"

#include "support/fake_authority.h"
#include "support/run_task.h"

#include <QCoro/QCoroTimer>
#include <QEventLoop>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using ravlo::test::FakeAuthority;
using ravlo::test::FakeReply;
using ravlo::test::runTask;

namespace ravlo {
namespace {

// Writes each hook it sees into a shared journal and can be told to act differently.
class JournalInterceptor final : public HttpInterceptor
{
public:
    // The journal is borrowed, not owned, so it has to stay alive for as long as hooks can still
    // run.
    JournalInterceptor(QString name, QStringList *journal) : m_name(std::move(name)), m_journal(journal) {}

    // Left empty, or returning nullopt, it lets the request go on to the next interceptor. Any
    // other result replaces the default one, which is how a test rejects or resolves a call from
    // inside the chain.
    std::function<std::optional<RequestHookResult>(HttpRequest)> requestAction;
    // Returns a task rather than a plain value so that an action can await further work, such as a
    // replay, before it decides the outcome.
    std::function<QCoro::Task<std::optional<ErrorHookResult>>(TransportError)> errorAction;

    QCoro::Task<RequestHookResult> onRequest(HttpRequest request) override
    {
        // The entry is written before the action runs, so a hook that rejects or resolves the call
        // still shows up in the journal.
        m_journal->append(m_name + u".request"_s);
        if (requestAction) {
            // The request is passed as a copy because it is still needed for next() when the
            // action declines.
            if (auto result = requestAction(request))
                co_return std::move(*result);
        }
        co_return RequestHookResult::next(std::move(request));
    }

    QCoro::Task<ResponseHookResult> onResponse(HttpResponse response) override
    {
        m_journal->append(m_name + u".response"_s);
        co_return ResponseHookResult::next(std::move(response));
    }

    QCoro::Task<ErrorHookResult> onError(TransportError error) override
    {
        // The kind is part of the entry, so a bad status seen by interceptor "a" reads
        // "a.error:badResponse" and a journal comparison checks order and kind together.
        m_journal->append(m_name + u".error:"_s + valueName(error.kind()));
        if (errorAction) {
            if (auto result = co_await errorAction(error))
                co_return std::move(*result);
        }
        co_return ErrorHookResult::next(std::move(error));
    }

private:
    QString m_name;
    QStringList *m_journal;
};

// Turns the expected exception into a return value so that a test can inspect it with ordinary
// expectations. A task that succeeds ends in a logic_error, which fails the test instead of
// letting it pass unnoticed; exceptions of other types go through unchanged.
TransportError transportFailureOf(QCoro::Task<HttpResponse> task)
{
    try {
        runTask(std::move(task));
    } catch (const TransportError &error) {
        return error;
    }
    throw std::logic_error("the request did not fail");
}

// Every behaviour holds on both wires.
class HttpClientTest : public ::testing::TestWithParam<HttpClient::Wire>
{
protected:
    // Returns the same object that the client was given. The actions are looked up when a hook
    // runs, so a test may set them after registration, as long as it does so before the fetch.
    std::shared_ptr<JournalInterceptor> addJournal(HttpClient &client, const QString &name)
    {
        auto interceptor = std::make_shared<JournalInterceptor>(name, &journal);
        client.addInterceptor(interceptor);
        return interceptor;
    }

    // Declared ahead of the client because the client's initializer reads its address. Members are
    // destroyed in reverse order, so the server also outlives the client.
    FakeAuthority authority;
    // The first duration limits connecting and the second limits sending, as the timeout tests
    // further down show by shortening one at a time. GetParam() selects the wire for this run.
    HttpClient client{HttpClient::Options{authority.url(), {}, 5s, 5s, 5s, GetParam()}};
    QStringList journal;
};

TEST_P(HttpClientTest, RunsRequestAndResponseHooksInTheOrderTheInterceptorsWereAdded)
{
    // A route keeps answering matching requests and takes a pattern as its path, while enqueue
    // scripts single replies that are used up in order.
    authority.route(u"GET"_s, u"/ping"_s, [](const ravlo::test::RecordedRequest &) { return FakeReply::jsonText(200, R"({"ok":true})"_ba); });
    addJournal(client, u"a"_s);
    addJournal(client, u"b"_s);
    addJournal(client, u"c"_s);

    const HttpResponse response = runTask(client.fetch(HttpRequest("GET", u"/ping"_s)));

    EXPECT_EQ(response.statusCode, 200);
    ASSERT_TRUE(response.hasJson());
    EXPECT_EQ(response.json().at("ok"), true);
    // Response hooks run in the order of registration too, a, b, c, and not in reverse as they
    // would in nested middleware.
    EXPECT_EQ(journal, (QStringList{u"a.request"_s, u"b.request"_s, u"c.request"_s, u"a.response"_s, u"b.response"_s,
                                    u"c.response"_s}));
}

TEST_P(HttpClientTest, TurnsAnAnswerOutsideTwoHundredsIntoBadResponseSeenByEveryErrorHookInOrder)
{
    authority.enqueue(u"GET"_s, u"/fail"_s, FakeReply::html(502, "<html>gateway</html>").withHeader("correlationId", "c-1"));
    addJournal(client, u"a"_s);
    addJournal(client, u"b"_s);

    const TransportError error = transportFailureOf(client.fetch(HttpRequest("GET", u"/fail"_s)));

    EXPECT_EQ(error.kind(), TransportErrorKind::badResponse);
    ASSERT_TRUE(error.response());
    EXPECT_EQ(error.response()->statusCode, 502);
    // The reply set this header as "correlationId"; finding it under another spelling shows that
    // lookup ignores case.
    EXPECT_EQ(error.response()->header(u"CORRELATIONID"_s), u"c-1"_s);
    ASSERT_TRUE(error.response()->hasText());
    EXPECT_EQ(error.response()->text(), u"<html>gateway</html>"_s);
    // No response entries appear: a failed status goes to the error hooks instead of the response
    // hooks.
    EXPECT_EQ(journal, (QStringList{u"a.request"_s, u"b.request"_s, u"a.error:badResponse"_s, u"b.error:badResponse"_s}));
}

TEST_P(HttpClientTest, ARejectingRequestHookSendsNothingAndEveryErrorHookSeesTheRejection)
{
    addJournal(client, u"a"_s);
    auto rejecting = addJournal(client, u"b"_s);
    addJournal(client, u"c"_s);
    // The rejection carries its own kind, message and cause but no response, and the caller must
    // receive it unaltered.
    rejecting->requestAction = [](HttpRequest request) -> std::optional<RequestHookResult> {
        return RequestHookResult::reject(TransportError(TransportErrorKind::unknown, request, std::nullopt,
                                                        std::make_exception_ptr(std::runtime_error("no token")), u"no token"_s));
    };

    const TransportError error = transportFailureOf(client.fetch(HttpRequest("GET", u"/never"_s)));

    EXPECT_EQ(error.kind(), TransportErrorKind::unknown);
    EXPECT_EQ(error.message(), u"no token"_s);
    EXPECT_FALSE(error.response());
    EXPECT_TRUE(authority.requests().isEmpty());
    // The error hook of "c" runs although its request hook never did. An interceptor therefore
    // can't count on state prepared in onRequest when it handles an error.
    EXPECT_EQ(journal, (QStringList{u"a.request"_s, u"b.request"_s, u"a.error:unknown"_s, u"b.error:unknown"_s,
                                    u"c.error:unknown"_s}));
}

TEST_P(HttpClientTest, AResolvingRequestHookEndsTheCallWithoutSendingOrFurtherHooks)
{
    addJournal(client, u"a"_s);
    auto resolving = addJournal(client, u"b"_s);
    addJournal(client, u"c"_s);
    // The answer is built by hand from the request, so the call can finish without the server.
    resolving->requestAction = [](HttpRequest request) -> std::optional<RequestHookResult> {
        return RequestHookResult::resolve(HttpResponse{request, 200, {}, {}, "cached", u"cached"_s});
    };

    const HttpResponse response = runTask(client.fetch(HttpRequest("GET", u"/cached"_s)));

    EXPECT_EQ(response.text(), u"cached"_s);
    EXPECT_TRUE(authority.requests().isEmpty());
    // Resolving early skips the response hooks as well, even that of "a", which had already seen
    // the request.
    EXPECT_EQ(journal, (QStringList{u"a.request"_s, u"b.request"_s}));
}

TEST_P(HttpClientTest, AReplayFromAnErrorHookRunsTheWholeChainAgainAndKeepsTheMarks)
{
    // The replies are consumed in order: the first attempt gets the 401 and the replay gets the
    // 200.
    authority.enqueue(u"GET"_s, u"/data"_s, FakeReply::empty(401));
    authority.enqueue(u"GET"_s, u"/data"_s, FakeReply::jsonText(200, R"({"n":2})"_ba));
    auto first = addJournal(client, u"a"_s);
    auto replaying = addJournal(client, u"b"_s);
    QList<QVariantMap> marksSeen;
    // Takes a snapshot of the marks before adding its own. The first pass sees none and sets the
    // start mark to 1; the second sees that 1 plus the retry mark and sets it to 2. Returning
    // nullopt lets the chain go on to "b".
    first->requestAction = [&](HttpRequest request) -> std::optional<RequestHookResult> {
        marksSeen.append(request.marks());
        request.setMark(u"eta.log.start"_s, marksSeen.size());
        return std::nullopt;
    };
    replaying->errorAction = [this](TransportError error) -> QCoro::Task<std::optional<ErrorHookResult>> {
        // Only a 401 that has not been retried is replayed. Without the mark check, a server that
        // kept answering 401 would be asked again without end, since the replay passes through
        // this same hook.
        if (!error.response() || error.response()->statusCode != 401 || error.request().hasMark(u"eta.auth.retried"_s))
            co_return std::nullopt;
        // Copies of a request share their state, so the mark and header set here also show on the
        // request that the caller holds.
        HttpRequest request = error.request();
        request.setMark(u"eta.auth.retried"_s, true);
        request.setHeader(u"Authorization"_s, u"Bearer second"_s);
        // The replay passes through the full chain, and its response then becomes the result of
        // the original fetch.
        co_return ErrorHookResult::resolve(co_await client.replay(request));
    };

    HttpRequest request("GET", u"/data"_s);
    request.setHeader(u"Authorization"_s, u"Bearer first"_s);
    const HttpResponse response = runTask(client.fetch(request));

    EXPECT_EQ(response.json().at("n"), 2);
    // The response belongs to the caller's own request and not to a detached duplicate, which is
    // why the marks can be read from it below.
    EXPECT_TRUE(response.request.isSameRequest(request));
    EXPECT_EQ(request.mark(u"eta.auth.retried"_s), QVariant(true));
    EXPECT_EQ(request.mark(u"eta.log.start"_s), QVariant(2));
    ASSERT_EQ(marksSeen.size(), 2);
    EXPECT_TRUE(marksSeen[0].isEmpty());
    EXPECT_EQ(marksSeen[1].value(u"eta.auth.retried"_s), QVariant(true));
    EXPECT_EQ(marksSeen[1].value(u"eta.log.start"_s), QVariant(1));
    const auto sent = authority.requests(u"/data"_s);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].header("authorization"), "Bearer first");
    EXPECT_EQ(sent[1].header("authorization"), "Bearer second");
    // The replay's answer resolves the failed call: the first attempt's later hooks never ran.
    EXPECT_EQ(journal, (QStringList{u"a.request"_s, u"b.request"_s, u"a.error:badResponse"_s, u"b.error:badResponse"_s,
                                    u"a.request"_s, u"b.request"_s, u"a.response"_s, u"b.response"_s}));
}

TEST_P(HttpClientTest, JoinsBaseAddressAndPathAndEncodesEveryQueryValue)
{
    authority.route(u"GET"_s, u"/api/.*"_s, [](const ravlo::test::RecordedRequest &) { return FakeReply::empty(200); });
    // The base ends in a slash and the path starts with one. The join must leave a single slash,
    // giving "/api/v1.0/documents/search".
    HttpClient prefixed(HttpClient::Options{authority.url() + u"/api/"_s, {}, 5s, 5s, 5s, GetParam()});
    HttpRequest request("GET", u"/v1.0/documents/search"_s);
    // Each special character here would change the meaning if sent raw: "&" would start another
    // parameter, "=" would look like a separator and "+" could be read back as a blank.
    request.addQueryItem(u"q"_s, u"a+b c&d=e"_s);
    request.addQueryItem(u"name"_s, u"شركة"_s);
    runTask(prefixed.fetch(request));

    const auto sent = authority.requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].path, u"/api/v1.0/documents/search"_s);
    EXPECT_EQ(sent[0].query, (QList<std::pair<QString, QString>>{{u"q"_s, u"a+b c&d=e"_s}, {u"name"_s, u"شركة"_s}}));
}

TEST(HttpRequestAddress, FollowsEveryChangeOfBaseOrQueryMadeAfterItWasRead)
{
    // The bases differ in their trailing slashes, none, one or two. The paths cover a leading
    // slash, no leading slash, an empty path and a full address of their own.
    const QStringList bases = {u"https://a.example"_s, u"https://b.example/api/"_s, u"http://c.example:8080//"_s};
    const QStringList paths = {u"/documents"_s, u"documents/recent"_s, u""_s, u"https://other.example/x"_s};
    // The round picks the path and the number of steps, and round plus step picks the base. Round
    // 7, for example, uses the absolute path and takes four steps with bases 1, 2, 0 and 1.
    for (int round = 0; round < 48; ++round) {
        const QString &path = paths[round % paths.size()];
        HttpRequest changed("GET", path);
        const HttpRequest copy = changed; // copies share the request, and so its address
        HttpRequest fresh("GET", path);
        for (int step = 0; step <= round % 4; ++step) {
            const QString base = bases[(round + step) % bases.size()];
            // The address is read right after the base changes and before the query does. That
            // gives an address remembered from the read the chance to go stale, which the
            // comparisons would then reveal.
            changed.setBaseUrl(base);
            (void)changed.url();
            // Values differ by round and step and contain a blank, "&" and "="; round 2, step 1
            // gives "v 21&=". An item left over or missing therefore can't go unnoticed.
            const QString value = u"v "_s + QString::number(round * 10 + step) + u"&="_s;
            changed.addQueryItem(u"k"_s + QString::number(step), value);
            EXPECT_EQ(copy.url(), changed.url());
            // The reference is rebuilt from nothing with the latest base and the query items added
            // so far, and its address isn't read until it is complete. It can't suffer from the
            // staleness being tested.
            fresh = HttpRequest("GET", path);
            fresh.setBaseUrl(base);
            for (int i = 0; i <= step; ++i)
                fresh.addQueryItem(u"k"_s + QString::number(i), u"v "_s + QString::number(round * 10 + i) + u"&="_s);
        }
        EXPECT_EQ(changed.url(), fresh.url()) << round;
        // Comparing the fully encoded text checks the escaping too, and reading it through the
        // copy confirms that the copy followed the changes.
        EXPECT_EQ(copy.url().toString(QUrl::FullyEncoded), fresh.url().toString(QUrl::FullyEncoded)) << round;
    }
}

TEST_P(HttpClientTest, SendsDefaultHeadersUnlessTheRequestHasItsOwnAndPicksUpChangedDefaults)
{
    authority.route(u"GET"_s, u"/one|/two"_s, [](const ravlo::test::RecordedRequest &) { return FakeReply::empty(200); });
    client.setDefaultHeader(u"Accept"_s, u"application/json"_s);
    client.setDefaultHeader(u"Accept-Language"_s, u"ar"_s);
    HttpRequest own("GET", u"/one"_s);
    // Written in lower case on purpose: it has to replace the default "Accept" despite the
    // different spelling.
    own.setHeader(u"accept"_s, u"application/pdf"_s);
    runTask(client.fetch(own));
    // Changed between two fetches of one client, so the first request must carry "ar" and the
    // second "en".
    client.setDefaultHeader(u"Accept-Language"_s, u"en"_s);
    runTask(client.fetch(HttpRequest("GET", u"/two"_s)));

    const auto sent = authority.requests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].header("Accept"), "application/pdf");
    EXPECT_EQ(sent[0].header("Accept-Language"), "ar");
    EXPECT_EQ(sent[1].header("Accept"), "application/json");
    EXPECT_EQ(sent[1].header("Accept-Language"), "en");
}

TEST_P(HttpClientTest, SendsFormAndJsonBodiesWithTheirContentTypes)
{
    HttpRequest form("POST", u"/connect/token"_s);
    form.setFormBody({{u"grant_type"_s, u"client_credentials"_s}, {u"client_id"_s, u"test-client"_s},
                      {u"client_secret"_s, u"test-secret"_s}, {u"scope"_s, u"Invoicing API"_s}});
    // No reply is scripted for this path; the fake authority issues the token itself.
    const HttpResponse token = runTask(client.fetch(form));
    authority.route(u"POST"_s, u"/submit"_s, [](const ravlo::test::RecordedRequest &) { return FakeReply::empty(202); });
    HttpRequest json("POST", u"/submit"_s);
    // An ordered_json keeps "b" before "a". The default json type sorts its keys, and the byte
    // comparison of the body below would then fail.
    json.setJsonBody(nlohmann::ordered_json{{"b", 1}, {"a", "ش"}});
    runTask(client.fetch(json)).statusCode;

    ASSERT_TRUE(token.hasJson());
    EXPECT_EQ(token.json().at("access_token"), authority.lastToken().toStdString());
    EXPECT_EQ(token.json().at("scope"), "Invoicing API");
    const auto sent = authority.requests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].header("Content-Type"), "application/x-www-form-urlencoded");
    // Fields keep the order in which they were given, and the blank in the scope is sent as "+".
    EXPECT_EQ(sent[0].body, "grant_type=client_credentials&client_id=test-client&client_secret=test-secret&scope=Invoicing+API");
    EXPECT_EQ(sent[1].header("Content-Type"), "application/json");
    EXPECT_EQ(sent[1].body, R"({"b":1,"a":"ش"})"_ba);
}

TEST_P(HttpClientTest, DeliversTheBodyAsJsonTextOrBytesAsDeclaredAndAsked)
{
    authority.enqueue(u"GET"_s, u"/json"_s, FakeReply::jsonText(200, R"({"x":"1.10"})"_ba));
    // Declared as JSON but not parseable. The client must hand it over as text and not fail the
    // call, and the same goes for the empty body that follows.
    authority.enqueue(u"GET"_s, u"/broken-json"_s, FakeReply::jsonText(200, "<html>not json</html>"));
    authority.enqueue(u"GET"_s, u"/empty-json"_s, FakeReply::jsonText(200, QByteArray()));
    authority.enqueue(u"GET"_s, u"/html"_s, FakeReply::html(200, "<p>نص</p>"));
    authority.enqueue(u"GET"_s, u"/pdf"_s, FakeReply::jsonText(200, R"({"x":1})"_ba));

    const HttpResponse json = runTask(client.fetch(HttpRequest("GET", u"/json"_s)));
    const HttpResponse broken = runTask(client.fetch(HttpRequest("GET", u"/broken-json"_s)));
    const HttpResponse empty = runTask(client.fetch(HttpRequest("GET", u"/empty-json"_s)));
    const HttpResponse html = runTask(client.fetch(HttpRequest("GET", u"/html"_s)));
    HttpRequest bytesRequest("GET", u"/pdf"_s);
    // The reply declares JSON and would parse, yet the type asked for by the request wins and the
    // body arrives as raw bytes.
    bytesRequest.setResponseType(ResponseType::bytes);
    const HttpResponse bytes = runTask(client.fetch(bytesRequest));

    ASSERT_TRUE(json.hasJson());
    EXPECT_EQ(json.json().at("x"), "1.10");
    ASSERT_TRUE(broken.hasText());
    EXPECT_EQ(broken.text(), u"<html>not json</html>"_s);
    ASSERT_TRUE(empty.hasText());
    EXPECT_TRUE(empty.text().isEmpty());
    ASSERT_TRUE(html.hasText());
    EXPECT_EQ(html.text(), u"<p>نص</p>"_s);
    ASSERT_TRUE(bytes.hasBytes());
    EXPECT_EQ(bytes.bytes(), R"({"x":1})"_ba);
}

TEST_P(HttpClientTest, ReportsARefusedConnectionAsConnectionError)
{
    QTcpServer closed;
    // Port 0 lets the system choose a free port. Closing the listener again leaves an address
    // where nothing accepts connections.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    HttpClient refused(HttpClient::Options{u"http://127.0.0.1:"_s + QString::number(port), {}, 5s, 5s, 5s, GetParam()});

    const TransportError error = transportFailureOf(refused.fetch(HttpRequest("GET", u"/x"_s)));

    EXPECT_EQ(error.kind(), TransportErrorKind::connectionError);
    ASSERT_TRUE(error.error());
    // The cause is stored as an exception_ptr, so it has to be rethrown to look at its type. A
    // cause of another type would escape the handler and fail the test.
    try {
        std::rethrow_exception(error.error());
    } catch (const PlatformNetworkError &platform) {
        EXPECT_EQ(platform.category(), PlatformNetworkError::Category::socket);
    }
}

TEST_P(HttpClientTest, ReportsAConnectionClosedWithoutAnswerAsUnknownWithTheSocketError)
{
    // The server takes the request and then closes the connection without a status line, so this
    // counts as neither a refused connection nor a bad response.
    authority.enqueue(u"POST"_s, u"/drop"_s, FakeReply::dropped());
    HttpRequest request("POST", u"/drop"_s);
    request.setJsonBody(nlohmann::ordered_json::object());

    const TransportError error = transportFailureOf(client.fetch(request));

    EXPECT_EQ(error.kind(), TransportErrorKind::unknown);
    EXPECT_FALSE(error.response());
    // Not quietly sent a second time by the network stack.
    EXPECT_EQ(authority.requests().size(), 1);
    ASSERT_TRUE(error.error());
    try {
        std::rethrow_exception(error.error());
    } catch (const PlatformNetworkError &platform) {
        EXPECT_EQ(platform.category(), PlatformNetworkError::Category::socket);
    }
}

TEST_P(HttpClientTest, CutsOffAnAnswerThatTakesLongerThanTheReceiveTimeout)
{
    // Against the 300 ms limit below, the first answer comes far too late and the second, after 50
    // ms, in time. The second fetch also shows that a timeout leaves the client usable.
    authority.enqueue(u"GET"_s, u"/slow"_s, FakeReply::jsonText(200, "{}").after(3s));
    authority.enqueue(u"GET"_s, u"/slow"_s, FakeReply::jsonText(200, "{}").after(50ms));
    client.setReceiveTimeout(300ms);
    auto logger = addJournal(client, u"log"_s);

    const TransportError error = transportFailureOf(client.fetch(HttpRequest("GET", u"/slow"_s)));
    const HttpResponse inTime = runTask(client.fetch(HttpRequest("GET", u"/slow"_s)));

    EXPECT_EQ(error.kind(), TransportErrorKind::receiveTimeout);
    EXPECT_FALSE(error.response());
    EXPECT_TRUE(journal.contains(u"log.error:receiveTimeout"_s));
    EXPECT_EQ(inTime.statusCode, 200);
}

TEST_P(HttpClientTest, CutsOffAConnectionWhoseHandshakeNeverCompletesAfterTheConnectTimeout)
{
    ravlo::test::SilentPeer silent;
    // Held in an optional so that the client can be destroyed at a chosen point, before the wait
    // and not at the end of the scope.
    std::optional<HttpClient> stuck(HttpClient::Options{silent.tlsUrl(), {}, 300ms, 5s, 5s, GetParam()});

    const TransportError error = transportFailureOf(stuck->fetch(HttpRequest("GET", u"/x"_s)));
    // Let the network thread tear the half-open TLS connection down before the program ends.
    stuck.reset();
    runTask(QCoro::sleepFor(200ms));

    // The peer did accept the TCP connection, as the count below confirms, so the connect timeout
    // has to cover the TLS handshake as well.
    EXPECT_EQ(error.kind(), TransportErrorKind::connectionTimeout);
    EXPECT_EQ(silent.connectionsAccepted(), 1);
}

TEST_P(HttpClientTest, CutsOffARequestBodyThePeerStopsReadingAfterTheSendTimeout)
{
    ravlo::test::SilentPeer silent;
    HttpClient stuck(HttpClient::Options{silent.url(), {}, 5s, 300ms, 5s, GetParam()});
    HttpRequest request("POST", u"/upload"_s);
    // 32 MiB is meant to exceed what the socket buffers absorb. A small body could vanish into
    // them and count as sent even though the peer reads nothing.
    request.setBody(QByteArray(32 * 1024 * 1024, 'x'), u"application/octet-stream"_s);

    const TransportError error = transportFailureOf(stuck.fetch(request));

    EXPECT_EQ(error.kind(), TransportErrorKind::sendTimeout);
}

TEST_P(HttpClientTest, RefusesASelfSignedCertificateAsBadCertificate)
{
    // With a valid answer waiting, a failure can't be blamed on a missing route.
    authority.route(u"GET"_s, u"/secure"_s, [](const ravlo::test::RecordedRequest &) { return FakeReply::jsonText(200, "{}"); });
    HttpClient secure(HttpClient::Options{authority.tlsUrl(), {}, 5s, 5s, 5s, GetParam()});

    const TransportError error = transportFailureOf(secure.fetch(HttpRequest("GET", u"/secure"_s)));

    EXPECT_EQ(error.kind(), TransportErrorKind::badCertificate);
    // The handshake failed before any HTTP request was passed on, so the server has recorded
    // nothing.
    EXPECT_TRUE(authority.requests().isEmpty());
    ASSERT_TRUE(error.error());
    try {
        std::rethrow_exception(error.error());
    } catch (const PlatformNetworkError &platform) {
        EXPECT_EQ(platform.category(), PlatformNetworkError::Category::tls);
        EXPECT_FALSE(platform.tlsErrors().isEmpty());
    }
}

TEST(FakeAuthorityTls, CompletesTheHandshakeForAClientThatTrustsItsCertificate)
{
    // The refusal above is about trust, not a broken listener.
    FakeAuthority authority;
    const QUrl address(authority.tlsUrl());
    QSslSocket socket;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // This list replaces the default authorities, so the server's own certificate becomes the one
    // trust anchor and the self-signed chain verifies.
    configuration.setCaCertificates(QSslCertificate::fromData(authority.tlsCertificatePem(), QSsl::Pem));
    socket.setSslConfiguration(configuration);
    QEventLoop loop;
    // The loop ends on success, on error or after ten seconds, so a stalled handshake can't hang
    // the test. Since quitting alone doesn't tell which happened, isEncrypted() decides.
    QObject::connect(&socket, &QSslSocket::encrypted, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QSslSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(10s, &loop, &QEventLoop::quit);
    socket.connectToHostEncrypted(u"127.0.0.1"_s, quint16(address.port()));
    loop.exec();

    EXPECT_TRUE(socket.isEncrypted()) << socket.errorString().toStdString();
}

TEST_P(HttpClientTest, NeverFollowsARedirectSoTheAuthorizationHeaderStaysWithItsOrigin)
{
    FakeAuthority elsewhere;
    // Answers a GET on any path, so a followed redirect would succeed and leave a recorded request
    // behind.
    elsewhere.route(u"GET"_s, u"/.*"_s, [](const ravlo::test::RecordedRequest &) { return FakeReply::jsonText(200, "{}"); });
    authority.enqueue(u"GET"_s, u"/moved"_s, FakeReply::empty(302).withHeader("Location", (elsewhere.url() + u"/stolen"_s).toLatin1()));
    HttpRequest request("GET", u"/moved"_s);
    request.setHeader(u"Authorization"_s, u"Bearer secret-token"_s);

    const TransportError error = transportFailureOf(client.fetch(request));

    EXPECT_EQ(error.kind(), TransportErrorKind::badResponse);
    ASSERT_TRUE(error.response());
    // The 302 reaches the caller as a bad response like other statuses outside the two hundreds,
    // with its response still attached.
    EXPECT_EQ(error.response()->statusCode, 302);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_P(HttpClientTest, ForcedCloseCancelsRequestsUnderWayAndAClosedClientTakesNoNewOnes)
{
    authority.enqueue(u"GET"_s, u"/slow"_s, FakeReply::jsonText(200, "{}").after(5s));
    addJournal(client, u"a"_s);
    // Close once the request is under way at the server, however slow the machine is.
    QTimer poll;
    // The timer fires while runTask is waiting for the fetch below. It stops itself before
    // closing, so close() is called once.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!authority.requests().isEmpty()) {
            poll.stop();
            client.close(true);
        }
    });
    poll.start(5ms);

    const TransportError cancelled = transportFailureOf(client.fetch(HttpRequest("GET", u"/slow"_s)));
    // A closed client reports unknown and not cancel, because this request was never under way.
    // The server's request count stays at one.
    const TransportError refused = transportFailureOf(client.fetch(HttpRequest("GET", u"/slow"_s)));

    EXPECT_EQ(cancelled.kind(), TransportErrorKind::cancel);
    EXPECT_TRUE(journal.contains(u"a.error:cancel"_s));
    EXPECT_EQ(refused.kind(), TransportErrorKind::unknown);
    EXPECT_EQ(authority.requests().size(), 1);
}

// Runs each fixture test on both wires. The name function makes the results readable, ending in
// "/platform" or "/exact" instead of an index.
INSTANTIATE_TEST_SUITE_P(Wires, HttpClientTest, ::testing::Values(HttpClient::Wire::platform, HttpClient::Wire::exact),
                         [](const ::testing::TestParamInfo<HttpClient::Wire> &info) {
                             return info.param == HttpClient::Wire::platform ? "platform" : "exact";
                         });

TEST(FakeAuthorityScripts, AnswersThrottlingWithRetryAfterInSecondsOrAsAnHttpDate)
{
    FakeAuthority authority;
    // Built in UTC because an HTTP date is always given in GMT; this moment must come out as "Mon,
    // 03 Feb 2031 04:05:06 GMT".
    const QDateTime when = QDateTime(QDate(2031, 2, 3), QTime(4, 5, 6), Qt::UTC);
    authority.enqueue(u"GET"_s, u"/t"_s, FakeReply::throttled(7s));
    authority.enqueue(u"GET"_s, u"/t"_s, FakeReply::throttledUntil(when));
    HttpClient client(HttpClient::Options{authority.url(), {}, 5s, 5s, 5s});

    // Each fetch takes one queued reply. The client passes the 429 on as an error and doesn't wait
    // and retry by itself.
    const TransportError seconds = transportFailureOf(client.fetch(HttpRequest("GET", u"/t"_s)));
    const TransportError date = transportFailureOf(client.fetch(HttpRequest("GET", u"/t"_s)));

    ASSERT_TRUE(seconds.response() && date.response());
    EXPECT_EQ(seconds.response()->statusCode, 429);
    EXPECT_EQ(seconds.response()->header(u"Retry-After"_s), u"7"_s);
    EXPECT_EQ(date.response()->header(u"retry-after"_s), u"Mon, 03 Feb 2031 04:05:06 GMT"_s);
}

TEST(FakeAuthorityScripts, IssuesTokensOnlyForTheConfiguredClientByBasicOrForm)
{
    FakeAuthority authority;
    authority.setClientCredentials(u"id with blank"_s, u"s3cr+t"_s);
    HttpClient client(HttpClient::Options{authority.url(), {}, 5s, 5s, 5s});
    // With a basic value the credentials travel in the Authorization header; with nullopt they are
    // expected among the form fields. The grant type is put first in both cases.
    const auto tokenRequest = [](std::optional<QByteArray> basic, QList<std::pair<QString, QString>> fields) {
        HttpRequest request("POST", u"/connect/token"_s);
        if (basic)
            request.setHeader(u"Authorization"_s, u"Basic "_s + QString::fromLatin1(basic->toBase64()));
        fields.prepend({u"grant_type"_s, u"client_credentials"_s});
        request.setFormBody(fields);
        return request;
    };

    // The id and the secret are form-encoded separately before being joined, so a colon inside
    // either could not be mistaken for the separator.
    const HttpResponse basic = runTask(client.fetch(tokenRequest(formUrlEncode(u"id with blank"_s) + ':' + formUrlEncode(u"s3cr+t"_s), {})));
    const HttpResponse form = runTask(client.fetch(tokenRequest(std::nullopt, {{u"client_id"_s, u"id with blank"_s}, {u"client_secret"_s, u"s3cr+t"_s}})));
    const TransportError wrong = transportFailureOf(client.fetch(tokenRequest("id with blank:wrong", {})));

    // Tokens are numbered in the order of issue, so the two accepted requests get 1 and 2.
    EXPECT_EQ(basic.json().at("access_token"), "fake-token-1");
    EXPECT_EQ(basic.json().at("expires_in"), 3600);
    EXPECT_EQ(form.json().at("access_token"), "fake-token-2");
    ASSERT_TRUE(wrong.response());
    EXPECT_EQ(wrong.response()->statusCode, 400);
    EXPECT_EQ(wrong.response()->json().at("error"), "invalid_client");
    // The rejected request must not use up a number, so the count stays at two after three calls.
    EXPECT_EQ(authority.tokensIssued(), 2);
}

} // namespace
} // namespace ravlo
