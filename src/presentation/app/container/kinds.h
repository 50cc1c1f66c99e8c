#pragma once

#include "core/utils/watch_stream.h"
#include "presentation/app/container/container.h"
#include "presentation/app/container/failure_pointer.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <memory>

namespace ravlo {

namespace container_detail {

// Publishes how the task ends; a publisher of an overtaken build drops the result.
template<typename U>
QCoro::Task<> publishOutcome(QCoro::Task<U> task, std::function<void(AsyncValue<U>)> publish, std::optional<U> previous)
{
    try {
        U result = co_await std::move(task);
        publish(AsyncValue<U>::data(std::move(result)));
    } catch (...) {
        publish(AsyncValue<U>::failed(std::current_exception(), std::move(previous)));
    }
}

template<typename U>
std::optional<U> previousValueOf(const BuildScope<AsyncValue<U>> &scope)
{
    return scope.previous() ? scope.previous()->value : std::nullopt;
}

} // namespace container_detail

// A one-shot asynchronous entry: loading, then the task's result or its error. A failure is not
// retried until the entry is invalidated or what it watches changes.
template<typename U>
Entry<AsyncValue<U>> futureEntry(QString name, std::function<QCoro::Task<U>(BuildScope<AsyncValue<U>> &)> start,
                                 EntryOptions options = {})
{
    return Entry<AsyncValue<U>>(
        std::move(name),
        [start = std::move(start)](BuildScope<AsyncValue<U>> &scope) {
            auto previous = container_detail::previousValueOf(scope);
            auto task = start(scope);
            container_detail::publishOutcome<U>(std::move(task), scope.publisher(), previous);
            return AsyncValue<U>::pending(std::move(previous));
        },
        options);
}

// A stream entry: loading until the first element, then the latest element or the stream's error.
template<typename U>
Entry<AsyncValue<U>> streamEntry(QString name, std::function<WatchStream<U>(BuildScope<AsyncValue<U>> &)> open,
                                 EntryOptions options = {})
{
    return Entry<AsyncValue<U>>(
        std::move(name),
        [open = std::move(open)](BuildScope<AsyncValue<U>> &scope) {
            auto previous = container_detail::previousValueOf(scope);
            auto stream = open(scope);
            auto publish = scope.publisher();
            auto latest = std::make_shared<std::optional<U>>(previous);
            auto subscription = std::make_shared<WatchSubscription>(stream.listen(
                [publish, latest](const U &value) {
                    *latest = value;
                    publish(AsyncValue<U>::data(value));
                },
                [publish, latest](const Failure &failure) {
                    publish(AsyncValue<U>::failed(failurePointer(failure), *latest));
                }));
            scope.onDispose([subscription] { subscription->cancel(); });
            return AsyncValue<U>::pending(std::move(previous));
        },
        options);
}

// The signal half of a state holder, apart because a template cannot declare signals.
class StateHolderSignals : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void changed();
};

// A controller whose state is asynchronous: load() gives the first state, its operations set the
// following ones. Owned by its entry; operations that outlive it must hold what they use.
template<typename S>
class StateHolder : public StateHolderSignals
{
public:
    using State = S;

    const AsyncValue<S> &state() const { return m_state; }

    // Runs the first load; its result is dropped once the holder is gone.
    void start()
    {
        QPointer<StateHolderSignals> self(this);
        auto task = load();
        container_detail::publishOutcome<S>(
            std::move(task),
            [self, this](AsyncValue<S> state) {
                if (self)
                    setState(std::move(state));
            },
            m_state.value);
    }

    // Before start(): the value to keep while the first load runs.
    void keepValue(std::optional<S> value) { m_state = AsyncValue<S>::pending(std::move(value)); }

protected:
    virtual QCoro::Task<S> load() = 0;

    void setState(AsyncValue<S> state)
    {
        if (container_detail::sameValue(state, m_state))
            return;
        m_state = std::move(state);
        Q_EMIT changed();
    }
    void setValue(S value) { setState(AsyncValue<S>::data(std::move(value))); }

private:
    AsyncValue<S> m_state;
};

// A state-holder entry: watching it gives the state; `holder()` gives the controller itself,
// made once per container (and again only when what its builder watches changes).
template<typename C>
class StateEntry : public Entry<AsyncValue<typename C::State>>
{
public:
    using S = typename C::State;
    using HolderBuilder = std::function<std::shared_ptr<C>(BuildScope<std::shared_ptr<C>> &)>;

    StateEntry(QString name, HolderBuilder make, EntryOptions options = {})
        : StateEntry(std::make_unique<Entry<std::shared_ptr<C>>>(
                         name + QStringLiteral(".holder"),
                         [make = std::move(make)](BuildScope<std::shared_ptr<C>> &scope) {
                             auto holder = make(scope);
                             // A controller made again loads again, keeping its predecessor's value meanwhile.
                             if (scope.previous() && *scope.previous())
                                 holder->keepValue((*scope.previous())->state().value);
                             holder->start();
                             return holder;
                         },
                         options),
                     name, options)
    {
    }

    const Entry<std::shared_ptr<C>> &holder() const { return *m_holder; }
    const EntryBase &invalidationTarget() const override { return *m_holder; }

private:
    StateEntry(std::unique_ptr<Entry<std::shared_ptr<C>>> holder, QString name, EntryOptions options)
        : Entry<AsyncValue<S>>(
              std::move(name),
              [h = holder.get()](BuildScope<AsyncValue<S>> &scope) {
                  auto controller = scope.watch(*h);
                  auto publish = scope.publisher();
                  auto connection = QObject::connect(controller.get(), &StateHolderSignals::changed, controller.get(),
                                                     [publish, raw = controller.get()] { publish(raw->state()); });
                  scope.onDispose([connection] { QObject::disconnect(connection); });
                  return controller->state();
              },
              options),
          m_holder(std::move(holder))
    {
    }

    std::unique_ptr<Entry<std::shared_ptr<C>>> m_holder;
};

// One entry per key; equal keys give the same entry, so the key is part of its identity.
template<typename E, typename K>
class Family
{
public:
    using Make = std::function<E(const K &)>;
    explicit Family(Make make) : m_make(std::move(make)) {}
    Family(const Family &) = delete;
    Family &operator=(const Family &) = delete;

    const E &operator()(const K &key) const
    {
        auto it = m_entries.find(key);
        if (it == m_entries.end())
            it = m_entries.emplace(key, std::make_shared<E>(m_make(key)));
        return **it;
    }

private:
    Make m_make;
    mutable QHash<K, std::shared_ptr<E>> m_entries;
};

} // namespace ravlo
