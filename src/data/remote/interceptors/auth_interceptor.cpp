#include "data/remote/interceptors/auth_interceptor.h"

#include "core/errors/failure.h"

#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// Scheme, host and port: the one place the token may go.
bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.isValid() && b.isValid() && a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(a.scheme() == u"https"_s ? 443 : 80)
        == b.port(b.scheme() == u"https"_s ? 443 : 80);
}

// The request itself never went out: a time-out or a server failure of the identity service must
// not read as a request whose outcome is unknown, so it becomes a failure to reach the authority.
std::exception_ptr ofTokenStep(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const NetworkFailure &network) {
        if (network.problem() == NetworkProblem::timeout)
            return std::make_exception_ptr(NetworkFailure(
                NetworkProblem::offline, network.message(),
                FailureFields{network.code(), network.detail(), network.correlationId(), failure}));
    } catch (const Failure &other) {
        if (other.kind() == Failure::Kind::server)
            return std::make_exception_ptr(NetworkFailure(
                NetworkProblem::offline, other.message(),
                FailureFields{other.code(), other.detail(), other.correlationId(), failure}));
    }
    return failure;
}

TransportError carrying(std::exception_ptr failure, const HttpRequest &request, const QString &what)
{
    return TransportError(TransportErrorKind::unknown, request, std::nullopt, ofTokenStep(std::move(failure)), what);
}

} // namespace

AuthInterceptor::AuthInterceptor(std::shared_ptr<TokenManager> tokens, const HttpClient &client)
    : m_tokens(std::move(tokens)), m_replay(client.replayer())
{
    if (!m_tokens)
        throw std::invalid_argument("AuthInterceptor needs a token manager");
}

// The client fills in its base address before the hooks run, also for absolute addresses.
bool AuthInterceptor::isOwnOrigin(const HttpRequest &request)
{
    if (m_base.isEmpty() || request.baseUrl() != m_baseText) {
        m_baseText = request.baseUrl();
        m_base = QUrl(m_baseText);
    }
    return sameOrigin(request.url(), m_base);
}

QCoro::Task<RequestHookResult> AuthInterceptor::onRequest(HttpRequest request)
{
    if (!isOwnOrigin(request)) {
        // Never hand the token to another address; such a request goes out without it.
        request.headers().remove(u"Authorization"_s);
        co_return RequestHookResult::next(std::move(request));
    }

    std::optional<QString> token;
    std::optional<TransportError> rejection;
    try {
        token = co_await m_tokens->validToken();
    } catch (const Failure &failure) {
        rejection = carrying(std::current_exception(), request, u"No access token: "_s + failure.message());
    }
    if (rejection)
        co_return RequestHookResult::reject(std::move(*rejection));

    request.setHeader(u"Authorization"_s, u"Bearer "_s + *token);
    request.setMark(tokenMark, *token);
    co_return RequestHookResult::next(std::move(request));
}

QCoro::Task<ErrorHookResult> AuthInterceptor::onError(TransportError error)
{
    HttpRequest request = error.request();
    const auto &response = error.response();
    if (!response || response->statusCode != 401 || request.mark(retriedMark).toBool() || !isOwnOrigin(request))
        co_return ErrorHookResult::next(std::move(error));

    std::optional<TransportError> failed;
    try {
        const std::optional<QString> rejected =
            request.hasMark(tokenMark) ? std::optional<QString>(request.mark(tokenMark).toString()) : std::nullopt;
        co_await m_tokens->renewAfterUnauthorized(rejected);
        request.setMark(retriedMark, true);
        HttpResponse replayed = co_await m_replay(request);
        co_return ErrorHookResult::resolve(std::move(replayed));
    } catch (const TransportError &replayError) {
        failed = replayError;
    } catch (const Failure &failure) {
        failed = carrying(std::current_exception(), request, u"No access token: "_s + failure.message());
    }
    co_return ErrorHookResult::next(std::move(*failed));
}

} // namespace ravlo
