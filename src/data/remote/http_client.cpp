/*
 * Runs HTTP requests through a chain of interceptors and over one of two transports, the
 * platform's manager or a hand-driven wire exchange. fetch() and replay() enter runChain, which
 * fills in defaults, runs the request hooks, sends once, and then runs either the response hooks
 * or the error hooks. Both transports turn their outcome into an HttpResponse or a TransportError,
 * so the chain needs no knowledge of which one ran. The coroutines share the client's State by
 * shared pointer and can outlive the client; its flags tell them when to stop. Attempts under way
 * are registered in that State so that closing or destroying the client can cancel them.
 */
#include "data/remote/http_client.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QSslError>

#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// Follows one attempt of the platform's stack.
class ReplyWatch final : public ExchangeWatch
{
public:
    // The connections use the watch as their context object, so they end when the watch is
    // destroyed, even if the reply lives on until its deferred deletion.
    ReplyWatch(QNetworkReply *reply, const HttpClient::Options &options, qint64 bodySize)
        : ExchangeWatch({options.connectTimeout, options.sendTimeout, options.receiveTimeout}, bodySize), m_reply(reply)
    {
        // Plain HTTP never emits this signal; there the first sent bytes or the sent head show
        // that the connection is up.
        connect(reply, &QNetworkReply::encrypted, this, [this] { connected(); });
        // With a body of 10 bytes, a report of 4 sent proves only the connection, and a report of
        // 10 also marks the request as written.
        connect(reply, &QNetworkReply::uploadProgress, this, [this, bodySize](qint64 sent, qint64) {
            if (sent > 0)
                connected();
            if (sent >= bodySize)
                requestWritten();
        });
        connect(reply, &QNetworkReply::requestSent, this, [this, bodySize] {
            // Emitted once the head is out; with a body only the progress below says when it is all out.
            connected();
            if (bodySize == 0)
                requestWritten();
        });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] { answerProgress(); });
        connect(reply, &QNetworkReply::readyRead, this, [this] { answerProgress(); });
        connect(reply, &QNetworkReply::downloadProgress, this, [this] { answerProgress(); });
        connect(reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError> &errors) {
            for (const QSslError &error : errors)
                addTlsError(error.errorString());
        });
        connect(reply, &QNetworkReply::finished, this, [this] { stopTimers(); });
    }

protected:
    bool isDone() const override { return m_reply->isFinished(); }
    void abortExchange() override { m_reply->abort(); }

private:
    // Not owned: sendOnce holds the reply in a pointer declared before the watch, so the reply
    // outlasts it.
    QNetworkReply *m_reply;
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
        // The network manager needs an upload device that is already open for reading.
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    // The base class may have pulled bytes into its own buffer that the consumer has not read yet;
    // they count as available here and keep atEnd() false.
    qint64 bytesAvailable() const override { return m_data.size() - m_position + QIODevice::bytesAvailable(); }
    qint64 size() const override { return m_data.size(); }
    bool atEnd() const override { return m_position >= m_data.size() && QIODevice::bytesAvailable() == 0; }
    bool reset() override { return false; }

protected:
    // Copies at most what is left, so a body of 10 bytes read in fours yields 4, 4, 2 and then 0.
    // The position moves only here and stays between 0 and the body's size.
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

// The coroutine can resume inside the reply's own finished signal, where deleting the sender
// directly is not allowed, so deletion waits for the event loop.
struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

// Errors of the transport itself, as opposed to HTTP status codes that QNetworkAccessManager
// also reports as errors.
bool isTransportLevel(QNetworkReply::NetworkError error)
{
    // Qt numbers connection errors below 100 and proxy errors from 101 to 199, so
    // ProxyTimeoutError (104) counts and ContentNotFoundError (203) does not. The three named
    // errors lie above that range and must be listed singly.
    const int code = int(error);
    return (code >= 1 && code <= 199) || error == QNetworkReply::ProtocolUnknownError
        || error == QNetworkReply::ProtocolFailure || error == QNetworkReply::ContentReSendError;
}

// Sorts Qt's error for the PlatformNetworkError kept inside a TransportError. Errors that normally
// mirror an HTTP status fall to `other`, which sendOnce corrects when no answer came with them.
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
    // RemoteHostClosedError and TimeoutError are left out on purpose of the meaning: they can also
    // strike after the request has gone out, so they must not be reported as a connection that
    // never existed.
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

// Owned jointly by the client and each running coroutine, so the manager and options stay valid
// until the last request has ended.
struct HttpClient::State
{
    Options options;
    QList<std::shared_ptr<HttpInterceptor>> interceptors;
    std::unique_ptr<QNetworkAccessManager> manager = std::make_unique<QNetworkAccessManager>();
    // Plain pointers to objects living in coroutine frames: each is inserted before its await and
    // removed right after it, before the frame can end.
    QSet<ExchangeWatch *> active;
    std::shared_ptr<WaitCancellation> cancellation = std::make_shared<WaitCancellation>();
    // `closed` stops only new fetches, while `destroyed` also stops replays and chains that are
    // already running.
    bool closed = false;
    bool destroyed = false;
};

namespace {

void throwIfGone(const HttpClient::State &, const HttpRequest &);

// Throws when the attempt was cut off by a time-out or cancelled, whatever else happened.
void throwIfCutOff(const HttpRequest &request, const ExchangeWatch &watch, QNetworkReply::NetworkError error)
{
    // An expired timer must be looked at first: aborting a reply makes Qt report
    // OperationCanceledError, so the test below would take a time-out for a cancellation.
    if (const auto kind = watch.expired()) {
        const QString what = watch.expiredInTotal()                          ? u"The exchange"_s
            : *kind == TransportErrorKind::connectionTimeout                 ? u"Connecting"_s
            : *kind == TransportErrorKind::sendTimeout                       ? u"Sending the request"_s
                                                                             : u"Receiving the answer"_s;
        // A connect limit of 5000 gives "Connecting took longer than 5000 ms"; a limit on the
        // whole exchange gives "The exchange took longer than 60000 ms in all" for 60000.
        throw TransportError(*kind, request, std::nullopt, nullptr,
                             what + u" took longer than "_s + millisecondsText(watch.expiredAfter().value_or(std::chrono::milliseconds{0}))
                                 + (watch.expiredInTotal() ? u" in all"_s : QString()));
    }
    if (watch.isCancelled() || error == QNetworkReply::OperationCanceledError)
        throw TransportError(TransportErrorKind::cancel, request, std::nullopt, nullptr, u"The request was cancelled"_s);
}

// An attempt that ended without an answer.
[[noreturn]] void throwLost(const HttpRequest &request, const ExchangeWatch &watch, QNetworkReply::NetworkError error,
                            const QString &errorString, PlatformNetworkError::Category category)
{
    const auto platformError = std::make_exception_ptr(PlatformNetworkError(category, int(error), errorString, watch.tlsErrors()));
    // Certificate errors come first because Qt ends such an attempt with SslHandshakeFailedError,
    // which is not a connect failure and would otherwise be thrown as `unknown`.
    if (!watch.tlsErrors().isEmpty())
        throw TransportError(TransportErrorKind::badCertificate, request, std::nullopt, platformError,
                             u"The server's certificate was rejected: "_s + watch.tlsErrors().join(u"; "_s));
    if (isConnectFailure(error))
        throw TransportError(TransportErrorKind::connectionError, request, std::nullopt, platformError, errorString);
    // The connection may have existed here, so the error also records whether the request was
    // fully written, which matters to anyone deciding on a repeat.
    throw TransportError(TransportErrorKind::unknown, request, std::nullopt, platformError, errorString,
                         watch.isRequestWritten());
}

HttpResponse responseOf(const HttpRequest &request, int statusCode, QString reasonPhrase,
                        const QList<std::pair<QByteArray, QByteArray>> &headers, QByteArray body)
{
    HttpResponse response{request, statusCode, std::move(reasonPhrase), {}, std::move(body), {}};
    for (const auto &[name, value] : headers)
        response.headers.set(QString::fromLatin1(name), QString::fromUtf8(value));
    // Decoding needs both the raw body and the headers, so it runs after they are in place; the
    // raw bytes stay in the response beside the decoded form.
    response.body = HttpResponse::decodeBody(response.rawBody, response.headers.value(u"Content-Type"_s).value_or(QString()),
                                             request.responseType());
    return response;
}

// Makes one attempt on the exact wire. The exchange is itself an ExchangeWatch, so it joins the
// same active set and is cut off in the same way as a platform reply.
QCoro::Task<HttpResponse> sendExactly(std::shared_ptr<HttpClient::State> state, HttpRequest request)
{
    const HttpClient::Options &options = state->options;
    HttpWireExchange exchange(request, {options.connectTimeout, options.sendTimeout, options.receiveTimeout},
                              options.wireLimits);
    state->active.insert(&exchange);
    co_await qCoro(&exchange, &HttpWireExchange::finished);
    state->active.remove(&exchange);

    throwIfCutOff(request, exchange, exchange.error());
    // An answer of whatever status is returned as a response; runChain decides later whether the
    // status is a failure.
    if (const auto &answer = exchange.answer())
        co_return responseOf(request, answer->statusCode, QString::fromUtf8(answer->reasonPhrase), answer->headers, answer->body);
    throwLost(request, exchange, exchange.error(), exchange.errorString(), categoryOf(exchange.error()));
}

// Makes a single attempt and returns an answer of any status, or throws a TransportError when the
// exchange was cut off or lost. Retries are not made here.
QCoro::Task<HttpResponse> sendOnce(std::shared_ptr<HttpClient::State> state, HttpRequest request)
{
    if (state->options.wire == HttpClient::Wire::exact) {
        auto exact = sendExactly(std::move(state), std::move(request));
        co_return co_await exact;
    }

    QNetworkRequest wire(request.url());
    // These attributes switch off what the manager would do by itself: follow redirects, use or
    // fill a cache, add or store cookies, and reuse cached credentials.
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
        // By default the manager buffers a sequential device and could then send the buffer again,
        // which would defeat OneShotBody. Without buffering, Qt requires the explicit
        // Content-Length set above.
        wire.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto *body = new OneShotBody(request.body(), nullptr);
        rawReply = manager.sendCustomRequest(wire, method, body);
        // The reply exists only once the request has been handed over, so the body gets its parent
        // afterwards and is deleted along with the reply.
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
    // Takes ownership at once, so the reply is also released when one of the checks below throws.
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(rawReply);

    ReplyWatch watch(rawReply, state->options, request.body().size());
    state->active.insert(&watch);
    co_await rawReply;
    state->active.remove(&watch);

    const QNetworkReply::NetworkError error = reply->error();
    // Must precede reading the status: an attempt cut off in mid-body may already carry a status
    // of 200.
    throwIfCutOff(request, watch, error);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status line the attribute is invalid and this is 0, which is why isValid() is
    // tested separately below.
    const int statusCode = status.toInt();
    // An error status comes as an error too; an error beside a success status means the answer
    // broke off after its head (an HTTP/2 stream reset mid-body), so it is no answer.
    const bool brokenOff = error != QNetworkReply::NoError
        && (isTransportLevel(error) || (statusCode >= 200 && statusCode <= 299));
    // A 404 arrives with ContentNotFoundError but is a complete answer and is returned. A 200 with
    // InternalServerError beside it is broken off and goes on to throwLost.
    if (status.isValid() && !brokenOff)
        co_return responseOf(request, statusCode, reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(),
                             reply->rawHeaderPairs(), reply->readAll());

    // Only a failed exchange gets here, so an error that otherwise stands for an answer's status
    // is an HTTP/2 stream reset mapped by its code (INTERNAL_ERROR as "internal server error"): a
    // loss of the exchange like a dropped connection.
    PlatformNetworkError::Category category = categoryOf(error);
    // For example, InternalServerError has the value 401, gets `other` from categoryOf and becomes
    // `socket` here.
    if (category == PlatformNetworkError::Category::other && int(error) >= 201 && int(error) <= 499)
        category = PlatformNetworkError::Category::socket;
    throwLost(request, watch, error, reply->errorString(), category);
}

// Looks at `destroyed` alone, so that requests under way finish normally after a plain close(). It
// is called after each await in runChain, since the client may have gone while the coroutine was
// suspended.
void throwIfGone(const HttpClient::State &state, const HttpRequest &request)
{
    if (state.destroyed)
        throw TransportError(TransportErrorKind::cancel, request, std::nullopt, nullptr, u"The HTTP client was destroyed"_s);
}

// Carries one request through hooks, sending and hooks again. At the end exactly one of `response`
// and `error` is set, and that decides which hooks run.
QCoro::Task<HttpResponse> runChain(std::shared_ptr<HttpClient::State> state, HttpRequest request)
{
    // A copy, because addInterceptor may change the list while this coroutine is suspended; the
    // request keeps the same chain from start to end.
    const auto interceptors = state->interceptors;
    if (request.baseUrl().isEmpty())
        request.setBaseUrl(state->options.baseUrl);
    for (const auto &[name, value] : state->options.defaultHeaders.entries()) {
        // The request's own header wins: with a default Accept-Language of "ar" and "en" on the
        // request, "en" is sent.
        if (!request.headers().contains(name))
            request.setHeader(name, value);
    }

    std::optional<TransportError> error;
    for (const auto &interceptor : interceptors) {
        // The hook gets a copy, so `request` is still intact for the check below and for the
        // errors built from it.
        RequestHookResult result = co_await interceptor->onRequest(request);
        throwIfGone(*state, request);
        // Ends the call without sending anything and without running response hooks, not even
        // those of earlier interceptors.
        if (result.action == HookAction::resolve)
            co_return std::move(*result.response);
        if (result.action == HookAction::reject) {
            // Leaving the loop with `error` set skips the sending, and the error hooks then start
            // from the first interceptor.
            error = std::move(*result.error);
            break;
        }
        request = std::move(*result.request);
    }

    std::optional<HttpResponse> response;
    if (!error) {
        // The error is stored rather than handled in the catch block, because C++ allows no
        // co_await inside a handler and the error hooks must be awaited. Exceptions of other types
        // leave the call directly.
        try {
            response = co_await sendOnce(state, request);
        } catch (const TransportError &sendError) {
            error = sendError;
        }
        throwIfGone(*state, request);
        // An answer such as 404 becomes a badResponse error that carries the response. Clearing
        // `response` then sends the call down the error path instead of the response hooks.
        if (response && !response->isSuccess()) {
            error = TransportError(TransportErrorKind::badResponse, request, response, nullptr,
                                   u"The server answered with status "_s + QString::number(response->statusCode));
            response.reset();
        }
    }

    if (response) {
        // Each hook receives the response by move and must hand one back, possibly a changed one,
        // for the next hook.
        for (const auto &interceptor : interceptors) {
            ResponseHookResult result = co_await interceptor->onResponse(std::move(*response));
            throwIfGone(*state, request);
            response = std::move(result.response);
            if (result.action == HookAction::resolve)
                break;
        }
        co_return std::move(*response);
    }

    // Each hook sees the error as the previous one left it. A hook that resolves turns the failure
    // into a success, and the response hooks are not run for that response.
    for (const auto &interceptor : interceptors) {
        ErrorHookResult result = co_await interceptor->onError(std::move(*error));
        throwIfGone(*state, request);
        if (result.action == HookAction::resolve)
            co_return std::move(*result.response);
        error = std::move(*result.error);
    }
    // No hook resolved the failure, so the caller gets the error in its last form.
    throw *error;
}

} // namespace

HttpClient::HttpClient() : HttpClient(Options{}) {}

HttpClient::HttpClient(Options options) : d(std::make_shared<State>())
{
    d->options = std::move(options);
    d->manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // sendOnce owns each reply and reads it after it has finished, so the manager must not delete
    // it by itself.
    d->manager->setAutoDeleteReplies(false);
}

HttpClient::~HttpClient()
{
    // The flags are set before anything is cancelled, so that a request resumed by the
    // cancellation already finds the client gone and ends without running more hooks.
    d->destroyed = true;
    d->closed = true;
    for (ExchangeWatch *watch : std::as_const(d->active))
        watch->cancel();
    // Ends the waits made outside an exchange, such as a pause before a retry, which the active
    // set does not cover.
    d->cancellation->cancel();
}

const HttpClient::Options &HttpClient::options() const { return d->options; }
void HttpClient::setBaseUrl(QString baseUrl) { d->options.baseUrl = std::move(baseUrl); }
void HttpClient::setDefaultHeader(const QString &name, const QString &value) { d->options.defaultHeaders.set(name, value); }
void HttpClient::removeDefaultHeader(const QString &name) { d->options.defaultHeaders.remove(name); }
// An attempt reads the time-outs when it starts, so a new value leaves the running attempt alone
// but applies to a later replay.
void HttpClient::setConnectTimeout(std::optional<std::chrono::milliseconds> timeout) { d->options.connectTimeout = timeout; }
void HttpClient::setSendTimeout(std::optional<std::chrono::milliseconds> timeout) { d->options.sendTimeout = timeout; }
void HttpClient::setReceiveTimeout(std::optional<std::chrono::milliseconds> timeout) { d->options.receiveTimeout = timeout; }

void HttpClient::addInterceptor(std::shared_ptr<HttpInterceptor> interceptor)
{
    d->interceptors.append(std::move(interceptor));
}

// Copies the shared state before the first suspension, so the rest of the call no longer depends
// on this object. A closed client raises `unknown` without running hooks.
QCoro::Task<HttpResponse> HttpClient::fetch(HttpRequest request)
{
    auto state = d;
    if (state->closed)
        throw TransportError(TransportErrorKind::unknown, request, std::nullopt, nullptr, u"The HTTP client is closed"_s);
    co_return co_await runChain(std::move(state), std::move(request));
}

// Does not test `closed`, unlike fetch(). The defaults only fill gaps, so headers set during the
// first pass are kept.
QCoro::Task<HttpResponse> HttpClient::replay(HttpRequest request)
{
    auto state = d;
    throwIfGone(*state, request);
    co_return co_await runChain(std::move(state), std::move(request));
}

namespace {

// A free function, so the weak pointer and the request live in the coroutine's own frame and do
// not depend on the lambda that called it.
QCoro::Task<HttpResponse> replayOn(std::weak_ptr<HttpClient::State> weak, HttpRequest request)
{
    auto state = weak.lock();
    if (!state)
        throw TransportError(TransportErrorKind::cancel, request, std::nullopt, nullptr, u"The HTTP client was destroyed"_s);
    // The lock can succeed after the client's destruction, because another request may still hold
    // the state; the flag catches that case.
    throwIfGone(*state, request);
    co_return co_await runChain(std::move(state), std::move(request));
}

} // namespace

HttpClient::Replayer HttpClient::replayer() const
{
    // An interceptor held by the state would form a cycle with a strong pointer, and neither would
    // ever be freed.
    return [weak = std::weak_ptr<State>(d)](HttpRequest request) { return replayOn(weak, std::move(request)); };
}

const std::shared_ptr<WaitCancellation> &HttpClient::cancellation() const { return d->cancellation; }

// A forced close leaves `destroyed` unset, so the cancelled requests still pass through their
// error hooks, unlike those cut off by the destructor.
void HttpClient::close(bool force)
{
    d->closed = true;
    if (force) {
        for (ExchangeWatch *watch : std::as_const(d->active))
            watch->cancel();
        d->cancellation->cancel();
    }
}

bool HttpClient::isClosed() const { return d->closed; }

} // namespace ravlo
