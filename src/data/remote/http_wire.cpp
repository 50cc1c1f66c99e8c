#include "data/remote/http_wire.h"

#include <QSslError>
#include <QSslSocket>
#include <QTcpSocket>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

ExchangeWatch::ExchangeWatch(Timeouts timeouts, qint64 bodySize)
    : m_sendTimeout(timeouts.send), m_receiveTimeout(timeouts.receive), m_bodySize(bodySize)
{
    for (QTimer *timer : {&m_connectTimer, &m_sendTimer, &m_receiveTimer})
        timer->setSingleShot(true);
    m_connectTimer.callOnTimeout(this, [this] { expire(TransportErrorKind::connectionTimeout); });
    m_sendTimer.callOnTimeout(this, [this] { expire(TransportErrorKind::sendTimeout); });
    m_receiveTimer.callOnTimeout(this, [this] { expire(TransportErrorKind::receiveTimeout); });
    if (timeouts.connect)
        m_connectTimer.start(*timeouts.connect);
}

std::optional<std::chrono::milliseconds> ExchangeWatch::expiredAfter() const
{
    switch (m_expired.value_or(TransportErrorKind::unknown)) {
    case TransportErrorKind::connectionTimeout: return m_connectTimer.intervalAsDuration();
    case TransportErrorKind::sendTimeout: return m_sendTimer.intervalAsDuration();
    case TransportErrorKind::receiveTimeout: return m_receiveTimer.intervalAsDuration();
    default: return std::nullopt;
    }
}

void ExchangeWatch::cancel()
{
    if (m_cancelled || isDone())
        return;
    m_cancelled = true;
    QMetaObject::invokeMethod(this, [this] {
        if (!isDone())
            abortExchange();
    }, Qt::QueuedConnection);
}

void ExchangeWatch::connected()
{
    if (m_connected)
        return;
    m_connected = true;
    m_connectTimer.stop();
    if (m_bodySize > 0 && !m_written) {
        if (m_sendTimeout)
            m_sendTimer.start(*m_sendTimeout);
    } else {
        startReceiving();
    }
}

void ExchangeWatch::requestWritten()
{
    connected();
    if (m_written)
        return;
    m_written = true;
    m_sendTimer.stop();
    startReceiving();
}

void ExchangeWatch::answerProgress()
{
    connected();
    if (!m_written) {
        // An answer can start before the body is out (an early error status).
        m_written = true;
        m_sendTimer.stop();
    }
    startReceiving();
}

void ExchangeWatch::stopTimers()
{
    m_connectTimer.stop();
    m_sendTimer.stop();
    m_receiveTimer.stop();
}

void ExchangeWatch::startReceiving()
{
    if (m_receiveTimeout && !isDone())
        m_receiveTimer.start(*m_receiveTimeout);
}

void ExchangeWatch::expire(TransportErrorKind kind)
{
    if (m_expired || isDone())
        return;
    m_expired = kind;
    abortExchange();
}

namespace {

// Larger heads are not an answer this client expects.
constexpr qsizetype kMaxHeadSize = 256 * 1024;
constexpr qsizetype kMaxLineSize = 8 * 1024;

bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isHeaderName(QByteArrayView name)
{
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), isTokenChar);
}

// Framing is the wire's own business; a request naming these would contradict it.
bool isFramingHeader(const QString &name)
{
    return name.compare(u"Content-Length"_s, Qt::CaseInsensitive) == 0
        || name.compare(u"Transfer-Encoding"_s, Qt::CaseInsensitive) == 0
        || name.compare(u"Connection"_s, Qt::CaseInsensitive) == 0;
}

int defaultPort(const QString &scheme) { return scheme == u"https"_s ? 443 : 80; }

QByteArray hostHeader(const QUrl &url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1 && url.port() != defaultPort(url.scheme().toLower()))
        host += ':' + QByteArray::number(url.port());
    return host;
}

QByteArray requestTarget(const QUrl &url)
{
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    return target;
}

// The whole request, or the reason it cannot go out: a header that would split into lines on
// the wire is refused rather than sent.
std::pair<QByteArray, QByteArray> requestBytes(const HttpRequest &request)
{
    const QUrl url = request.url();
    QByteArray head = request.method() + ' ' + requestTarget(url) + " HTTP/1.1\r\n";
    if (!request.headers().contains(u"Host"_s))
        head += "Host: " + hostHeader(url) + "\r\n";
    for (const auto &[name, value] : request.headers().entries()) {
        if (isFramingHeader(name))
            continue;
        const QByteArray rawName = name.toLatin1();
        const QByteArray rawValue = value.toUtf8();
        if (!isHeaderName(rawName) || rawValue.contains('\r') || rawValue.contains('\n') || rawValue.contains('\0'))
            return {{}, "The request header \"" + name.toUtf8() + "\" cannot be sent"};
        head += rawName + ": " + rawValue + "\r\n";
    }
    const QByteArray &method = request.method();
    if (!request.body().isEmpty() || method == "POST" || method == "PUT" || method == "PATCH")
        head += "Content-Length: " + QByteArray::number(request.body().size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    return {head + request.body(), {}};
}

// The end of the head: just past the first empty line, or -1 while none has arrived.
qsizetype headEnd(const QByteArray &buffer)
{
    for (qsizetype i = buffer.indexOf('\n'); i >= 0; i = buffer.indexOf('\n', i + 1)) {
        if (buffer.sliced(i + 1).startsWith('\n'))
            return i + 2;
        if (buffer.sliced(i + 1).startsWith("\r\n"))
            return i + 3;
    }
    return -1;
}

QNetworkReply::NetworkError replyErrorOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError: return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError: return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError: return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError: return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError: return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyNotFoundError: return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyConnectionTimeoutError: return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyAuthenticationRequiredError: return QNetworkReply::ProxyAuthenticationRequiredError;
    case QAbstractSocket::ProxyProtocolError: return QNetworkReply::UnknownProxyError;
    default: return QNetworkReply::UnknownNetworkError;
    }
}

} // namespace

HttpWireExchange::HttpWireExchange(const HttpRequest &request, Timeouts timeouts)
    : ExchangeWatch(timeouts, request.body().size()), m_request(request)
{
    std::tie(m_outgoing, m_problem) = requestBytes(request);
    QMetaObject::invokeMethod(this, [this] { start(); }, Qt::QueuedConnection);
}

HttpWireExchange::~HttpWireExchange()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void HttpWireExchange::start()
{
    if (m_finished)
        return;
    if (!m_problem.isEmpty())
        return fail(QNetworkReply::ProtocolInvalidOperationError, QString::fromUtf8(m_problem));

    const QUrl url = m_request.url();
    const QString scheme = url.scheme().toLower();
    const auto port = quint16(url.port(defaultPort(scheme)));
    if (scheme == u"https"_s) {
        auto *socket = new QSslSocket(this);
        m_socket = socket;
        connect(socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
            for (const QSslError &error : errors)
                addTlsError(error.errorString());
        });
        connect(socket, &QSslSocket::encrypted, this, &HttpWireExchange::socketReady);
    } else if (scheme == u"http"_s) {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QAbstractSocket::connected, this, &HttpWireExchange::socketReady);
    } else {
        return fail(QNetworkReply::ProtocolUnknownError, u"Protocol \"%1\" is unknown"_s.arg(scheme));
    }

    connect(m_socket, &QAbstractSocket::bytesWritten, this, &HttpWireExchange::written);
    connect(m_socket, &QAbstractSocket::readyRead, this, &HttpWireExchange::received);
    connect(m_socket, &QAbstractSocket::disconnected, this, &HttpWireExchange::closedByPeer);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            closedByPeer();
        else
            fail(replyErrorOf(error), m_socket->errorString());
    });

    if (auto *ssl = qobject_cast<QSslSocket *>(m_socket.data()))
        ssl->connectToHostEncrypted(url.host(), port);
    else
        m_socket->connectToHost(url.host(), port);
}

void HttpWireExchange::socketReady()
{
    connected();
    m_socket->write(m_outgoing);
}

void HttpWireExchange::written()
{
    if (m_socket && m_socket->bytesToWrite() == 0)
        requestWritten();
}

void HttpWireExchange::received()
{
    if (m_finished)
        return;
    m_buffer += m_socket->readAll();
    answerProgress();
    if (!parse())
        fail(QNetworkReply::ProtocolFailure, u"The server's answer is not valid HTTP"_s);
    else if (m_stage == Stage::done)
        succeed();
}

void HttpWireExchange::closedByPeer()
{
    if (m_finished)
        return;
    const bool answerStarted = !m_buffer.isEmpty() || m_stage != Stage::head;
    m_buffer += m_socket->readAll();
    if (!parse())
        return fail(QNetworkReply::ProtocolFailure, u"The server's answer is not valid HTTP"_s);
    if (m_stage == Stage::done || (m_stage == Stage::body && m_framing == Framing::untilClose))
        return succeed();
    if (answerStarted || !m_buffer.isEmpty())
        return fail(QNetworkReply::RemoteHostClosedError, u"The server closed the connection before the whole answer arrived"_s);
    fail(QNetworkReply::RemoteHostClosedError, m_socket->errorString());
}

bool HttpWireExchange::parse()
{
    for (;;) {
        switch (m_stage) {
        case Stage::head: {
            const qsizetype end = headEnd(m_buffer);
            if (end < 0)
                return m_buffer.size() <= kMaxHeadSize;
            const QByteArray head = m_buffer.first(end);
            m_buffer.remove(0, end);
            if (!parseHead(head))
                return false;
            break;
        }
        case Stage::body:
            if (m_framing == Framing::untilClose) {
                m_partial.body += m_buffer;
                m_buffer.clear();
                return true;
            } else {
                const qsizetype count = std::min<qsizetype>(m_remaining, m_buffer.size());
                m_partial.body += m_buffer.first(count);
                m_buffer.remove(0, count);
                m_remaining -= count;
                if (m_remaining > 0)
                    return true;
                m_stage = Stage::done;
            }
            break;
        case Stage::chunkSize: {
            const std::optional<QByteArray> line = takeLine();
            if (!line)
                return m_buffer.size() <= kMaxLineSize;
            const QByteArray size = line->split(';').first().trimmed();
            bool ok = !size.isEmpty() && std::all_of(size.begin(), size.end(), [](char c) { return std::isxdigit(uchar(c)); });
            m_remaining = ok ? size.toLongLong(&ok, 16) : 0;
            if (!ok || m_remaining < 0)
                return false;
            m_stage = m_remaining == 0 ? Stage::trailers : Stage::chunkData;
            break;
        }
        case Stage::chunkData: {
            if (m_buffer.size() <= m_remaining)
                return true;
            qsizetype next = m_remaining;
            if (m_buffer.at(next) == '\r') {
                if (m_buffer.size() <= next + 1)
                    return true;
                ++next;
            }
            if (m_buffer.at(next) != '\n')
                return false;
            m_partial.body += m_buffer.first(m_remaining);
            m_buffer.remove(0, next + 1);
            m_stage = Stage::chunkSize;
            break;
        }
        case Stage::trailers: {
            const std::optional<QByteArray> line = takeLine();
            if (!line)
                return m_buffer.size() <= kMaxLineSize;
            if (line->isEmpty())
                m_stage = Stage::done;
            break;
        }
        case Stage::done:
            return true;
        }
    }
}

bool HttpWireExchange::parseHead(QByteArrayView head)
{
    QList<QByteArray> lines = head.toByteArray().split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return false;

    // "HTTP/1.x NNN reason"
    const QByteArray &status = lines.first();
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (status.size() < 12 || !status.startsWith("HTTP/1.") || !isDigit(status[7]) || status[8] != ' '
        || !std::all_of(status.begin() + 9, status.begin() + 12, isDigit) || (status.size() > 12 && status[12] != ' '))
        return false;
    Answer answer;
    answer.statusCode = status.mid(9, 3).toInt();
    answer.reasonPhrase = status.mid(13);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isHeaderName(QByteArrayView(line).first(colon)))
            return false;
        const QByteArray name = line.first(colon);
        const QByteArray value = line.sliced(colon + 1).trimmed();
        const auto same = std::find_if(answer.headers.begin(), answer.headers.end(),
                                       [&](const auto &header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
        if (same != answer.headers.end())
            same->second += ", " + value;
        else
            answer.headers.append({name, value});
    }

    if (answer.statusCode < 200) {
        // An interim answer; the real one follows. Switching protocols was never asked for.
        return answer.statusCode >= 100 && answer.statusCode != 101;
    }
    m_partial = std::move(answer);

    const auto header = [&](QByteArrayView name) -> std::optional<QByteArray> {
        for (const auto &[key, value] : std::as_const(m_partial.headers)) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return std::nullopt;
    };
    const int code = m_partial.statusCode;
    if (m_request.method() == "HEAD" || code == 204 || code == 304) {
        m_framing = Framing::none;
        m_stage = Stage::done;
    } else if (const auto coding = header("Transfer-Encoding")) {
        const QByteArray last = coding->split(',').last().trimmed().toLower();
        m_framing = last == "chunked" ? Framing::chunked : Framing::untilClose;
        m_stage = last == "chunked" ? Stage::chunkSize : Stage::body;
    } else if (const auto length = header("Content-Length")) {
        // Repeated lengths must agree.
        const QList<QByteArray> values = length->split(',');
        const QByteArray first = values.first().trimmed();
        if (first.isEmpty() || !std::all_of(first.begin(), first.end(), isDigit)
            || std::any_of(values.begin(), values.end(), [&](const QByteArray &v) { return v.trimmed() != first; }))
            return false;
        bool ok = false;
        m_remaining = first.toLongLong(&ok);
        if (!ok)
            return false;
        m_framing = Framing::length;
        m_stage = m_remaining == 0 ? Stage::done : Stage::body;
    } else {
        m_framing = Framing::untilClose;
        m_stage = Stage::body;
    }
    return true;
}

std::optional<QByteArray> HttpWireExchange::takeLine()
{
    const qsizetype end = m_buffer.indexOf('\n');
    if (end < 0)
        return std::nullopt;
    QByteArray line = m_buffer.first(end);
    m_buffer.remove(0, end + 1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

void HttpWireExchange::succeed()
{
    m_answer = std::move(m_partial);
    finish();
}

void HttpWireExchange::fail(QNetworkReply::NetworkError error, QString text)
{
    if (m_finished)
        return;
    m_error = error;
    m_errorString = std::move(text);
    finish();
}

void HttpWireExchange::abortExchange()
{
    fail(QNetworkReply::OperationCanceledError, u"Operation canceled"_s);
}

void HttpWireExchange::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    stopTimers();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    // Queued: the waiting request may destroy this exchange, and with it the socket whose signal
    // got here.
    QMetaObject::invokeMethod(this, [this] { Q_EMIT finished(); }, Qt::QueuedConnection);
}

} // namespace ravlo
