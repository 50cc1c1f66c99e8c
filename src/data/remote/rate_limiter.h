#pragma once

#include "data/remote/endpoint_policy.h"
#include "data/remote/time_source.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace ravlo {

// Admits at most `limit.maxRequests` acquisitions per sliding window, strictly in the order of
// the acquire calls. Only the permit times of the last window are kept, and waiting acquisitions
// sleep on one timer of the limiter: nothing polls.
class RateLimiter
{
public:
    explicit RateLimiter(RateLimit limit, std::shared_ptr<TimeSource> time = TimeSource::system());
    ~RateLimiter();
    RateLimiter(const RateLimiter &) = delete;
    RateLimiter &operator=(const RateLimiter &) = delete;

    const RateLimit &limit() const;

    // Ends when the caller holds a permit. There is no limit on the wait.
    QCoro::Task<> acquire();
    // The same, or without a permit (false) once `cancellation` is cancelled, also before it began;
    // the wait then leaves the queue and ends from the event loop.
    QCoro::Task<bool> acquire(std::shared_ptr<WaitCancellation> cancellation);
    // Admits nothing for `duration` from now, unless already paused until later.
    void pauseFor(std::chrono::milliseconds duration);

    // The end of the latest pause in the time source's time; absent before the first pause.
    std::optional<std::chrono::milliseconds> pausedUntil() const;
    // Permit times still held (never more than the maximum).
    std::size_t permitsHeld() const;
    // Acquisitions waiting for their permit.
    std::size_t waitingCount() const;

    struct State; // internal, shared with the limiter's timer and waiting acquisitions

private:
    std::shared_ptr<State> d;
};

// One limiter per policy name, made on first use. Limiters live as long as the registry.
class RateLimiterRegistry
{
public:
    explicit RateLimiterRegistry(std::shared_ptr<TimeSource> time = TimeSource::system());

    std::shared_ptr<RateLimiter> forPolicy(const EndpointPolicy &policy);
    const std::shared_ptr<TimeSource> &timeSource() const { return m_time; }

private:
    std::shared_ptr<TimeSource> m_time;
    QHash<QString, std::shared_ptr<RateLimiter>> m_limiters;
};

} // namespace ravlo
