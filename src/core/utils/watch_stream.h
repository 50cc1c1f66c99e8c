#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace ravlo {

// Keeps a subscription alive; dropping (or resetting) it cancels the subscription, after which
// no callback runs. Move-only.
class WatchHandle
{
public:
    WatchHandle() = default;
    explicit WatchHandle(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    WatchHandle(const WatchHandle &) = delete;
    WatchHandle &operator=(const WatchHandle &) = delete;
    WatchHandle(WatchHandle &&other) noexcept : m_cancel(std::exchange(other.m_cancel, {})) {}
    WatchHandle &operator=(WatchHandle &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    ~WatchHandle() { reset(); }

    bool isActive() const { return bool(m_cancel); }
    void reset()
    {
        if (auto cancel = std::exchange(m_cancel, {}))
            cancel();
    }

private:
    std::function<void()> m_cancel;
};

// A stream of values of a watched query: a listener gets the current value as soon as it is
// known and a new value after every change, until its handle is dropped. Each listen starts its
// own subscription; a stream is a cheap copyable recipe.
template<typename T>
class WatchStream
{
public:
    using OnValue = std::function<void(const T &)>;
    using OnError = std::function<void(std::exception_ptr)>;
    using Start = std::function<WatchHandle(OnValue, OnError)>;

    WatchStream() = default;
    explicit WatchStream(Start start) : m_start(std::move(start)) {}

    WatchHandle listen(OnValue onValue, OnError onError = {}) const
    {
        if (!m_start)
            return {};
        return m_start(std::move(onValue), onError ? std::move(onError) : OnError([](std::exception_ptr) {}));
    }

    // A stream of f(value) for every value of this one.
    template<typename F>
    auto map(F f) const -> WatchStream<std::decay_t<std::invoke_result_t<F, const T &>>>
    {
        using U = std::decay_t<std::invoke_result_t<F, const T &>>;
        auto start = m_start;
        return WatchStream<U>([start, f](typename WatchStream<U>::OnValue onValue, OnError onError) {
            if (!start)
                return WatchHandle();
            return start([f, onValue](const T &value) { onValue(f(value)); }, std::move(onError));
        });
    }

private:
    Start m_start;
};

// A value held in memory that can be watched: every listener gets the current value at once and
// each later value. Listeners added or removed during a notification are handled safely.
template<typename T>
class WatchedValue
{
public:
    explicit WatchedValue(T initial = T()) : m_state(std::make_shared<State>(std::move(initial))) {}

    const T &value() const { return m_state->value; }

    void set(T value)
    {
        m_state->value = std::move(value);
        const auto listeners = m_state->listeners; // a copy: callbacks may cancel themselves
        for (const auto &[id, listener] : listeners) {
            if (m_state->listeners.contains(id))
                listener(m_state->value);
        }
    }

    WatchStream<T> stream() const
    {
        std::weak_ptr<State> weak = m_state;
        return WatchStream<T>([weak](typename WatchStream<T>::OnValue onValue, typename WatchStream<T>::OnError) {
            auto state = weak.lock();
            if (!state)
                return WatchHandle();
            const auto id = state->nextId++;
            state->listeners.emplace(id, onValue);
            onValue(state->value);
            return WatchHandle([weak, id] {
                if (auto s = weak.lock())
                    s->listeners.erase(id);
            });
        });
    }

private:
    struct State
    {
        explicit State(T v) : value(std::move(v)) {}
        T value;
        unsigned long long nextId = 0;
        std::map<unsigned long long, typename WatchStream<T>::OnValue> listeners;
    };
    std::shared_ptr<State> m_state;
};

} // namespace ravlo
