#pragma once

#include <QCoro/QCoroTask>
#include <QtGlobal>

#include <chrono>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace ravlo {

// Ends waits early: those waiting on behalf of something that went (an HTTP client destroyed or
// closed with force) register how to end, and end once it is cancelled. One thread only.
class WaitCancellation
{
public:
    using Key = quint64;

    bool isCancelled() const { return m_cancelled; }
    // Runs every registered ending once; later registrations are refused (see subscribe).
    void cancel();
    // Registers `end`, run by cancel() unless unsubscribed first. Nothing is registered, and an
    // empty key comes back, once cancelled.
    std::optional<Key> subscribe(std::function<void()> end);
    void unsubscribe(Key key);

private:
    bool m_cancelled = false;
    Key m_next = 0;
    std::map<Key, std::function<void()>> m_ends;
};

// A monotonic clock with one-shot timers: where rate limiters and retries read the time and wait,
// so that tests can run their windows and pauses on a virtual clock without real sleeps.
class TimeSource
{
public:
    using Callback = std::function<void()>;

    // A scheduled call; destroying the handle cancels the call if it has not run yet.
    class Timer
    {
    public:
        virtual ~Timer() = default;
    };

    virtual ~TimeSource() = default;

    // Monotonic time since an arbitrary start.
    virtual std::chrono::milliseconds now() const = 0;
    // Runs `callback` once, from the event loop, when `delay` has passed (at once for zero or less).
    [[nodiscard]] virtual std::unique_ptr<Timer> schedule(std::chrono::milliseconds delay, Callback callback) = 0;

    // Waits without blocking the thread. A task destroyed while it waits cancels its timer.
    QCoro::Task<> sleepFor(std::chrono::milliseconds delay);
    // The same wait, ended early (from the event loop) when `cancellation` is cancelled: true
    // when the whole delay passed, false when cancelled, also before it began.
    QCoro::Task<bool> sleepFor(std::chrono::milliseconds delay, std::shared_ptr<WaitCancellation> cancellation);

    // The process-wide source over the steady clock and precise Qt timers.
    static std::shared_ptr<TimeSource> system();
};

class SystemTimeSource final : public TimeSource
{
public:
    std::chrono::milliseconds now() const override;
    std::unique_ptr<Timer> schedule(std::chrono::milliseconds delay, Callback callback) override;
};

// A virtual clock that moves only when told to. Scheduled calls run, in the order of their due
// time (then of scheduling), when `advance` or `advanceTo` reaches them. With auto-advance on,
// the clock jumps to the next due call from the event loop whenever calls are pending, so that
// waits end at once in real time while the virtual time moves by exactly the waited amount.
class ManualTimeSource final : public TimeSource
{
public:
    ManualTimeSource() = default;
    ~ManualTimeSource() override;

    std::chrono::milliseconds now() const override { return m_now; }
    std::unique_ptr<Timer> schedule(std::chrono::milliseconds delay, Callback callback) override;

    void advance(std::chrono::milliseconds by) { advanceTo(m_now + by); }
    void advanceTo(std::chrono::milliseconds time);
    // Runs the next pending call, moving the clock to its due time; false when none is pending.
    bool runNext();
    std::size_t pendingCount() const { return m_pending.size(); }

    void setAutoAdvance(bool on);

private:
    class ManualTimer;
    using Key = std::pair<std::chrono::milliseconds, quint64>;

    void cancel(const Key &key) { m_pending.erase(key); }
    void requestStep();

    std::chrono::milliseconds m_now{0};
    quint64 m_sequence = 0;
    std::map<Key, Callback> m_pending;
    bool m_autoAdvance = false;
    bool m_stepQueued = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ravlo
