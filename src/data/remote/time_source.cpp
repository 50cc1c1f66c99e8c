#include "data/remote/time_source.h"

#include <QTimer>

#include <optional>
#include <utility>

namespace ravlo {

namespace {

// Suspends the awaiting coroutine until the timer's call runs, or until the cancellation (when
// there is one) ends the wait: that replaces the timer by one due at once, so that the coroutine
// goes on from the event loop, never inside cancel(). The timer lives in the awaiting coroutine's
// frame, so destroying that frame cancels the call.
class SleepAwaiter
{
public:
    SleepAwaiter(TimeSource &source, std::chrono::milliseconds delay, std::shared_ptr<WaitCancellation> cancellation)
        : m_source(source), m_delay(delay), m_cancellation(std::move(cancellation))
    {
    }
    ~SleepAwaiter()
    {
        if (m_key)
            m_cancellation->unsubscribe(*m_key);
    }
    // The coroutine may wait on a copy, made before the wait begins: it takes the parameters only.
    SleepAwaiter(const SleepAwaiter &other)
        : m_source(other.m_source), m_delay(other.m_delay), m_cancellation(other.m_cancellation)
    {
    }
    SleepAwaiter &operator=(const SleepAwaiter &) = delete;

    bool await_ready() const noexcept { return cancelled(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_timer = m_source.schedule(m_delay, [this, handle] {
            if (m_key)
                m_cancellation->unsubscribe(*std::exchange(m_key, std::nullopt));
            handle.resume();
        });
        if (!m_cancellation)
            return;
        m_key = m_cancellation->subscribe([this, handle] {
            m_key.reset();
            m_timer = m_source.schedule(std::chrono::milliseconds{0}, [handle] { handle.resume(); });
        });
    }
    // Whether the whole delay passed.
    bool await_resume() const noexcept { return !cancelled(); }

private:
    bool cancelled() const noexcept { return m_cancellation && m_cancellation->isCancelled(); }

    TimeSource &m_source;
    std::chrono::milliseconds m_delay;
    std::shared_ptr<WaitCancellation> m_cancellation;
    std::unique_ptr<TimeSource::Timer> m_timer;
    std::optional<WaitCancellation::Key> m_key;
};

class QtTimer final : public TimeSource::Timer
{
public:
    QtTimer(std::chrono::milliseconds delay, TimeSource::Callback callback)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.callOnTimeout([callback = std::move(callback)] { callback(); });
        m_timer.start(std::max(delay, std::chrono::milliseconds{0}));
    }

private:
    QTimer m_timer;
};

} // namespace

QCoro::Task<> TimeSource::sleepFor(std::chrono::milliseconds delay)
{
    SleepAwaiter sleep(*this, delay, nullptr);
    co_await sleep;
}

QCoro::Task<bool> TimeSource::sleepFor(std::chrono::milliseconds delay, std::shared_ptr<WaitCancellation> cancellation)
{
    SleepAwaiter sleep(*this, delay, std::move(cancellation));
    co_return co_await sleep;
}

void WaitCancellation::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    // An ending may unsubscribe others (or itself): take each out before running it.
    while (!m_ends.empty()) {
        auto node = m_ends.extract(m_ends.begin());
        node.mapped()();
    }
}

std::optional<WaitCancellation::Key> WaitCancellation::subscribe(std::function<void()> end)
{
    if (m_cancelled)
        return std::nullopt;
    const Key key = m_next++;
    m_ends.emplace(key, std::move(end));
    return key;
}

void WaitCancellation::unsubscribe(Key key) { m_ends.erase(key); }

std::shared_ptr<TimeSource> TimeSource::system()
{
    static const std::shared_ptr<TimeSource> source = std::make_shared<SystemTimeSource>();
    return source;
}

std::chrono::milliseconds SystemTimeSource::now() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

std::unique_ptr<TimeSource::Timer> SystemTimeSource::schedule(std::chrono::milliseconds delay, Callback callback)
{
    return std::make_unique<QtTimer>(delay, std::move(callback));
}

class ManualTimeSource::ManualTimer final : public TimeSource::Timer
{
public:
    ManualTimer(ManualTimeSource *source, Key key) : m_source(source), m_alive(source->m_alive), m_key(key) {}
    ~ManualTimer() override
    {
        if (!m_alive.expired())
            m_source->cancel(m_key);
    }

private:
    ManualTimeSource *m_source;
    std::weak_ptr<bool> m_alive;
    Key m_key;
};

ManualTimeSource::~ManualTimeSource() = default;

std::unique_ptr<TimeSource::Timer> ManualTimeSource::schedule(std::chrono::milliseconds delay, Callback callback)
{
    const Key key{m_now + std::max(delay, std::chrono::milliseconds{0}), m_sequence++};
    m_pending.emplace(key, std::move(callback));
    requestStep();
    return std::make_unique<ManualTimer>(this, key);
}

void ManualTimeSource::advanceTo(std::chrono::milliseconds time)
{
    while (!m_pending.empty() && m_pending.begin()->first.first <= time)
        runNext();
    if (time > m_now)
        m_now = time;
}

bool ManualTimeSource::runNext()
{
    if (m_pending.empty())
        return false;
    auto node = m_pending.extract(m_pending.begin());
    if (node.key().first > m_now)
        m_now = node.key().first;
    // The call may schedule or cancel others; it no longer sits in the map itself.
    node.mapped()();
    return true;
}

void ManualTimeSource::setAutoAdvance(bool on)
{
    m_autoAdvance = on;
    requestStep();
}

void ManualTimeSource::requestStep()
{
    if (!m_autoAdvance || m_stepQueued || m_pending.empty())
        return;
    m_stepQueued = true;
    QTimer::singleShot(0, [this, alive = std::weak_ptr<bool>(m_alive)] {
        if (alive.expired())
            return;
        m_stepQueued = false;
        runNext();
        requestStep();
    });
}

} // namespace ravlo
