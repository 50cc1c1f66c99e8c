#pragma once

#include "support/test_secrets.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QTcpSocket;

namespace ravlo::test {

// One request as the fake authority received it.
struct RecordedRequest
{
    QString method;
    QString path;    // decoded
    QString rawPath; // as received, percent-encoding kept
    QList<std::pair<QString, QString>> query; // decoded, in order
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool overTls = false;

    // Header names match in any letter case.
    std::optional<QByteArray> header(QByteArrayView name) const;
    std::optional<QString> queryValue(const QString &name) const;
    // The fields of an URL-encoded form body, decoded.
    QList<std::pair<QString, QString>> formFields() const;
    std::optional<QString> formValue(const QString &name) const;
};

// What the fake authority does with one request.
struct FakeReply
{
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::chrono::milliseconds delay{0};
    bool dropConnection = false; // close the connection without answering
    bool resetStream = false;    // HTTP/2: reset the request's stream; HTTP/1.1: drop the connection
    std::optional<qsizetype> bodyCutAfter; // send only this many bytes of the body, then close
    std::optional<QByteArray> wire;        // sent exactly as it is instead, then closed

    static FakeReply json(int status, const nlohmann::ordered_json &body);
    static FakeReply jsonText(int status, QByteArray body); // declared JSON, sent as given
    static FakeReply html(int status, QByteArray body);
    static FakeReply text(int status, QByteArray body);
    static FakeReply empty(int status);
    // 429 with "retry-after" in whole seconds, or as an HTTP date.
    static FakeReply throttled(std::chrono::seconds retryAfter);
    static FakeReply throttledUntil(const QDateTime &when);
    static FakeReply dropped();
    static FakeReply streamReset();
    // The whole answer as the bytes on the wire, status line and head included.
    static FakeReply raw(QByteArray wire);

    FakeReply withHeader(QByteArray name, QByteArray value) const;
    FakeReply after(std::chrono::milliseconds wait) const;
    // The same answer broken off `bodyBytes` bytes into its body.
    FakeReply cutInBody(qsizetype bodyBytes) const;
};

namespace detail {
class FakeEndpoint;
}

// A fake of the authority's services on 127.0.0.1 with OS-chosen ports: a plain HTTP listener
// and, on first use, a TLS listener with a self-signed certificate that a client must refuse.
// It records every request and answers from a per-path queue of scripted replies first, then from
// its routes (the latest added route that matches wins). The identity service's "/connect/token"
// is built in.
class FakeAuthority final : public QObject
{
public:
    using Handler = std::function<FakeReply(const RecordedRequest &)>;

    FakeAuthority();
    ~FakeAuthority() override;

    // "http://127.0.0.1:port"
    QString url() const;
    quint16 port() const;
    // "https://127.0.0.1:port"; creates the certificate and the listener on first call.
    QString tlsUrl();
    // The self-signed certificate of the TLS listener (PEM), for tests that trust it on purpose.
    QByteArray tlsCertificatePem();

    // `pathPattern` must match the whole path (a regular expression; literal paths work as is).
    void route(const QString &method, const QString &pathPattern, Handler handler);
    // The next request to exactly this method and path gets `reply`; several queue up in order.
    void enqueue(const QString &method, const QString &path, FakeReply reply);

    QList<RecordedRequest> requests() const { return m_requests; }
    QList<RecordedRequest> requests(const QString &path) const;
    // The requests whose decoded path starts with `prefix` ("/api/" for all API calls).
    QList<RecordedRequest> requestsUnder(const QString &prefix) const;
    void clearRequests() { m_requests.clear(); }

    // The identity service accepts these credentials, by HTTP Basic or as form fields.
    void setClientCredentials(QString clientId, QString clientSecret);
    void setTokenLifetime(std::optional<int> seconds) { m_tokenLifetime = seconds; }
    // The value of the latest token handed out, empty before the first.
    QString lastToken() const { return m_lastToken; }
    int tokensIssued() const { return m_tokensIssued; }

    // The certificate and key of the TLS listener, for other peers that stand in for it.
    QSslCertificate tlsCertificate();
    QSslKey tlsKey();

    // Records the request and picks its reply; used by the listeners and other peers.
    FakeReply answer(const RecordedRequest &request);
    void handle(const RecordedRequest &request, QTcpSocket *socket);

private:
    FakeReply tokenReply(const RecordedRequest &request);
    bool startTls();

    struct Route
    {
        QString method;
        QRegularExpression path;
        Handler handler;
    };

    std::unique_ptr<detail::FakeEndpoint> m_plain;
    std::unique_ptr<detail::FakeEndpoint> m_tls;
    std::unique_ptr<QTemporaryDir> m_certificateDir;
    QByteArray m_certificatePem;
    QSslCertificate m_certificate;
    QSslKey m_key;
    quint16 m_port = 0;
    quint16 m_tlsPort = 0;
    QList<Route> m_routes;
    QHash<QString, QList<FakeReply>> m_queued;
    QList<RecordedRequest> m_requests;
    QString m_clientId = QStringLiteral("test-client");
    QString m_clientSecret = QString::fromLatin1(secrets::clientSecret);
    std::optional<int> m_tokenLifetime = 3600;
    QString m_lastToken;
    int m_tokensIssued = 0;
};

// A peer on 127.0.0.1 that accepts connections and then neither reads nor writes: an HTTP request
// to it waits for its answer forever, a large body stops being sent once the socket buffers are
// full, and a TLS handshake never completes.
class SilentPeer final : public QObject
{
public:
    SilentPeer();
    QString url() const;
    QString tlsUrl() const;
    int connectionsAccepted() const { return m_accepted; }

private:
    QList<QTcpSocket *> m_sockets;
    quint16 m_port = 0;
    int m_accepted = 0;
};

} // namespace ravlo::test
