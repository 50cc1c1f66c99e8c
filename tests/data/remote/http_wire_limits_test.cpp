// The exact wire against servers that answer without end, too slowly, too much or cut short: each
// exchange ends at the wire's limits or its deadline, holds no more of the answer than its limits
// allow, and the token request fails with a Failure the user is told of.

#include "data/remote/http_client.h"
#include "data/remote/http_wire.h"
#include "data/remote/token_manager.h"

#include "core/utils/clock.h"
#include "data/local/in_memory_secure_store.h"

#include "support/failure_outcome.h"
#include "support/fake_authority.h"
#include "support/run_task.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace ravlo::wire_limits_test {
namespace {

using test::FailureOutcome;

// What a hostile server sends once it has read the whole request.
struct Script
{
    enum class End {
        stays,   // the connection stays open, silent
        closes,  // closed in order: over TLS with close_notify
        cutsTcp, // over TLS: a bare TCP close once everything is out, as a forger on the path would
    };

    QByteArray opening;
    QByteArray repeated;                 // then this, again and again,
    std::chrono::milliseconds every{0};  // each time this passes, or whenever the client took the last
    qint64 upTo = 8 * 1024 * 1024;       // until this much went out (a limit of the server's own)
    QByteArray closing;                  // then this
    End end = End::stays;
};

// A server on 127.0.0.1 that plays its script to every connection, over TLS when given a
// certificate and key.
class HostilePeer final : public QObject
{
public:
    explicit HostilePeer(Script script, const QSslCertificate &certificate = QSslCertificate(),
                         const QSslKey &key = QSslKey())
        : m_script(std::move(script)), m_tls(!certificate.isNull())
    {
        if (m_tls) {
            auto *server = new QSslServer(this);
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setLocalCertificate(certificate);
            configuration.setPrivateKey(key);
            server->setSslConfiguration(configuration);
            m_server = server;
        } else {
            m_server = new QTcpServer(this);
        }
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection())
                serve(socket);
        });
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("the hostile peer cannot listen on 127.0.0.1");
    }

    QString url() const
    {
        return (m_tls ? u"https://127.0.0.1:"_s : u"http://127.0.0.1:"_s) + QString::number(m_server->serverPort());
    }
    int connections() const { return m_connections; }

private:
    struct Connection
    {
        QByteArray request;
        bool answering = false;
        qint64 sent = 0;
        bool closing = false;
    };

    void serve(QTcpSocket *socket)
    {
        ++m_connections;
        socket->setParent(this);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto connection = std::make_shared<Connection>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, connection] {
            connection->request += socket->readAll();
            if (!connection->answering && isWhole(connection->request)) {
                connection->answering = true;
                answer(socket, connection);
            }
        });
    }

    static bool isWhole(const QByteArray &request)
    {
        const qsizetype end = request.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        qsizetype length = 0;
        for (const QByteArray &line : request.first(end).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        return request.size() >= end + 4 + length;
    }

    void answer(QTcpSocket *socket, const std::shared_ptr<Connection> &connection)
    {
        const QPointer<QTcpSocket> target(socket);
        socket->write(m_script.opening);
        const auto pump = [this, target, connection] {
            if (!target || target->state() != QAbstractSocket::ConnectedState || connection->closing)
                return;
            while (connection->sent < m_script.upTo && !m_script.repeated.isEmpty() && backlog(*target) < 64 * 1024) {
                target->write(m_script.repeated);
                connection->sent += m_script.repeated.size();
                if (m_script.every > 0ms)
                    return;
            }
            if (connection->sent >= m_script.upTo || m_script.repeated.isEmpty())
                close(target, connection);
        };
        if (m_script.every > 0ms) {
            auto *timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, pump);
            timer->start(m_script.every);
        } else {
            connect(socket, &QTcpSocket::bytesWritten, socket, pump);
            if (auto *ssl = qobject_cast<QSslSocket *>(socket))
                connect(ssl, &QSslSocket::encryptedBytesWritten, socket, pump);
        }
        pump();
    }

    static qint64 backlog(QTcpSocket &socket)
    {
        const auto *ssl = qobject_cast<QSslSocket *>(&socket);
        return socket.bytesToWrite() + (ssl ? ssl->encryptedBytesToWrite() : 0);
    }

    void close(const QPointer<QTcpSocket> &target, const std::shared_ptr<Connection> &connection)
    {
        connection->closing = true;
        target->write(m_script.closing);
        if (m_script.end == Script::End::closes) {
            target->disconnectFromHost();
        } else if (m_script.end == Script::End::cutsTcp) {
            // Dropping the socket skips the TLS goodbye; only once all is out, or it is lost too.
            // Queued: not from inside the socket's own signal, which its TLS backend is still in.
            const auto cut = [target] {
                if (target && backlog(*target) == 0)
                    QMetaObject::invokeMethod(target, &QTcpSocket::abort, Qt::QueuedConnection);
            };
            // Over TLS the plain bytes are written before they are encrypted and sent.
            if (auto *ssl = qobject_cast<QSslSocket *>(target.data()))
                connect(ssl, &QSslSocket::encryptedBytesWritten, target, cut);
            else
                connect(target, &QTcpSocket::bytesWritten, target, cut);
            cut(); // when nothing was to go out
        }
    }

    Script m_script;
    bool m_tls;
    QTcpServer *m_server = nullptr;
    int m_connections = 0;
};

struct HostileCase
{
    const char *name;
    Script script;
    bool tls = false;
    std::optional<std::pair<QString, QString>> header; // a request header that cannot go out
    std::chrono::milliseconds deadline = 30s;
    // How the wire ends the exchange: its error, the start of its error text, whether by the
    // deadline; and the body of an answer taken whole.
    QNetworkReply::NetworkError error;
    QString reason;
    bool atDeadline = false;
    std::optional<QByteArray> body;
    FailureOutcome failure; // of the token request; empty when it succeeds

    friend void PrintTo(const HostileCase &c, std::ostream *os) { *os << c.name; }
};

constexpr qint64 kBodyLimit = 64 * 1024;

HttpWireLimits limitsOf(const HostileCase &c)
{
    HttpWireLimits limits;
    limits.maxBodySize = kBodyLimit;
    limits.deadline = c.deadline;
    return limits;
}

FailureOutcome failureOutcome(QString type, QString message, QString problem = {})
{
    FailureOutcome outcome;
    outcome.type = std::move(type);
    outcome.message = std::move(message);
    outcome.problem = std::move(problem);
    return outcome;
}

// A refused answer is no answer: as an unreachable authority. One cut short after the request went
// out may have been acted upon: as one that came too late.
const FailureOutcome kRefused = failureOutcome(u"NetworkFailure"_s, u"Cannot reach ETA"_s, u"offline"_s);
const FailureOutcome kTooLate = failureOutcome(u"NetworkFailure"_s, u"ETA did not respond in time"_s, u"timeout"_s);

const QByteArray kHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
const QByteArray kChunked = kHead + "Transfer-Encoding: chunked\r\n\r\n";
const QByteArray kPiece(16 * 1024, 'a');
const QByteArray kToken = R"({"access_token":"abc","expires_in":3600})";

Script script(QByteArray opening, QByteArray repeated = {})
{
    Script s;
    s.opening = std::move(opening);
    s.repeated = std::move(repeated);
    return s;
}

Script dripping()
{
    Script s = script(kHead + "Content-Length: 60000\r\n\r\n", "a");
    s.every = 50ms;
    s.upTo = 400; // then silent, for a receive time-out to end what the deadline did not
    return s;
}

// 19,000 header lines, just under the 256 KB that heads could have before.
Script hugeHead()
{
    Script s = script("HTTP/1.1 200 OK\r\n", "X-Filler: 1\r\n");
    s.upTo = 19'000 * s.repeated.size();
    s.closing = "Content-Length: 2\r\n\r\nok";
    return s;
}

Script tlsUntilClose(QByteArray body, Script::End end)
{
    Script s = script(kHead + "\r\n" + body);
    s.end = end;
    return s;
}

HostileCase refusedHeader(const char *name, QString header, QString value, QString quoted)
{
    const QString reason = u"The request header "_s + quoted + u" cannot be sent"_s;
    return {name, {}, false, std::pair{std::move(header), std::move(value)}, 30s,
            QNetworkReply::ProtocolInvalidOperationError, reason, false, {},
            failureOutcome(u"UnexpectedFailure"_s, u"Unexpected error: "_s + reason)};
}

Script dropped()
{
    Script s;
    s.end = Script::End::cutsTcp;
    return s;
}

// A token answer of 60 KB, read over TLS in many pieces.
const QByteArray kLargeToken = R"({"access_token":"abc","expires_in":3600,"note":")" + QByteArray(60'000, 'n') + R"("})";

Script tlsWithLength(QByteArray body, Script::End end)
{
    Script s = script(kHead + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    s.end = end;
    return s;
}

const QString kTooLarge = u"The server's answer is larger than 65536 bytes"_s;

const std::vector<HostileCase> kCases = {
    {"endless body until close", script(kHead + "\r\n", kPiece), false, {}, 30s, QNetworkReply::ProtocolFailure,
     kTooLarge, false, {}, kRefused},
    {"huge Content-Length", script(kHead + "Content-Length: 999999999999\r\n\r\n", kPiece), false, {}, 30s,
     QNetworkReply::ProtocolFailure, kTooLarge, false, {}, kRefused},
    {"huge chunk", script(kChunked + "7fffffffffffffff\r\n", kPiece), false, {}, 30s, QNetworkReply::ProtocolFailure,
     kTooLarge, false, {}, kRefused},
    {"endless chunks", script(kChunked, "4000\r\n" + kPiece + "\r\n"), false, {}, 30s, QNetworkReply::ProtocolFailure,
     kTooLarge, false, {}, kRefused},
    {"a byte at a time", dripping(), false, {}, 2s, QNetworkReply::OperationCanceledError, u"Operation canceled"_s, true,
     {}, kTooLate},
    {"endless 100 Continue", script({}, "HTTP/1.1 100 Continue\r\n\r\n"), false, {}, 30s, QNetworkReply::ProtocolFailure,
     u"The server sent more than 8 interim answers"_s, false, {}, kRefused},
    {"endless trailers", script(kChunked + "2\r\nok\r\n0\r\n", "X-Trailer: 1\r\n"), false, {}, 30s,
     QNetworkReply::ProtocolFailure, u"The server's answer has more than 100 trailer lines"_s, false, {}, kRefused},
    {"huge head", hugeHead(), false, {}, 30s, QNetworkReply::ProtocolFailure,
     u"The server's answer has more than 100 header lines"_s, false, {}, kRefused},
    {"endless header line", script(kHead + "X-Long: ", kPiece), false, {}, 30s, QNetworkReply::ProtocolFailure,
     u"The head of the server's answer is larger than 65536 bytes"_s, false, {}, kRefused},
    {"TLS cut by a TCP close", tlsUntilClose(R"({"access_token":"abc)", Script::End::cutsTcp), true, {}, 30s,
     QNetworkReply::RemoteHostClosedError, u"The server closed the connection without ending the secure session"_s,
     false, {}, kTooLate},
    {"TLS ended with close_notify", tlsUntilClose(kToken, Script::End::closes), true, {}, 30s, QNetworkReply::NoError, {},
     false, kToken, {}},
    {"TLS dropped before answering", dropped(), true, {}, 30s,
     QNetworkReply::RemoteHostClosedError, u"The remote host closed the connection"_s, false, {}, kTooLate},
    {"TLS length then a TCP close", tlsWithLength(kToken, Script::End::cutsTcp), true, {}, 30s, QNetworkReply::NoError, {},
     false, kToken, {}},
    {"TLS answer in many pieces", tlsWithLength(kLargeToken, Script::End::stays), true, {}, 30s, QNetworkReply::NoError, {},
     false, kLargeToken, {}},
    refusedHeader("vertical tab in a value", u"posserial"_s, u"SN\v1"_s, u"\"posserial\""_s),
    refusedHeader("DEL in a value", u"posserial"_s, u"SN\u007f1"_s, u"\"posserial\""_s),
    refusedHeader("line break in a name", u"X-Bad\r\nInjected: \"yes\""_s, u"1"_s,
                  u"\"X-Bad\\x0d\\x0aInjected: \\\"yes\\\"\""_s),
};

class HostileServer : public ::testing::TestWithParam<HostileCase>
{
protected:
    void SetUp() override
    {
        const HostileCase &c = GetParam();
        if (!c.tls) {
            peer = std::make_unique<HostilePeer>(c.script);
            return;
        }
        // The fake authority's certificate, trusted for the test's length.
        peer = std::make_unique<HostilePeer>(c.script, authority.tlsCertificate(), authority.tlsKey());
        QSslConfiguration trusting = m_defaultTls;
        trusting.setCaCertificates({authority.tlsCertificate()});
        QSslConfiguration::setDefaultConfiguration(trusting);
    }

    void TearDown() override { QSslConfiguration::setDefaultConfiguration(m_defaultTls); }

    test::FakeAuthority authority;
    std::unique_ptr<HostilePeer> peer;

private:
    const QSslConfiguration m_defaultTls = QSslConfiguration::defaultConfiguration();
};

QCoro::Task<> finishing(HttpWireExchange *exchange)
{
    co_await qCoro(exchange, &HttpWireExchange::finished);
}

TEST_P(HostileServer, EndsTheExchangeAtALimitOrTheDeadlineHoldingLittleOfTheAnswer)
{
    const HostileCase &c = GetParam();
    HttpRequest request("POST", peer->url() + u"/connect/token"_s);
    request.setFormBody({{u"grant_type"_s, u"client_credentials"_s}});
    if (c.header)
        request.setHeader(c.header->first, c.header->second);
    const HttpWireLimits limits = limitsOf(c);
    // The receive time-out, restarted by every byte, would never end most of these.
    HttpWireExchange exchange(request, {10s, 10s, 10s}, limits);

    runTask(finishing(&exchange));

    EXPECT_EQ(exchange.error(), c.error) << exchange.errorString().toStdString();
    EXPECT_TRUE(exchange.errorString().startsWith(c.reason)) << exchange.errorString().toStdString();
    EXPECT_FALSE(exchange.errorString().contains(u'\n') || exchange.errorString().contains(u'\r'));
    EXPECT_EQ(exchange.expiredInTotal(), c.atDeadline);
    if (!c.atDeadline) {
        EXPECT_FALSE(exchange.expired());
    }
    EXPECT_LE(exchange.peakBuffered(), limits.maxBodySize + limits.maxHeadSize + HttpWireExchange::kReadSize);
    ASSERT_EQ(exchange.answer().has_value(), c.body.has_value());
    if (c.body) {
        EXPECT_EQ(exchange.answer()->body, *c.body);
    }
    if (c.header) {
        EXPECT_EQ(peer->connections(), 0);
    }
}

TEST_P(HostileServer, FailsTheTokenRequestWithAFailureTheUserIsToldOf)
{
    const HostileCase &c = GetParam();
    HttpClient::Options options{peer->url(), {{u"Accept"_s, u"application/json"_s}}, 10s, 10s, 10s, HttpClient::Wire::exact,
                                limitsOf(c)};
    auto identity = std::make_shared<HttpClient>(std::move(options));
    ManualClock clock(DateTime::utc(2024, 3, 1, 12, 0, 0));
    TokenManagerOptions tokenOptions;
    tokenOptions.clock = &clock;
    if (c.header)
        tokenOptions.extraHeaders.set(c.header->first, c.header->second);
    TokenManager tokens(ClientAuthStyle::post,
                        ConnectionConfig{EtaEnvironment::testing(QUrl(peer->url()), QUrl(peer->url())),
                                         {u"client-id"_s, u"client-secret"_s}, std::nullopt},
                        identity, CredentialStore(std::make_shared<InMemorySecureStore>()), tokenOptions);

    EXPECT_EQ(test::failureOf(tokens.login()), c.failure);
}

INSTANTIATE_TEST_SUITE_P(Answers, HostileServer, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase> &info) {
                             std::string name = info.param.name;
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(uchar(c)); }, '_');
                             return name;
                         });

} // namespace
} // namespace ravlo::wire_limits_test
