/*
 * Carries out one HTTP/1.1 request over its own TCP or TLS socket and parses the answer as it
 * arrives. ExchangeWatch runs the timers for connecting, sending, receiving and the whole
 * exchange, and ends it through abortExchange() on expiry or cancellation. HttpWireExchange builds
 * the request bytes up front, starts from the event loop, writes once the socket is ready, and
 * feeds what it reads to parse(), a state machine driven by m_stage. Every ending passes through
 * finish(), which stops the timers, drops the socket and queues the finished() signal, so the
 * first outcome stands.
 */
#include "data/remote/http_wire.h"

#include <QHash>
#include <QSslError>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

// The connect and total timers run from construction, before the socket exists; the send and
// receive timers wait for their phase. An unset timeout leaves its timer unstarted, which means no
// limit.
ExchangeWatch::ExchangeWatch(Timeouts timeouts, qint64 bodySize)
    : m_sendTimeout(timeouts.send), m_receiveTimeout(timeouts.receive), m_bodySize(bodySize)
{
    for (QTimer *timer : {&m_connectTimer, &m_sendTimer, &m_receiveTimer, &m_totalTimer})
        timer->setSingleShot(true);
    m_connectTimer.callOnTimeout(this, [this] { expire(TransportErrorKind::connectionTimeout); });
    m_sendTimer.callOnTimeout(this, [this] { expire(TransportErrorKind::sendTimeout); });
    m_receiveTimer.callOnTimeout(this, [this] { expire(TransportErrorKind::receiveTimeout); });
    m_totalTimer.callOnTimeout(this, [this] { expireInTotal(); });
    if (timeouts.connect)
        m_connectTimer.start(*timeouts.connect);
    if (timeouts.total)
        m_totalTimer.start(*timeouts.total);
}

std::optional<std::chrono::milliseconds> ExchangeWatch::expiredAfter() const
{
    // An expiry in total also sets m_expired, so it has to be looked at first. With 10 s to
    // receive and 30 s in total, a slow but steady answer cut off at 30 s has the kind
    // receiveTimeout, yet reports 30 s here.
    if (m_expiredInTotal)
        return m_totalTimer.intervalAsDuration();
    // Without an expiry the fallback value reaches the default branch and gives nullopt.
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
    // The flag is set at once while the abort waits for the event loop. The exchange can end in
    // between, hence the second isDone() check.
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
    // Only a request with a body gets a send phase. Without one, the wait for the answer is timed
    // from the connection on.
    if (m_bodySize > 0 && !m_written) {
        if (m_sendTimeout)
            m_sendTimer.start(*m_sendTimeout);
    } else {
        startReceiving();
    }
}

void ExchangeWatch::requestWritten()
{
    // Bytes written imply a connection. If this call is the first to report it, connected() may
    // start the send timer, which is stopped again below.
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
    // Each arrival restarts the timer, so the receive timeout limits the silence between two
    // pieces of the answer and not its whole duration; that is left to the total timer.
    startReceiving();
}

void ExchangeWatch::stopTimers()
{
    m_connectTimer.stop();
    m_sendTimer.stop();
    m_receiveTimer.stop();
    m_totalTimer.stop();
}

void ExchangeWatch::startReceiving()
{
    // The isDone() check keeps a late signal from rearming a timer after stopTimers() has run.
    if (m_receiveTimeout && !isDone())
        m_receiveTimer.start(*m_receiveTimeout);
}

void ExchangeWatch::expire(TransportErrorKind kind)
{
    if (m_expired || isDone())
        return;
    // Recorded before the abort, so that the reason is already in place when the exchange ends.
    // The abort itself reports the same error as a cancellation.
    m_expired = kind;
    abortExchange();
}

void ExchangeWatch::expireInTotal()
{
    if (m_expired || isDone())
        return;
    // Must precede expire(), which ends the exchange. The kind passed on is that of the phase the
    // exchange had reached, so callers see one of the three ordinary timeouts.
    m_expiredInTotal = true;
    expire(!m_connected ? TransportErrorKind::connectionTimeout
           : !m_written ? TransportErrorKind::sendTimeout
                        : TransportErrorKind::receiveTimeout);
}

namespace {

// A chunk's size line; its extensions are skipped.
constexpr qsizetype kMaxLineSize = 8 * 1024;

// Spelled out in ASCII ranges because the standard character functions depend on the locale.
bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isHeaderName(QByteArrayView name)
{
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), isTokenChar);
}

// Other control characters than the tab have no place in a header value: some servers and proxies
// end a line on them, or take them apart otherwise than the next hop.
bool isHeaderValue(QByteArrayView value)
{
    // The cast to uchar matters: where char is signed, the bytes of non-ASCII UTF-8 text are
    // negative and would count as control characters.
    return std::none_of(value.begin(), value.end(), [](char c) { return (uchar(c) < 0x20 && c != '\t') || c == 0x7f; });
}

// A name for an error text: control characters and quotes escaped, so that the text stays one line.
QString quoted(const QString &name)
{
    // A name holding a line feed shows as \x0a, and a quote inside it gets a backslash, so the
    // closing quote remains recognisable.
    QString text = u"\""_s;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u < 0xa0))
            text += u"\\x"_s + QString::number(u, 16).rightJustified(2, u'0');
        else if (u == u'"' || u == u'\\')
            text += QString(u'\\') + c;
        else
            text += c;
    }
    return text + u'"';
}

// Framing is the wire's own business; a request naming these would contradict it.
bool isFramingHeader(const QString &name)
{
    return name.compare(u"Content-Length"_s, Qt::CaseInsensitive) == 0
        || name.compare(u"Transfer-Encoding"_s, Qt::CaseInsensitive) == 0
        || name.compare(u"Connection"_s, Qt::CaseInsensitive) == 0;
}

// Everything but the exact text "https" gets 80, so callers lower the scheme first.
int defaultPort(const QString &scheme) { return scheme == u"https"_s ? 443 : 80; }

QByteArray hostHeader(const QUrl &url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // A colon in the host can only come from an IPv6 address, which QUrl::host() returns without
    // brackets. They are needed to keep the address apart from the port: "[::1]:8080".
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
// the wire, or carries other control characters, is refused rather than sent.
std::pair<QByteArray, QString> requestBytes(const HttpRequest &request)
{
    const QUrl url = request.url();
    QByteArray head = request.method() + ' ' + requestTarget(url) + " HTTP/1.1\r\n";
    // A Host header set by the caller takes precedence and goes out with the others in the loop
    // below.
    if (!request.headers().contains(u"Host"_s))
        head += "Host: " + hostHeader(url) + "\r\n";
    for (const auto &[name, value] : request.headers().entries()) {
        if (isFramingHeader(name))
            continue;
        // Characters outside Latin-1 turn into "?", which is no token character, so such a name is
        // refused below and not sent altered.
        const QByteArray rawName = name.toLatin1();
        const QByteArray rawValue = value.toUtf8();
        if (!isHeaderName(rawName) || !isHeaderValue(rawValue))
            return {{}, u"The request header "_s + quoted(name) + u" cannot be sent"_s};
        head += rawName + ": " + rawValue + "\r\n";
    }
    const QByteArray &method = request.method();
    // These methods announce a length even for an empty body, as "Content-Length: 0"; a GET
    // without a body sends no such line.
    if (!request.body().isEmpty() || method == "POST" || method == "PUT" || method == "PATCH")
        head += "Content-Length: " + QByteArray::number(request.body().size()) + "\r\n";
    // One connection carries one exchange. The server is asked to close afterwards, and an answer
    // with neither length nor chunks is ended by that close.
    head += "Connection: close\r\n\r\n";
    return {head + request.body(), {}};
}

QString bytesText(qint64 count)
{
    return QString::number(count) + u" bytes"_s;
}

// How Qt's TLS backend reports the server's close_notify, the end of the session; a plain TCP
// close is reported as on any socket. Should the text ever differ, an answer read until the close
// is refused over TLS, never taken whole by mistake.
bool isCloseNotify(const QAbstractSocket &socket)
{
    return socket.errorString() == QSslSocket::tr("The TLS/SSL connection has been closed");
}

QNetworkReply::NetworkError replyErrorOf(QAbstractSocket::SocketError error)
{
    // Translates socket errors into the reply errors QNetworkAccessManager users know. The three
    // TLS errors merge into one, and anything unlisted becomes UnknownNetworkError.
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

HttpWireExchange::HttpWireExchange(const HttpRequest &request, Timeouts timeouts, HttpWireLimits limits)
    : ExchangeWatch({timeouts.connect, timeouts.send, timeouts.receive, limits.deadline}, request.body().size()),
      m_request(request), m_limits(limits)
{
    // Either the bytes or the problem is filled in, never both; start() reports the problem, so
    // even this failure arrives through finished().
    std::tie(m_outgoing, m_problem) = requestBytes(request);
    // Queued, so that the creator can connect to finished() before anything happens.
    QMetaObject::invokeMethod(this, [this] { start(); }, Qt::QueuedConnection);
}

HttpWireExchange::~HttpWireExchange()
{
    // Disconnected first, because abort() emits signals that would otherwise call into an object
    // being destroyed.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void HttpWireExchange::start()
{
    // A timer may have ended the exchange before this queued call ran.
    if (m_finished)
        return;
    if (!m_problem.isEmpty())
        return fail(QNetworkReply::ProtocolInvalidOperationError, m_problem);

    const QUrl url = m_request.url();
    const QString scheme = url.scheme().toLower();
    const auto port = quint16(url.port(defaultPort(scheme)));
    if (scheme == u"https"_s) {
        auto *socket = new QSslSocket(this);
        m_socket = socket;
        // The errors are only collected for the report. As nothing tells the socket to ignore
        // them, Qt lets the handshake fail.
        connect(socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
            for (const QSslError &error : errors)
                addTlsError(error.errorString());
        });
        // Waiting for encrypted, not connected, keeps the request back until the handshake is over
        // and makes the connect timeout cover the handshake as well.
        connect(socket, &QSslSocket::encrypted, this, &HttpWireExchange::socketReady);
    } else if (scheme == u"http"_s) {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QAbstractSocket::connected, this, &HttpWireExchange::socketReady);
    } else {
        return fail(QNetworkReply::ProtocolUnknownError, u"Protocol \"%1\" is unknown"_s.arg(scheme));
    }

    // What the socket reads ahead of the parser stays small whatever the server sends.
    m_socket->setReadBufferSize(kReadSize);
    connect(m_socket, &QAbstractSocket::bytesWritten, this, &HttpWireExchange::written);
    connect(m_socket, &QAbstractSocket::readyRead, this, &HttpWireExchange::received);
    connect(m_socket, &QAbstractSocket::disconnected, this, &HttpWireExchange::closedByPeer);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError)
            return fail(replyErrorOf(error), m_socket->errorString());
        if (!qobject_cast<QSslSocket *>(m_socket.data()))
            return closedByPeer();
        // Over TLS the last bytes before a bare TCP close may still wait to be decrypted; the
        // disconnection follows them.
        if (isCloseNotify(*m_socket)) {
            // Set before the call, since closedByPeer() uses it to decide whether an answer read
            // until the close is whole.
            m_closeNotified = true;
            closedByPeer();
        }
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
    // bytesWritten also reports partial progress; the send phase ends only once nothing is left to
    // write.
    if (m_socket && m_socket->bytesToWrite() == 0)
        requestWritten();
}

void HttpWireExchange::received()
{
    if (m_finished)
        return;
    answerProgress();
    if (readAvailable() && m_stage == Stage::done)
        succeed();
}

bool HttpWireExchange::readAvailable()
{
    // Reading and parsing alternate, so m_buffer gains at most kReadSize before parse() has moved
    // what it can into the body.
    while (!m_finished && m_stage != Stage::done && m_socket && m_socket->bytesAvailable() > 0) {
        m_buffer += m_socket->read(kReadSize);
        // Counts unparsed bytes, head and body together. Any value above zero also tells
        // closedByPeer() that some answer had arrived.
        m_peakBuffered = std::max(m_peakBuffered, m_buffer.size() + m_headSize + m_partial.body.size());
        if (!parse()) {
            fail(QNetworkReply::ProtocolFailure, m_refusal.isEmpty() ? u"The server's answer is not valid HTTP"_s : m_refusal);
            return false;
        }
    }
    return !m_finished;
}

void HttpWireExchange::closedByPeer()
{
    if (m_finished)
        return;
    // The last bytes may still sit in the socket and can complete the answer, so they are parsed
    // before the close is judged. A refusal there has already ended the exchange.
    if (!readAvailable())
        return;
    if (m_stage == Stage::done)
        return succeed();
    if (m_stage == Stage::body && m_framing == Framing::untilClose) {
        // Over TLS only the end of the session tells the whole answer from one cut off by an
        // attacker's forged close.
        if (!qobject_cast<QSslSocket *>(m_socket.data()) || m_closeNotified)
            return succeed();
        return fail(QNetworkReply::RemoteHostClosedError,
                    u"The server closed the connection without ending the secure session, so the answer may be cut short"_s);
    }
    if (m_peakBuffered > 0) // some of the answer arrived
        return fail(QNetworkReply::RemoteHostClosedError, u"The server closed the connection before the whole answer arrived"_s);
    // Nothing of an answer was received, so the socket's own error text describes the failure.
    fail(QNetworkReply::RemoteHostClosedError, m_socket->errorString());
}

// Returns false so that parse() can refuse and leave in one statement. A bare false from parse()
// leaves m_refusal empty and yields the general text in readAvailable().
bool HttpWireExchange::refuse(QString reason)
{
    m_refusal = std::move(reason);
    return false;
}

// Returns true when the answer is complete or more bytes are needed, and false when it is refused.
// A break leaves only the switch: the loop then goes on with the next stage on the bytes already
// buffered.
bool HttpWireExchange::parse()
{
    const auto bodyTooLarge = [this] {
        return refuse(u"The server's answer is larger than "_s + bytesText(m_limits.maxBodySize));
    };
    for (;;) {
        switch (m_stage) {
        case Stage::head: {
            const std::optional<QByteArray> line = takeHeadLine();
            // Without a complete line the whole buffer is unfinished head and counts too; after
            // one, the rest may already be body and does not. With a limit of 100, 60 bytes taken
            // and an unfinished line of 50 make 110 and are refused.
            if (m_headSize + (line ? 0 : m_buffer.size()) > m_limits.maxHeadSize)
                return refuse(u"The head of the server's answer is larger than "_s + bytesText(m_limits.maxHeadSize));
            if (!line)
                return true;
            // The blank line ends the head. parseHead() picks the next stage, or leaves it at head
            // after an interim answer.
            if (line->isEmpty()) {
                if (!parseHead())
                    return false;
            } else if (m_headLines.size() > m_limits.maxHeaderLines) {
                return refuse(u"The server's answer has more than "_s + QString::number(m_limits.maxHeaderLines)
                              + u" header lines"_s);
            } else {
                m_headLines.append(*line);
            }
            break;
        }
        case Stage::body:
            if (m_framing == Framing::untilClose) {
                // Subtracting from the limit avoids a sum that could overflow. The body never
                // exceeds maxBodySize, so the difference is not negative.
                if (m_buffer.size() > m_limits.maxBodySize - m_partial.body.size())
                    return bodyTooLarge();
                m_partial.body += m_buffer;
                m_buffer.clear();
                return true;
            } else {
                // With 100 bytes outstanding and 30 buffered, 30 are moved and the next call wants
                // 70. Bytes beyond the announced length are left in the buffer.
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
            // Digits are checked by hand because toLongLong() would also accept a sign. "1a;x=1"
            // is cut to "1a" and gives 26; a value too large for 64 bits clears ok.
            bool ok = !size.isEmpty() && std::all_of(size.begin(), size.end(), [](char c) { return std::isxdigit(uchar(c)); });
            m_remaining = ok ? size.toLongLong(&ok, 16) : 0;
            if (!ok || m_remaining < 0)
                return false;
            if (m_remaining > m_limits.maxBodySize - m_partial.body.size())
                return bodyTooLarge();
            // A chunk of size zero is the last one and has no data; only trailers follow.
            m_stage = m_remaining == 0 ? Stage::trailers : Stage::chunkData;
            break;
        }
        case Stage::chunkData: {
            // Taken as it arrives: a large chunk is never held twice.
            const qsizetype count = std::min<qsizetype>(m_remaining, m_buffer.size());
            m_partial.body += m_buffer.first(count);
            m_buffer.remove(0, count);
            m_remaining -= count;
            if (m_remaining > 0)
                return true;
            m_stage = Stage::chunkEnd;
            break;
        }
        case Stage::chunkEnd: {
            // A bare line feed is accepted as well as CR LF. If only the CR is here yet, the stage
            // waits for the next byte.
            const qsizetype end = m_buffer.startsWith('\r') ? 1 : 0;
            if (m_buffer.size() <= end)
                return true;
            if (m_buffer.at(end) != '\n')
                return false;
            m_buffer.remove(0, end + 1);
            m_stage = Stage::chunkSize;
            break;
        }
        case Stage::trailers: {
            // Trailers are counted against the limits and then dropped. They have the full head
            // size to themselves, as parseHead() reset m_headSize and size lines are taken with
            // takeLine(), which does not count.
            const std::optional<QByteArray> line = takeHeadLine();
            if (m_headSize + (line ? 0 : m_buffer.size()) > m_limits.maxHeadSize)
                return refuse(u"The trailers of the server's answer are larger than "_s + bytesText(m_limits.maxHeadSize));
            if (!line)
                return true;
            if (line->isEmpty())
                m_stage = Stage::done;
            else if (++m_trailerLines > m_limits.maxHeaderLines)
                return refuse(u"The server's answer has more than "_s + QString::number(m_limits.maxHeaderLines)
                              + u" trailer lines"_s);
            break;
        }
        case Stage::done:
            return true;
        }
    }
}

bool HttpWireExchange::parseHead()
{
    // Emptied and reset for the next head, which follows at once after an interim answer.
    const QList<QByteArray> lines = std::exchange(m_headLines, {});
    m_headSize = 0;
    if (lines.isEmpty())
        return false;

    // "HTTP/1.x NNN reason"
    const QByteArray &status = lines.first();
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // In "HTTP/1.1 200 OK" the minor version is at index 7, the code at 9 to 11 and the reason
    // from 13. "HTTP/1.1 200" with no reason is accepted too.
    if (status.size() < 12 || !status.startsWith("HTTP/1.") || !isDigit(status[7]) || status[8] != ' '
        || !std::all_of(status.begin() + 9, status.begin() + 12, isDigit) || (status.size() > 12 && status[12] != ' '))
        return false;
    Answer answer;
    answer.statusCode = status.mid(9, 3).toInt();
    answer.reasonPhrase = status.mid(13);
    // Repeated names are joined into the first one's place, found by its name in any case.
    QHash<QByteArray, qsizetype> places;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        // Blanks are no token characters, so this also refuses a space before the colon and a
        // continuation line that starts with one.
        if (colon <= 0 || !isHeaderName(QByteArrayView(line).first(colon)))
            return false;
        const QByteArray name = line.first(colon);
        const QByteArray value = line.sliced(colon + 1).trimmed();
        const QByteArray key = name.toLower();
        if (const auto place = places.constFind(key); place != places.cend()) {
            // "Accept: a" followed by "accept: b" becomes one header "Accept" with the value "a,
            // b".
            answer.headers[*place].second += ", " + value;
        } else {
            places.insert(key, answer.headers.size());
            answer.headers.append({name, value});
        }
    }

    if (answer.statusCode < 200) {
        // An interim answer; the real one follows. Switching protocols was never asked for.
        if (answer.statusCode < 100 || answer.statusCode == 101)
            return false;
        if (++m_interimAnswers > m_limits.maxInterimAnswers)
            return refuse(u"The server sent more than "_s + QString::number(m_limits.maxInterimAnswers)
                          + u" interim answers"_s);
        // m_stage is still head, so the next line begins a new head; the interim headers are
        // discarded.
        return true;
    }
    m_partial = std::move(answer);

    const auto header = [&](QByteArrayView name) -> std::optional<QByteArray> {
        const auto place = places.constFind(name.toByteArray().toLower());
        if (place == places.cend())
            return std::nullopt;
        return m_partial.headers.at(*place).second;
    };
    const int code = m_partial.statusCode;
    // These answers have no body even when their headers announce a length, so waiting for one
    // would only run into a timeout.
    if (m_request.method() == "HEAD" || code == 204 || code == 304) {
        m_framing = Framing::none;
        m_stage = Stage::done;
    } else if (const auto coding = header("Transfer-Encoding")) {
        // Transfer-Encoding is tested before Content-Length and overrides it. Only the last coding
        // frames the body: "gzip, chunked" is read as chunks, still compressed, while anything
        // else runs until the close.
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
        // Refused on the announcement alone, before any of the body is collected.
        if (m_remaining > m_limits.maxBodySize)
            return refuse(u"The server's answer is larger than "_s + bytesText(m_limits.maxBodySize) + u" ("_s
                          + QString::fromLatin1(first) + u" announced)"_s);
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
    // Only what arrived since the last look is searched: a head that comes a byte at a time is
    // still read in linear time.
    const qsizetype end = m_buffer.indexOf('\n', m_scanned);
    if (end < 0) {
        m_scanned = m_buffer.size();
        return std::nullopt;
    }
    // The search position belongs to the old buffer and must restart with the shortened one. Body
    // bytes are cut off only after a line was taken, when it is already 0.
    m_scanned = 0;
    QByteArray line = m_buffer.first(end);
    m_buffer.remove(0, end + 1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

std::optional<QByteArray> HttpWireExchange::takeHeadLine()
{
    const qsizetype before = m_buffer.size();
    std::optional<QByteArray> line = takeLine();
    // The difference includes the line ending: "a: b" with CR LF adds 6. It is zero when no line
    // was complete.
    m_headSize += before - m_buffer.size();
    return line;
}

void HttpWireExchange::succeed()
{
    m_answer = std::move(m_partial);
    finish();
}

void HttpWireExchange::fail(QNetworkReply::NetworkError error, QString text)
{
    // An earlier outcome must not be overwritten by a later error.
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
    // Set first, so that anything called from here on sees the exchange as over; the socket is
    // then disconnected before the abort to keep its closing from being handled as an event.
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
