/*
 * Holds requests back to the pace of their endpoint policy and sends failed ones again. onRequest
 * waits for a permit of the policy's limiter; onError decides between passing an error on and
 * replaying the request through the client. A replay enters onRequest again, so it needs a new
 * permit and sits out any pause set on the policy. The replay counts travel as marks on the
 * request, while pauses and permits live in the limiter registry, which other interceptors may
 * share.
 */
#include "data/remote/interceptors/throttle_interceptor.h"

#include "core/logging/logger.h"
#include "data/remote/eta_error_parser.h"

#include <random>

using namespace Qt::Literals::StringLiterals;
using std::chrono::milliseconds;

namespace ravlo {

namespace {

// The two counts are independent: replays after a 429 use up none of the transient retries.
const QString kThrottleAttempts = u"eta.throttle.attempts"_s;
const QString kTransientAttempts = u"eta.transient.attempts"_s;

Logger &throttleLog() { return Logger::get(u"Throttle"); }

const EndpointPolicy &policyOf(const HttpRequest &request)
{
    // Only the method and the path decide, not the query. Both hooks classify this way, so a 429
    // pauses the same limiter that admitted the request.
    return EndpointPolicies::classify(request.method(), request.url().path());
}

int attemptsOf(const HttpRequest &request, const QString &mark)
{
    return request.hasMark(mark) ? request.mark(mark).toInt() : 0;
}

// What a request gets whose client went while it waited here.
TransportError cancelled(HttpRequest request)
{
    return TransportError(TransportErrorKind::cancel, std::move(request), std::nullopt, nullptr,
                          u"The HTTP client was closed while the request waited"_s);
}

ThrottleInterceptor::RandomSource defaultRandom()
{
    // The engine is shared because a std::function can be copied; copies then draw from one
    // sequence instead of repeating each other's numbers.
    auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
    return [engine](qint64 max) { return std::uniform_int_distribution<qint64>(0, max)(*engine); };
}

} // namespace

// The clock serves only to read "retry-after" and must outlive the interceptor; waits run on the
// registry's time source.
ThrottleInterceptor::ThrottleInterceptor(const HttpClient &client, std::shared_ptr<RateLimiterRegistry> limiters,
                                         RandomSource random, const Clock &clock)
    : m_replay(client.replayer()), m_cancellation(client.cancellation()),
      m_limiters(limiters ? std::move(limiters) : std::make_shared<RateLimiterRegistry>()),
      m_random(random ? std::move(random) : defaultRandom()), m_clock(&clock)
{
}

QCoro::Task<RequestHookResult> ThrottleInterceptor::onRequest(HttpRequest request)
{
    const EndpointPolicy &policy = policyOf(request);
    // What this chain never retries, the platform must not resend either.
    if (!policy.retryable)
        request.setMayBeResent(false);
    const auto limiter = m_limiters->forPolicy(policy);
    QCoro::Task<bool> permit = limiter->acquire(m_cancellation);
    // False means that the wait was cancelled, not that the limit was reached: a full window or a
    // pause just makes the wait longer.
    if (!co_await permit)
        co_return RequestHookResult::reject(cancelled(std::move(request)));
    co_return RequestHookResult::next(std::move(request));
}

QCoro::Task<ErrorHookResult> ThrottleInterceptor::onError(TransportError error)
{
    HttpRequest request = error.request();
    const EndpointPolicy &policy = policyOf(request);
    const auto &response = error.response();

    // A 429 is replayed whatever the policy says about retries; `retryable` counts only for the
    // transient errors further down.
    if (response && response->statusCode == 429) {
        const int attempts = attemptsOf(request, kThrottleAttempts);
        const auto asked = EtaErrorParser::parseRetryAfter(response->header(u"retry-after"_s), *m_clock);
        const milliseconds wait = asked.value_or(kDefaultThrottleWait);
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
        if (wait > kMaxRetryAfter) {
            throttleLog().info([&]() -> QString {
                return u"429 on "_s + policy.name + u"; ETA asks to wait "_s + QString::number(seconds)
                    + u"s, longer than "_s
                    + QString::number(std::chrono::duration_cast<std::chrono::seconds>(kMaxRetryAfter).count())
                    + u"s: not retrying"_s;
            });
            co_return ErrorHookResult::next(std::move(error));
        }
        // The pause comes before the count check, so other requests of the policy are held back
        // even when this one gives up. Nothing sleeps here: the replay waits for its permit in
        // onRequest. Without a "retry-after" the pause is 2000 + 250 = 2250 ms.
        m_limiters->forPolicy(policy)->pauseFor(wait + kThrottleMargin);
        // Counts 0, 1 and 2 lead to a replay and 3 ends it, so the fourth 429 goes to the caller.
        if (attempts >= kMaxThrottleReplays)
            co_return ErrorHookResult::next(std::move(error));
        throttleLog().info([&]() -> QString {
            return u"429 on "_s + policy.name + u"; pausing "_s + QString::number(seconds) + u"s (retry "_s
                + QString::number(attempts + 1) + u'/' + QString::number(kMaxThrottleReplays) + u')';
        });
        request.setMark(kThrottleAttempts, attempts + 1);
        co_return co_await replay(std::move(request));
    }

    if (policy.retryable && isTransient(error)) {
        const int attempts = attemptsOf(request, kTransientAttempts);
        if (attempts >= kMaxTransientRetries)
            co_return ErrorHookResult::next(std::move(error));
        // The draw covers the range from zero, so clients that failed together spread out: up to
        // 500, 1000 and 2000 ms for attempts 0, 1 and 2. The clamp holds a supplied random source
        // to that range.
        const milliseconds delay{std::clamp<qint64>(m_random(backoffCap(attempts).count()), 0,
                                                    backoffCap(attempts).count())};
        throttleLog().info([&]() -> QString {
            return u"Transient "_s + (response ? QString::number(response->statusCode) : valueName(error.kind()))
                + u" on "_s + policy.name + u"; retrying in "_s + QString::number(delay.count()) + u"ms"_s;
        });
        request.setMark(kTransientAttempts, attempts + 1);
        // This delays the one request and does not pause the policy; others go on meanwhile.
        QCoro::Task<bool> backoff = m_limiters->timeSource()->sleepFor(delay, m_cancellation);
        if (!co_await backoff)
            co_return ErrorHookResult::next(cancelled(std::move(request)));
        co_return co_await replay(std::move(request));
    }

    co_return ErrorHookResult::next(std::move(error));
}

// Turns the outcome of a replay into a hook result. A TransportError becomes the error passed on,
// in place of the one that caused the replay; other exceptions leave the coroutine.
QCoro::Task<ErrorHookResult> ThrottleInterceptor::replay(HttpRequest request)
{
    std::optional<TransportError> failed;
    try {
        HttpResponse response = co_await m_replay(std::move(request));
        co_return ErrorHookResult::resolve(std::move(response));
    } catch (const TransportError &replayError) {
        failed = replayError;
    }
    co_return ErrorHookResult::next(std::move(*failed));
}

milliseconds ThrottleInterceptor::backoffCap(int attempt)
{
    milliseconds cap = kBackoffBase;
    // The loop stops at the cap, so a large attempt number cannot overflow. Attempt 2 gives 500,
    // 1000, 2000 ms; attempt 4 reaches 8000, and so do later ones.
    for (int i = 0; i < attempt && cap < kBackoffCap; ++i)
        cap *= 2;
    return std::min(cap, kBackoffCap);
}

bool ThrottleInterceptor::isTransient(const TransportError &error)
{
    switch (error.kind()) {
    case TransportErrorKind::connectionTimeout:
    case TransportErrorKind::sendTimeout:
    case TransportErrorKind::receiveTimeout:
    case TransportErrorKind::connectionError:
        return true;
    case TransportErrorKind::badResponse: {
        const int status = error.response() ? error.response()->statusCode : 0;
        return status == 500 || status == 502 || status == 503 || status == 504;
    }
    // This covers cancelled requests and the `unknown` kind, with which AuthInterceptor reports a
    // missing token, so neither is retried here.
    default:
        return false;
    }
}

} // namespace ravlo
