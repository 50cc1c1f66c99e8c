/*
 * Runs an HTTP server on the loopback address that records each request and plays back scripted
 * replies, so that tests can drive a client against a real socket. An endpoint turns a request
 * into a RecordedRequest and passes it to its FakeAuthority, which picks a queued reply, then a
 * matching route, then a 404. The reply is written from a timer, whole, delayed, cut short or
 * replaced by an aborted connection. The plain and TLS listeners share the same queue, routes and
 * record, and TLS starts on first use. SilentPeer is separate: it accepts connections and answers
 * nothing.
 */
#include "support/fake_authority.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {

namespace detail {

// One listener; every request goes to the owning fake authority.
class FakeEndpoint final : public QAbstractHttpServer
{
public:
    // The owner holds its endpoints by unique_ptr and so outlives them, which makes the raw
    // pointer enough.
    FakeEndpoint(FakeAuthority *owner, bool tls) : m_owner(owner), m_tls(tls) {}

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        // Answers go out at once, so that tests and benchmarks time the client, not Nagle's wait.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        RecordedRequest recorded;
        recorded.method = methodName(request.method());
        recorded.path = request.url().path();
        // path() is percent-decoded, so an encoded slash in a segment looks like a separator
        // there. This form keeps it as %2F.
        recorded.rawPath = request.url().path(QUrl::FullyEncoded);
        for (const auto &[name, value] : request.query().queryItems(QUrl::FullyDecoded))
            recorded.query.append({name, value});
        recorded.headers = request.headers();
        recorded.body = request.body();
        recorded.overTls = m_tls;
        m_owner->handle(recorded, socket);
        // True even for a 404 or a reply still to come: the request counts as taken, and the
        // server does not turn to missingHandler.
        return true;
    }

    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    static QString methodName(QHttpServerRequest::Method method)
    {
        switch (method) {
        case QHttpServerRequest::Method::Get: return u"GET"_s;
        case QHttpServerRequest::Method::Put: return u"PUT"_s;
        case QHttpServerRequest::Method::Delete: return u"DELETE"_s;
        case QHttpServerRequest::Method::Post: return u"POST"_s;
        case QHttpServerRequest::Method::Head: return u"HEAD"_s;
        case QHttpServerRequest::Method::Options: return u"OPTIONS"_s;
        case QHttpServerRequest::Method::Patch: return u"PATCH"_s;
        case QHttpServerRequest::Method::Connect: return u"CONNECT"_s;
        case QHttpServerRequest::Method::Trace: return u"TRACE"_s;
        default: return u"UNKNOWN"_s;
        }
    }

    FakeAuthority *m_owner;
    bool m_tls;
};

} // namespace detail

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

QByteArray serialize(const FakeReply &reply)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto &[name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    // Always the length of the full body, which lets cutInBody announce more than it sends. It is
    // added to the reply's own headers, so those must not contain a Content-Length.
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    out += reply.body;
    return out;
}

QString decodeFormComponent(QByteArray text)
{
    // Must come before the percent-decoding, or an encoded plus would become a space too: a+b%2Bc
    // gives "a b+c".
    text.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

} // namespace

// Header names match in any case, and the first of several equal names wins. An absent header
// gives nullopt, unlike one with an empty value.
std::optional<QByteArray> RecordedRequest::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

std::optional<QString> RecordedRequest::queryValue(const QString &name) const
{
    for (const auto &[key, value] : query) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

QList<std::pair<QString, QString>> RecordedRequest::formFields() const
{
    QList<std::pair<QString, QString>> fields;
    // Splitting an empty body would still give one empty piece, and so a field without a name.
    if (body.isEmpty())
        return fields;
    for (const QByteArray &pair : body.split('&')) {
        // Splits at the first equals sign, so a=b=c gives the value b=c. A piece without one
        // becomes a name with a null value.
        const qsizetype equals = pair.indexOf('=');
        if (equals < 0)
            fields.append({decodeFormComponent(pair), QString()});
        else
            fields.append({decodeFormComponent(pair.left(equals)), decodeFormComponent(pair.mid(equals + 1))});
    }
    return fields;
}

std::optional<QString> RecordedRequest::formValue(const QString &name) const
{
    for (const auto &[key, value] : formFields()) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

FakeReply FakeReply::json(int status, const nlohmann::ordered_json &body)
{
    const std::string text = body.dump();
    return jsonText(status, QByteArray(text.data(), qsizetype(text.size())));
}

FakeReply FakeReply::jsonText(int status, QByteArray body)
{
    // The values are positional, here and in the builders below, so they must follow the order in
    // which FakeReply declares its members.
    return FakeReply{status, {{"Content-Type", "application/json; charset=utf-8"}}, std::move(body), {}, false, false, {}, {}};
}

FakeReply FakeReply::html(int status, QByteArray body)
{
    return FakeReply{status, {{"Content-Type", "text/html; charset=utf-8"}}, std::move(body), {}, false, false, {}, {}};
}

FakeReply FakeReply::text(int status, QByteArray body)
{
    return FakeReply{status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::move(body), {}, false, false, {}, {}};
}

FakeReply FakeReply::empty(int status)
{
    return FakeReply{status, {}, {}, {}, false, false, {}, {}};
}

FakeReply FakeReply::throttled(std::chrono::seconds retryAfter)
{
    return empty(429).withHeader("retry-after", QByteArray::number(qint64(retryAfter.count())));
}

FakeReply FakeReply::throttledUntil(const QDateTime &when)
{
    // IMF-fixdate, always in English and GMT.
    const QString date = QLocale::c().toString(when.toUTC(), u"ddd, dd MMM yyyy hh:mm:ss"_s) + u" GMT"_s;
    return empty(429).withHeader("retry-after", date.toLatin1());
}

FakeReply FakeReply::dropped()
{
    FakeReply reply;
    reply.dropConnection = true;
    return reply;
}

// Works on a copy, so a reply can be kept and varied. The header is appended, not replaced: a
// repeated name is sent twice.
FakeReply FakeReply::withHeader(QByteArray name, QByteArray value) const
{
    FakeReply copy = *this;
    copy.headers.append({std::move(name), std::move(value)});
    return copy;
}

// Counts body bytes only; the status line and headers still go out whole.
FakeReply FakeReply::cutInBody(qsizetype bodyBytes) const
{
    FakeReply copy = *this;
    copy.bodyCutAfter = bodyBytes;
    return copy;
}

FakeReply FakeReply::streamReset()
{
    // Over these listeners this ends like dropped(): handle aborts the connection for either flag.
    FakeReply reply;
    reply.resetStream = true;
    return reply;
}

// The bytes are sent exactly as given, then the connection is closed. Status, headers and body
// play no part.
FakeReply FakeReply::raw(QByteArray wire)
{
    FakeReply reply;
    reply.wire = std::move(wire);
    return reply;
}

FakeReply FakeReply::after(std::chrono::milliseconds wait) const
{
    FakeReply copy = *this;
    copy.delay = wait;
    return copy;
}

FakeAuthority::FakeAuthority() : m_plain(std::make_unique<detail::FakeEndpoint>(this, false))
{
    // Port 0 asks the system for a free port, so several authorities can run side by side.
    m_port = m_plain->listen(QHostAddress::LocalHost, 0);
    if (m_port == 0)
        throw std::runtime_error("the fake authority cannot listen on 127.0.0.1");
    // Registered first, so it is the last route tried: a test's own route or a queued reply for
    // this path takes its place.
    route(u"POST"_s, u"/connect/token"_s, [this](const RecordedRequest &request) { return tokenReply(request); });
}

// Defined here because destroying the endpoints needs the full FakeEndpoint type, which exists
// only in this source file.
FakeAuthority::~FakeAuthority() = default;

QString FakeAuthority::url() const
{
    return u"http://127.0.0.1:"_s + QString::number(m_port);
}

quint16 FakeAuthority::port() const
{
    return m_port;
}

QString FakeAuthority::tlsUrl()
{
    // The first call creates the key and the certificate and opens the listener; later calls reuse
    // them. The three getters below call this for that effect alone.
    if (!m_tls && !startTls())
        throw std::runtime_error("the fake authority cannot start its TLS listener");
    return u"https://127.0.0.1:"_s + QString::number(m_tlsPort);
}

QByteArray FakeAuthority::tlsCertificatePem()
{
    tlsUrl();
    return m_certificatePem;
}

QSslCertificate FakeAuthority::tlsCertificate()
{
    tlsUrl();
    return m_certificate;
}

QSslKey FakeAuthority::tlsKey()
{
    tlsUrl();
    return m_key;
}

bool FakeAuthority::startTls()
{
    m_certificateDir = std::make_unique<QTemporaryDir>();
    if (!m_certificateDir->isValid())
        return false;
    const QString keyPath = m_certificateDir->filePath(u"key.pem"_s);
    const QString certificatePath = m_certificateDir->filePath(u"certificate.pem"_s);
    QProcess openssl;
    // Needs the openssl program on the path. The key is left without a passphrase so that it can
    // be read back below, and the address is also given as a subjectAltName, where clients look
    // for it when they connect by IP.
    openssl.start(u"openssl"_s,
                  {u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s,
                   u"-nodes"_s, u"-keyout"_s, keyPath, u"-out"_s, certificatePath, u"-days"_s, u"2"_s, u"-subj"_s,
                   u"/CN=127.0.0.1"_s, u"-addext"_s, u"subjectAltName=IP:127.0.0.1"_s});
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        return false;

    QFile keyFile(keyPath);
    QFile certificateFile(certificatePath);
    if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly))
        return false;
    m_certificatePem = certificateFile.readAll();
    m_certificate = QSslCertificate(m_certificatePem, QSsl::Pem);
    // The algorithm must match the elliptic curve key requested above, or the key comes out null.
    m_key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
    if (m_certificate.isNull() || m_key.isNull())
        return false;

    m_tls = std::make_unique<detail::FakeEndpoint>(this, true);
    // The certificate and key go in before listening, so that no connection is accepted without
    // them.
    m_tls->sslSetup(m_certificate, m_key);
    m_tlsPort = m_tls->listen(QHostAddress::LocalHost, 0);
    return m_tlsPort != 0;
}

void FakeAuthority::route(const QString &method, const QString &pathPattern, Handler handler)
{
    // The newest route comes first and wins. The pattern must match the whole decoded path: /a
    // does not match /a/b.
    m_routes.prepend(Route{method.toUpper(), QRegularExpression(QRegularExpression::anchoredPattern(pathPattern)),
                           std::move(handler)});
}

void FakeAuthority::enqueue(const QString &method, const QString &path, FakeReply reply)
{
    // The key is a literal path such as "GET /a", not a pattern. Replies under one key are used
    // once each, in the order they were added.
    m_queued[method.toUpper() + u' ' + path].append(std::move(reply));
}

QList<RecordedRequest> FakeAuthority::requestsUnder(const QString &prefix) const
{
    QList<RecordedRequest> matching;
    for (const RecordedRequest &request : m_requests) {
        if (request.path.startsWith(prefix))
            matching.append(request);
    }
    return matching;
}

QList<RecordedRequest> FakeAuthority::requests(const QString &path) const
{
    QList<RecordedRequest> matching;
    for (const RecordedRequest &request : m_requests) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

void FakeAuthority::setClientCredentials(QString clientId, QString clientSecret)
{
    m_clientId = std::move(clientId);
    m_clientSecret = std::move(clientSecret);
}

FakeReply FakeAuthority::answer(const RecordedRequest &request)
{
    // Recorded before a reply is chosen, so a handler already sees its own request in the list,
    // and requests that end in 404 are kept too.
    m_requests.append(request);

    std::optional<FakeReply> reply;
    auto queued = m_queued.find(request.method + u' ' + request.path);
    if (queued != m_queued.end() && !queued->isEmpty())
        reply = queued->takeFirst();
    // Skipped when a queued reply was found, and left after the first route that matches.
    for (auto route = m_routes.cbegin(); !reply && route != m_routes.cend(); ++route) {
        if (route->method == request.method && route->path.match(request.path).hasMatch())
            reply = route->handler(request);
    }
    return reply.value_or(FakeReply::empty(404));
}

void FakeAuthority::handle(const RecordedRequest &request, QTcpSocket *socket)
{
    // The client may close the connection during the delay, so the socket is tracked and not
    // assumed to be there. The reply is chosen now, before the delay, and copied into the
    // callback.
    const QPointer<QTcpSocket> target(socket);
    const FakeReply answer = this->answer(request);
    const auto act = [target, answer] {
        if (!target)
            return;
        if (answer.dropConnection || answer.resetStream) {
            target->abort();
        } else if (answer.wire) {
            target->write(*answer.wire);
            // Unlike abort, this sends what is still buffered before it closes.
            target->disconnectFromHost();
        } else if (answer.bodyCutAfter) {
            const QByteArray whole = serialize(answer);
            // Whole size minus body size is the length of the head. With a head of 100 bytes, a
            // body of 50 and a cut at 10, 110 bytes go out while the header still promises 50 of
            // body.
            target->write(whole.left(whole.size() - answer.body.size() + *answer.bodyCutAfter));
            target->disconnectFromHost();
        } else {
            target->write(serialize(answer));
        }
    };
    // Never from inside the server's own read handler: an abort there would pull the socket away
    // under it.
    QTimer::singleShot(answer.delay, socket, act);
}

FakeReply FakeAuthority::tokenReply(const RecordedRequest &request)
{
    if (request.formValue(u"grant_type"_s) != u"client_credentials"_s)
        return FakeReply::json(400, nlohmann::ordered_json{{"error", "unsupported_grant_type"}});

    QString clientId;
    QString clientSecret;
    // A Basic header takes precedence over credentials in the form, which are then not read at
    // all.
    if (const auto authorization = request.header("Authorization"); authorization && authorization->startsWith("Basic ")) {
        const QByteArray pair = QByteArray::fromBase64(authorization->mid(6));
        // Split before decoding, so an encoded colon in the id does not end it, and a secret may
        // contain plain colons.
        const qsizetype colon = pair.indexOf(':');
        clientId = decodeFormComponent(pair.left(colon));
        clientSecret = colon < 0 ? QString() : decodeFormComponent(pair.mid(colon + 1));
    } else {
        clientId = request.formValue(u"client_id"_s).value_or(QString());
        clientSecret = request.formValue(u"client_secret"_s).value_or(QString());
    }
    if (clientId != m_clientId || clientSecret != m_clientSecret)
        return FakeReply::json(400, nlohmann::ordered_json{{"error", "invalid_client"}});

    ++m_tokensIssued;
    // The running number makes each token differ from the last, so a test can tell a renewed token
    // from a reused one.
    m_lastToken = QString::fromLatin1(secrets::accessTokenPrefix) + QString::number(m_tokensIssued);
    nlohmann::ordered_json body{{"access_token", m_lastToken.toStdString()}, {"token_type", "Bearer"}};
    // Without a set lifetime the field is left out, and the client gets a token with no stated
    // expiry.
    if (m_tokenLifetime)
        body["expires_in"] = *m_tokenLifetime;
    if (const auto scope = request.formValue(u"scope"_s))
        body["scope"] = scope->toStdString();
    return FakeReply::json(200, body);
}

namespace {

// Accepts connections into sockets that never read, so that the peer's writes back up.
class SilentTcpServer final : public QTcpServer
{
public:
    using QTcpServer::QTcpServer;
    // Must be set before the server listens, since it is called unchecked. It receives the bare
    // descriptor and has to take it over, as no socket is made here.
    std::function<void(qintptr)> onConnection;

protected:
    void incomingConnection(qintptr descriptor) override { onConnection(descriptor); }
};

} // namespace

SilentPeer::SilentPeer()
{
    auto *server = new SilentTcpServer(this);
    server->onConnection = [this](qintptr descriptor) {
        auto *socket = new QTcpSocket(this);
        // Together with the small system buffer below, this limits what is taken in unread, so the
        // peer's writes stall early. That option is set after the descriptor because it applies to
        // an open socket.
        socket->setReadBufferSize(1);
        socket->setSocketDescriptor(descriptor);
        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        m_sockets.append(socket);
        ++m_accepted;
    };
    if (!server->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the silent peer cannot listen on 127.0.0.1");
    m_port = server->serverPort();
}

QString SilentPeer::url() const
{
    return u"http://127.0.0.1:"_s + QString::number(m_port);
}

QString SilentPeer::tlsUrl() const
{
    // The same plain port as url(): nothing here speaks TLS, so a client's handshake is left
    // without an answer.
    return u"https://127.0.0.1:"_s + QString::number(m_port);
}

} // namespace ravlo::test
