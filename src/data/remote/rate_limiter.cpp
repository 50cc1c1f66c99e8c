/*
 * Admits coroutines at a limited rate: at most maxRequests permits within a sliding window, and
 * none during a pause. An acquire takes a permit at once if nobody waits and one is free;
 * otherwise a PermitAwaiter queues it, and a single timer runs pump, which resumes waiters in
 * order. The State is shared by the limiter and its suspended acquisitions. There is no locking,
 * so limiter, timers and cancellation belong on one thread.
 */
#include "data/remote/rate_limiter.h"

#include "core/errors/argument_error.h"

#include <coroutine>
#include <deque>
#include <list>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

using std::chrono::milliseconds;

namespace {

// One suspended acquisition. The queue holds plain pointers to these, so a waiter must leave the
// queue before it is destroyed. `queued` stays set after a grant, which is why it is checked
// together with `granted`.
struct Waiter
{
    std::coroutine_handle<> handle;
    bool queued = false;
    bool granted = false;
    // A cancelled wait: out of the queue, resumed by this timer.
    std::unique_ptr<TimeSource::Timer> cancelled;
};

} // namespace

struct RateLimiter::State : std::enable_shared_from_this<RateLimiter::State>
{
    RateLimit limit;
    std::shared_ptr<TimeSource> time;
    std::deque<milliseconds> permits; // oldest first, at most limit.maxRequests
    // Not cleared when the pause ends, only compared with the current time.
    std::optional<milliseconds> pausedUntil;
    std::list<Waiter *> waiters;      // in the order of the acquire calls
    // Set while a run of pump is due; enqueue relies on that.
    std::unique_ptr<TimeSource::Timer> timer;
    bool pumping = false;

    // When no permit can be granted at `now`, the earliest time at which one might be.
    std::optional<milliseconds> blockedUntil(milliseconds now)
    {
        if (pausedUntil && *pausedUntil > now)
            return pausedUntil;
        // With 2 permits per 1000 ms, granted at 0 and 300, a call at 500 returns 1000. At 1000
        // the first permit drops out and one is free.
        while (!permits.empty() && permits.front() + limit.window <= now)
            permits.pop_front();
        if (permits.size() < std::size_t(limit.maxRequests))
            return std::nullopt;
        return permits.front() + limit.window;
    }

    bool tryGrant()
    {
        const milliseconds now = time->now();
        if (blockedUntil(now))
            return false;
        permits.push_back(now);
        return true;
    }

    void arm(milliseconds at, milliseconds now)
    {
        // The state owns the timer, so a strong reference in the callback would be a cycle that
        // keeps the state alive.
        timer = time->schedule(at - now, [weak = weak_from_this()] {
            if (auto state = weak.lock())
                state->pump();
        });
    }

    // Grants permits to the waiting acquisitions in order until one has to wait, then sleeps
    // until that one might be admitted.
    void pump()
    {
        // A resumed coroutine may release the last other reference to this state while the loop
        // still uses it.
        const auto keepAlive = shared_from_this();
        // A spent timer left here would make enqueue expect a wake-up that never comes.
        timer.reset();
        pumping = true;
        while (!waiters.empty()) {
            const milliseconds now = time->now();
            if (const auto wake = blockedUntil(now)) {
                arm(*wake, now);
                break;
            }
            permits.push_back(now);
            Waiter *waiter = waiters.front();
            waiters.pop_front();
            // Set before the resume, because await_resume returns it. After the resume the waiter
            // may be gone and must not be touched.
            waiter->granted = true;
            // The acquisition goes on from here; it may ask this limiter again, which queues
            // behind the waiters still here.
            waiter->handle.resume();
        }
        pumping = false;
    }

    void enqueue(Waiter *waiter)
    {
        waiters.push_back(waiter);
        // A running pump reaches the new waiter in its own loop, and an armed timer will start
        // one. Otherwise a timer is armed, with no delay if a permit is free, so the waiter is
        // never resumed from inside its own suspension.
        if (pumping || timer)
            return;
        const milliseconds now = time->now();
        arm(blockedUntil(now).value_or(now), now);
    }

    void remove(Waiter *waiter)
    {
        waiters.remove(waiter);
        // Without waiters there is nothing to wake for. During a pump the timer is left to the
        // loop.
        if (waiters.empty() && !pumping)
            timer.reset();
    }
};

namespace {

class PermitAwaiter
{
public:
    explicit PermitAwaiter(std::shared_ptr<RateLimiter::State> state, std::shared_ptr<WaitCancellation> cancellation = {})
        : m_state(std::move(state)), m_waiter(std::make_shared<Waiter>()), m_cancellation(std::move(cancellation))
    {
    }
    // Copies share the one waiter. An acquisition abandoned while it waits leaves the queue.
    ~PermitAwaiter()
    {
        if (m_key)
            m_cancellation->unsubscribe(*m_key);
        if (m_waiter && m_waiter->queued && !m_waiter->granted) {
            m_waiter->queued = false;
            m_state->remove(m_waiter.get());
        }
    }
    PermitAwaiter(const PermitAwaiter &) = default;
    PermitAwaiter(PermitAwaiter &&) = default;
    PermitAwaiter &operator=(const PermitAwaiter &) = delete;

    // The acquire functions have tried for a free permit already, so awaiting goes straight to the
    // queue.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_waiter->handle = handle;
        m_waiter->queued = true;
        m_state->enqueue(m_waiter.get());
        if (!m_cancellation)
            return;
        m_key = m_cancellation->subscribe([this] {
            // Cleared first, so that neither await_resume nor the destructor unsubscribes this key
            // again.
            m_key.reset();
            if (!m_waiter->queued || m_waiter->granted)
                return;
            m_waiter->queued = false;
            m_state->remove(m_waiter.get());
            // Resuming through a timer keeps the coroutine from running inside the code that
            // cancels. `granted` is still false, so the acquisition reports false.
            m_waiter->cancelled = m_state->time->schedule(std::chrono::milliseconds{0},
                                                          [handle = m_waiter->handle] { handle.resume(); });
        });
    }
    // Whether a permit was granted.
    bool await_resume()
    {
        if (m_key) {
            m_cancellation->unsubscribe(*m_key);
            m_key.reset();
        }
        return m_waiter->granted;
    }

private:
    std::shared_ptr<RateLimiter::State> m_state;
    std::shared_ptr<Waiter> m_waiter;
    std::shared_ptr<WaitCancellation> m_cancellation;
    std::optional<WaitCancellation::Key> m_key;
};

} // namespace

RateLimiter::RateLimiter(RateLimit limit, std::shared_ptr<TimeSource> time) : d(std::make_shared<State>())
{
    // With zero, blockedUntil would read the front of an empty queue.
    if (limit.maxRequests < 1)
        throw ArgumentError(u"limit"_s, u"must admit at least one request"_s, limit.toString());
    // With a zero window each permit would expire as it is granted, and nothing would be limited.
    if (limit.window <= milliseconds{0})
        throw ArgumentError(u"limit"_s, u"needs a window longer than zero"_s, limit.toString());
    d->limit = limit;
    d->time = time ? std::move(time) : TimeSource::system();
}

RateLimiter::~RateLimiter()
{
    d->timer.reset();
}

const RateLimit &RateLimiter::limit() const { return d->limit; }

QCoro::Task<> RateLimiter::acquire()
{
    // This copy keeps the state alive while the coroutine is suspended, even if the limiter goes.
    auto state = d;
    // A new call may not overtake those already waiting, even when a permit has just come free.
    if (state->waiters.empty() && state->tryGrant())
        co_return;
    co_await PermitAwaiter(state);
}

QCoro::Task<bool> RateLimiter::acquire(std::shared_ptr<WaitCancellation> cancellation)
{
    auto state = d;
    // The cancellation must not be null here. Once cancelled, no permit is used up, even if one is
    // free.
    if (cancellation->isCancelled())
        co_return false;
    if (state->waiters.empty() && state->tryGrant())
        co_return true;
    PermitAwaiter permit(state, std::move(cancellation));
    co_return co_await permit;
}

void RateLimiter::pauseFor(std::chrono::milliseconds duration)
{
    const milliseconds until = d->time->now() + duration;
    // A pause is only ever extended: one until 5000 stays when another would end at 3000. An armed
    // timer is left alone; pump then finds the pause and sleeps again.
    if (!d->pausedUntil || until > *d->pausedUntil)
        d->pausedUntil = until;
}

std::optional<std::chrono::milliseconds> RateLimiter::pausedUntil() const { return d->pausedUntil; }

// Expired permits count until the next check for a free one drops them.
std::size_t RateLimiter::permitsHeld() const { return d->permits.size(); }

std::size_t RateLimiter::waitingCount() const { return d->waiters.size(); }

RateLimiterRegistry::RateLimiterRegistry(std::shared_ptr<TimeSource> time)
    : m_time(time ? std::move(time) : TimeSource::system())
{
}

std::shared_ptr<RateLimiter> RateLimiterRegistry::forPolicy(const EndpointPolicy &policy)
{
    // The name alone is the key: the first policy seen under it sets the limit for later calls.
    auto &limiter = m_limiters[policy.name];
    if (!limiter)
        limiter = std::make_shared<RateLimiter>(policy.limit, m_time);
    return limiter;
}

} // namespace ravlo
