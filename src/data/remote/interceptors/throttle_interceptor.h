#pragma once

#include "core/utils/clock.h"
#include "data/remote/endpoint_policy.h"
#include "data/remote/http_client.h"
#include "data/remote/http_interceptor.h"
#include "data/remote/rate_limiter.h"

#include <chrono>
#include <functional>
#include <memory>

namespace ravlo {

// First link of an API client's chain: every request waits for a permit of its endpoint policy;
// a 429 pauses that policy and replays the request (at most 3 times); transient errors of
// retryable policies are replayed after a random back-off (at most 3 times).
class ThrottleInterceptor final : public HttpInterceptor
{
public:
    // A whole number drawn uniformly from 0 to `max`, both included.
    using RandomSource = std::function<qint64(qint64 max)>;

    static constexpr int kMaxThrottleReplays = 3;
    static constexpr int kMaxTransientRetries = 3;
    static constexpr std::chrono::milliseconds kDefaultThrottleWait{2000};
    static constexpr std::chrono::milliseconds kThrottleMargin{250};
    static constexpr std::chrono::milliseconds kBackoffBase{500};
    static constexpr std::chrono::milliseconds kBackoffCap{8000};
    // A longer "retry-after" (a spent daily quota, say) is not waited for: the caller gets the
    // ThrottledFailure with the server's time at once, and the policy stays open for others.
    static constexpr std::chrono::milliseconds kMaxRetryAfter{5 * 60 * 1000};

    // `client` is the client whose chain holds this interceptor; replays go through it, and its
    // requests stop waiting (for a permit, before a retry) once it is destroyed. Without
    // `limiters` the interceptor makes a registry of its own; its time source serves every wait.
    explicit ThrottleInterceptor(const HttpClient &client, std::shared_ptr<RateLimiterRegistry> limiters = {},
                                 RandomSource random = {}, const Clock &clock = Clock::system());

    QCoro::Task<RequestHookResult> onRequest(HttpRequest request) override;
    QCoro::Task<ErrorHookResult> onError(TransportError error) override;

    const std::shared_ptr<RateLimiterRegistry> &limiters() const { return m_limiters; }

    // The largest back-off before transient retry `attempt` (0, 1, 2): 500 ms doubled per attempt,
    // at most 8 s.
    static std::chrono::milliseconds backoffCap(int attempt);
    // Whether an error may go away by itself: time-outs, connection errors, 500, 502, 503, 504.
    static bool isTransient(const TransportError &error);

private:
    QCoro::Task<ErrorHookResult> replay(HttpRequest request);

    HttpClient::Replayer m_replay;
    std::shared_ptr<WaitCancellation> m_cancellation;
    std::shared_ptr<RateLimiterRegistry> m_limiters;
    RandomSource m_random;
    const Clock *m_clock;
};

} // namespace ravlo
