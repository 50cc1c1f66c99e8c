#pragma once

#include "core/errors/failure.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace ravlo {

namespace detail {

// The link between a running watch and its listener. Values are produced on another thread and
// delivered on the thread that started listening (which needs an event loop); once cancelled,
// nothing more is delivered.
class WatchState : public std::enable_shared_from_this<WatchState>
{
public:
    WatchState() : m_context(new QObject) {}
    virtual ~WatchState() = default;
    WatchState(const WatchState &) = delete;
    WatchState &operator=(const WatchState &) = delete;

    // Thread-safe: runs fn on the listener's thread unless the watch is cancelled by then.
    void post(std::function<void()> fn)
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return;
        QMetaObject::invokeMethod(
            m_context,
            [self = shared_from_this(), fn = std::move(fn)] {
                if (!self->isCancelled())
                    fn();
            },
            Qt::QueuedConnection);
    }
    bool isCancelled() const
    {
        std::lock_guard lock(m_mutex);
        return m_cancelled;
    }
    // On the listener's thread.
    void cancel()
    {
        QObject *context = nullptr;
        {
            std::lock_guard lock(m_mutex);
            if (m_cancelled)
                return;
            m_cancelled = true;
            context = std::exchange(m_context, nullptr);
        }
        context->deleteLater();
        dropHandlers();
    }

protected:
    // Releases the listener's callbacks on the listener's thread.
    virtual void dropHandlers() {}

private:
    mutable std::mutex m_mutex;
    bool m_cancelled = false;
    QObject *m_context;
};

template<typename T>
class WatchChannel final : public WatchState
{
public:
    WatchChannel(std::function<void(const T &)> onValue, std::function<void(const Failure &)> onError)
        : m_onValue(std::move(onValue)), m_onError(std::move(onError))
    {
    }
    void deliverValue(T value)
    {
        post([this, value = std::move(value)] {
            if (m_onValue)
                m_onValue(value);
        });
    }
    void deliverError(std::exception_ptr error)
    {
        post([this, error] {
            if (!m_onError)
                return;
            try {
                std::rethrow_exception(error);
            } catch (const Failure &failure) {
                m_onError(failure);
            } catch (const std::exception &e) {
                m_onError(UnexpectedFailure(QString::fromUtf8(e.what())));
            }
        });
    }

protected:
    void dropHandlers() override
    {
        m_onValue = nullptr;
        m_onError = nullptr;
    }

private:
    std::function<void(const T &)> m_onValue;
    std::function<void(const Failure &)> m_onError;
};

} // namespace detail

// The handle of a listener to a watch: dropping it (or cancel()) stops the deliveries. It must be
// dropped on the thread that started listening.
class [[nodiscard]] WatchSubscription
{
public:
    WatchSubscription() = default;
    explicit WatchSubscription(std::shared_ptr<detail::WatchState> state) : m_state(std::move(state)) {}
    WatchSubscription(WatchSubscription &&) noexcept = default;
    WatchSubscription &operator=(WatchSubscription &&other) noexcept
    {
        if (this != &other) {
            cancel();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    WatchSubscription(const WatchSubscription &) = delete;
    WatchSubscription &operator=(const WatchSubscription &) = delete;
    ~WatchSubscription() { cancel(); }

    void cancel()
    {
        if (m_state)
            std::exchange(m_state, nullptr)->cancel();
    }
    bool isActive() const { return m_state != nullptr; }

private:
    std::shared_ptr<detail::WatchState> m_state;
};

// A stream of values of a watched query: listening delivers the current value at once, then a new
// value after every committed change of a table the query reads, until the subscription is
// dropped. Errors go to onError; the stream stays subscribed after one. Values arrive on the
// listening thread's event loop.
template<typename T>
class WatchStream
{
public:
    using ValueHandler = std::function<void(const T &)>;
    using ErrorHandler = std::function<void(const Failure &)>;
    using Starter = std::function<WatchSubscription(ValueHandler, ErrorHandler)>;

    explicit WatchStream(Starter start) : m_start(std::move(start)) {}

    WatchSubscription listen(ValueHandler onValue, ErrorHandler onError = {}) const
    {
        return m_start(std::move(onValue), std::move(onError));
    }

    // The same stream with every value passed through f (on the listening thread).
    template<typename F, typename U = std::invoke_result_t<F &, const T &>>
    WatchStream<U> map(F f) const
    {
        return WatchStream<U>([start = m_start, f](std::function<void(const U &)> onValue,
                                                   std::function<void(const Failure &)> onError) {
            return start([f, onValue = std::move(onValue)](const T &value) mutable { onValue(f(value)); },
                         std::move(onError));
        });
    }

private:
    Starter m_start;
};

} // namespace ravlo
