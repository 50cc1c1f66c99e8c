#include "data/remote/http_client.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QSslError>
#include <QTimer>

#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// Follows one attempt on the wire and cuts it off when one of its time-outs runs out.
class ReplyWatch final : public QObject
{
public:
    ReplyWatch(QNetworkReply *reply, const HttpClient::Options &options, qint64 bodySize)
        : m_reply(reply), m_sendTimeout(options.sendTimeout), m_receiveTimeout(options.receiveTimeout),
          m_bodySize(bodySize)
    {
        for (QTimer *timer : {&m_connectTimer, &m_sendTimer, &m_receiveTimer})
            timer->setSingleShot(true);
        m_connectTimer.callOnTimeout(this, [this] { expire(TransportErrorKind::connectionTimeout); });
        m_sendTimer.callOnTimeout(this, [this] { expire(TransportErrorKind::sendTimeout); });
        m_receiveTimer.callOnTimeout(this, [this] { expire(TransportErrorKind::receiveTimeout); });

        connect(reply, &QNetworkReply::encrypted, this, [this] { connected(); });
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
            if (sent > 0)
                connected();
            if (sent >= m_bodySize)
                requestWritten();
        });
        connect(reply, &QNetworkReply::requestSent, this, [this] {
            // Emitted once the head is out; with a body only the progress below says when it is all out.
            connected();
            if (m_bodySize == 0)
                requestWritten();
        });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] { answerProgress(); });
        connect(reply, &QNetworkReply::readyRead, this, [this] { answerProgress(); });
        connect(reply, &QNetworkReply::downloadProgress, this, [this] { answerProgress(); });
        connect(reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError> &errors) {
            for (const QSslError &error : errors)
                m_tlsErrors.append(error.errorString());
        });
        connect(reply, &QNetworkReply::finished, this, [this] {
            m_connectTimer.stop();
            m_sendTimer.stop();
            m_receiveTimer.stop();
        });

        if (options.connectTimeout)
            m_connectTimer.start(*options.connectTimeout);
    }

    std::optional<TransportErrorKind> expired() const { return m_expired; }
    std::optional<std::chrono::milliseconds> expiredAfter() const
    {
        switch (m_expired.value_or(TransportErrorKind::unknown)) {
        case TransportErrorKind::connectionTimeout: return m_connectTimer.intervalAsDuration();
        case TransportErrorKind::sendTimeout: return m_sendTimer.intervalAsDuration();
        case TransportErrorKind::receiveTimeout: return m_receiveTimer.intervalAsDuration();
        default: return std::nullopt;
        }
    }
    bool isCancelled() const { return m_cancelled; }
    bool isConnected() const { return m_connected; }
    bool isRequestWritten() const { return m_written; }
    const QStringList &tlsErrors() const { return m_tlsErrors; }

    // Queued, so that the caller (a destructor, say) is not re-entered by the resumed request.
    void cancel()
    {
        if (m_cancelled || m_reply->isFinished())
            return;
        m_cancelled = true;
        QMetaObject::invokeMethod(this, [this] {
            if (!m_reply->isFinished())
                m_reply->abort();
        }, Qt::QueuedConnection);
    }

private:
    void connected()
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

    void requestWritten()
    {
        connected();
        if (m_written)
            return;
        m_written = true;
        m_sendTimer.stop();
        startReceiving();
    }

    void answerProgress()
    {
        connected();
        if (!m_written) {
            // An answer can start before the body is out (an early error status).
            m_written = true;
            m_sendTimer.stop();
        }
        startReceiving();
    }

    void startReceiving()
    {
        if (m_receiveTimeout && !m_reply->isFinished())
            m_receiveTimer.start(*m_receiveTimeout);
    }

    void expire(TransportErrorKind kind)
    {
        if (m_expired || m_reply->isFinished())
            return;
        m_expired = kind;
        m_reply->abort();
    }

    QNetworkReply *m_reply;
    std::optional<std::chrono::milliseconds> m_sendTimeout;
    std::optional<std::chrono::milliseconds> m_receiveTimeout;
    qint64 m_bodySize;
    bool m_connected = false;
    bool m_written = false;
    bool m_cancelled = false;
    std::optional<TransportErrorKind> m_expired;
    QStringList m_tlsErrors;
    QTimer m_connectTimer;
    QTimer m_sendTimer;
    QTimer m_receiveTimer;
};

// The body of a request that must not be sent twice. QNetworkAccessManager quietly sends a request
// again when the connection closes before an answer (also a PUT, and also one without a body); a
// state change or submission that may already have been acted upon would be acted upon twice.
// This device never rewinds, so such a resend fails (ContentReSendError) instead.
class OneShotBody final : public QIODevice
{
public:
    explicit OneShotBody(QByteArray data, QObject *parent) : QIODevice(parent), m_data(std::move(data))
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_data.size() - m_position + QIODevice::bytesAvailable(); }
    qint64 size() const override { return m_data.size(); }
    bool atEnd() const override { return m_position >= m_data.size() && QIODevice::bytesAvailable() == 0; }
    bool reset() override { return false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min<qint64>(maxSize, m_data.size() - m_position);
        std::memcpy(data, m_data.constData() + m_position, size_t(count));
        m_position += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_position = 0;
};

struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

// Errors of the transport itself, as opposed to HTTP status codes that QNetworkAccessManager
// also reports as errors.
bool isTransportLevel(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return (code >= 1 && code <= 199) || error == QNetworkReply::ProtocolUnknownError
        || error == QNetworkReply::ProtocolFailure || error == QNetworkReply::ContentReSendError;
}

PlatformNetworkError::Category categoryOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return PlatformNetworkError::Category::socket;
    case QNetworkReply::SslHandshakeFailedError:
        return PlatformNetworkError::Category::tls;
    case QNetworkReply::ContentReSendError: // the connection closed and the body may not go twice
        return PlatformNetworkError::Category::socket;
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return PlatformNetworkError::Category::protocol;
    default:
        return PlatformNetworkError::Category::other;
    }
}

// A connection that never came up; everything else that breaks off without an answer is an
// unknown error with the platform's reason inside.
bool isConnectFailure(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return true;
    default:
        return false;
    }
}

QString millisecondsText(std::chrono::milliseconds duration)
{
    return QString::number(duration.count()) + u" ms"_s;
}

} // namespace

struct HttpClient::State
{
    Options options;
    QList<std::shared_ptr<HttpInterceptor>> interceptors;
    std::unique_ptr<QNetworkAccessManager> manager = std::make_unique<QNetworkAccessManager>();
    QSet<ReplyWatch *> active;
    std::shared_ptr<WaitCancellation> cancellation = std::make_shared<WaitCancellation>();
    bool closed = false;
    bool destroyed = false;
};

namespace {

void throwIfGone(const HttpClient::State &, const HttpRequest &);

QCoro::Task<HttpResponse> sendOnce(std::shared_ptr<HttpClient::State> state, HttpRequest request)
{
    QNetworkRequest wire(request.url());
    wire.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    wire.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    wire.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    wire.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    wire.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    wire.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    for (const auto &[name, value] : request.headers().entries())
        wire.setRawHeader(name.toUtf8(), value.toUtf8());

    QNetworkAccessManager &manager = *state->manager;
    const QByteArray &method = request.method();
    QNetworkReply *rawReply = nullptr;
    if (!request.mayBeResent()) {
        // A custom verb also keeps the platform from taking a PUT or DELETE as safe to repeat.
        wire.setHeader(QNetworkRequest::ContentLengthHeader, request.body().size());
        wire.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto *body = new OneShotBody(request.body(), nullptr);
        rawReply = manager.sendCustomRequest(wire, method, body);
        body->setParent(rawReply);
    } else if (method == "GET" && request.body().isEmpty())
        rawReply = manager.get(wire);
    else if (method == "HEAD")
        rawReply = manager.head(wire);
    else if (method == "POST")
        rawReply = manager.post(wire, request.body());
    else if (method == "PUT")
        rawReply = manager.put(wire, request.body());
    else if (method == "DELETE" && request.body().isEmpty())
        rawReply = manager.deleteResource(wire);
    else
        rawReply = manager.sendCustomRequest(wire, method, request.body());
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(rawReply);

    ReplyWatch watch(rawReply, state->options, request.body().size());
    state->active.insert(&watch);
    co_await rawReply;
    state->active.remove(&watch);

    const QNetworkReply::NetworkError error = reply->error();
    const auto platformError = [&] {
        // Only a failed exchange gets here, so an error that otherwise stands for an answer's
        // status is an HTTP/2 stream reset mapped by its code (INTERNAL_ERROR as "internal server
        // error"): a loss of the exchange like a dropped connection.
        PlatformNetworkError::Category category = categoryOf(error);
        if (category == PlatformNetworkError::Category::other && int(error) >= 201 && int(error) <= 499)
            category = PlatformNetworkError::Category::socket;
        return std::make_exception_ptr(
            PlatformNetworkError(category, int(error), reply->errorString(), watch.tlsErrors()));
    };

    if (const auto kind = watch.expired()) {
        const QString what = *kind == TransportErrorKind::connectionTimeout ? u"Connecting"_s
            : *kind == TransportErrorKind::sendTimeout                       ? u"Sending the request"_s
                                                                             : u"Receiving the answer"_s;
        throw TransportError(*kind, request, std::nullopt, nullptr,
                             what + u" took longer than "_s + millisecondsText(watch.expiredAfter().value_or(std::chrono::milliseconds{0})));
    }
    if (watch.isCancelled() || error == QNetworkReply::OperationCanceledError)
        throw TransportError(TransportErrorKind::cancel, request, std::nullopt, nullptr, u"The request was cancelled"_s);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int statusCode = status.toInt();
    // An error status comes as an error too; an error beside a success status means the answer
    // broke off after its head (an HTTP/2 stream reset mid-body), so it is no answer.
    const bool brokenOff = error != QNetworkReply::NoError
        && (isTransportLevel(error) || (statusCode >= 200 && statusCode <= 299));
    if (status.isValid() && !brokenOff) {
        HttpResponse response{request, status.toInt(), reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(), {}, reply->readAll(), {}};
        for (const auto &[name, value] : reply->rawHeaderPairs())
            response.headers.set(QString::fromLatin1(name), QString::fromUtf8(value));
        response.body = HttpResponse::decodeBody(response.rawBody, response.headers.value(u"Content-Type"_s).value_or(QString()),
                                                 request.responseType());
        co_return response;
    }

    if (!watch.tlsErrors().isEmpty())
        throw TransportError(TransportErrorKind::badCertificate, request, std::nullopt, platformError(),
                             u"The server's certificate was rejected: "_s + watch.tlsErrors().join(u"; "_s));
    if (isConnectFailure(error))
        throw TransportError(TransportErrorKind::connectionError, request, std::nullopt, platformError(), reply->errorString());
    throw TransportError(TransportErrorKind::unknown, request, std::nullopt, platformError(), reply->errorString(),
                         watch.isRequestWritten());
}

void throwIfGone(const HttpClient::State &state, const HttpRequest &request)
{
    if (state.destroyed)
        throw TransportError(TransportErrorKind::cancel, request, std::nullopt, nullptr, u"The HTTP client was destroyed"_s);
}

QCoro::Task<HttpResponse> runChain(std::shared_ptr<HttpClient::State> state, HttpRequest request)
{
    const auto interceptors = state->interceptors;
    if (request.baseUrl().isEmpty())
        request.setBaseUrl(state->options.baseUrl);
    for (const auto &[name, value] : state->options.defaultHeaders.entries()) {
        if (!request.headers().contains(name))
            request.setHeader(name, value);
    }

    std::optional<TransportError> error;
    for (const auto &interceptor : interceptors) {
        RequestHookResult result = co_await interceptor->onRequest(request);
        throwIfGone(*state, request);
        if (result.action == HookAction::resolve)
            co_return std::move(*result.response);
        if (result.action == HookAction::reject) {
            error = std::move(*result.error);
            break;
        }
        request = std::move(*result.request);
    }

    std::optional<HttpResponse> response;
    if (!error) {
        try {
            response = co_await sendOnce(state, request);
        } catch (const TransportError &sendError) {
            error = sendError;
        }
        throwIfGone(*state, request);
        if (response && !response->isSuccess()) {
            error = TransportError(TransportErrorKind::badResponse, request, response, nullptr,
                                   u"The server answered with status "_s + QString::number(response->statusCode));
            response.reset();
        }
    }

    if (response) {
        for (const auto &interceptor : interceptors) {
            ResponseHookResult result = co_await interceptor->onResponse(std::move(*response));
            throwIfGone(*state, request);
            response = std::move(result.response);
            if (result.action == HookAction::resolve)
                break;
        }
        co_return std::move(*response);
    }

    for (const auto &interceptor : interceptors) {
        ErrorHookResult result = co_await interceptor->onError(std::move(*error));
        throwIfGone(*state, request);
        if (result.action == HookAction::resolve)
            co_return std::move(*result.response);
        error = std::move(*result.error);
    }
    throw *error;
}

} // namespace

HttpClient::HttpClient(Options options) : d(std::make_shared<State>())
{
    d->options = std::move(options);
    d->manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    d->manager->setAutoDeleteReplies(false);
}

HttpClient::~HttpClient()
{
    d->destroyed = true;
    d->closed = true;
    for (ReplyWatch *watch : std::as_const(d->active))
        watch->cancel();
    d->cancellation->cancel();
}

const HttpClient::Options &HttpClient::options() const { return d->options; }
void HttpClient::setBaseUrl(QString baseUrl) { d->options.baseUrl = std::move(baseUrl); }
void HttpClient::setDefaultHeader(const QString &name, const QString &value) { d->options.defaultHeaders.set(name, value); }
void HttpClient::removeDefaultHeader(const QString &name) { d->options.defaultHeaders.remove(name); }
void HttpClient::setConnectTimeout(std::optional<std::chrono::milliseconds> timeout) { d->options.connectTimeout = timeout; }
void HttpClient::setSendTimeout(std::optional<std::chrono::milliseconds> timeout) { d->options.sendTimeout = timeout; }
void HttpClient::setReceiveTimeout(std::optional<std::chrono::milliseconds> timeout) { d->options.receiveTimeout = timeout; }

void HttpClient::addInterceptor(std::shared_ptr<HttpInterceptor> interceptor)
{
    d->interceptors.append(std::move(interceptor));
}

QCoro::Task<HttpResponse> HttpClient::fetch(HttpRequest request)
{
    auto state = d;
    if (state->closed)
        throw TransportError(TransportErrorKind::unknown, request, std::nullopt, nullptr, u"The HTTP client is closed"_s);
    co_return co_await runChain(std::move(state), std::move(request));
}

QCoro::Task<HttpResponse> HttpClient::replay(HttpRequest request)
{
    auto state = d;
    throwIfGone(*state, request);
    co_return co_await runChain(std::move(state), std::move(request));
}

namespace {

QCoro::Task<HttpResponse> replayOn(std::weak_ptr<HttpClient::State> weak, HttpRequest request)
{
    auto state = weak.lock();
    if (!state)
        throw TransportError(TransportErrorKind::cancel, request, std::nullopt, nullptr, u"The HTTP client was destroyed"_s);
    throwIfGone(*state, request);
    co_return co_await runChain(std::move(state), std::move(request));
}

} // namespace

HttpClient::Replayer HttpClient::replayer() const
{
    return [weak = std::weak_ptr<State>(d)](HttpRequest request) { return replayOn(weak, std::move(request)); };
}

const std::shared_ptr<WaitCancellation> &HttpClient::cancellation() const { return d->cancellation; }

void HttpClient::close(bool force)
{
    d->closed = true;
    if (force) {
        for (ReplyWatch *watch : std::as_const(d->active))
            watch->cancel();
        d->cancellation->cancel();
    }
}

bool HttpClient::isClosed() const { return d->closed; }

} // namespace ravlo
