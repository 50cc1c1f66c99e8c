#pragma once

#include "presentation/app/container/async_value.h"
#include "presentation/app/container/node.h"

#include <QObject>
#include <QString>

#include <any>
#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace ravlo {

template<typename T> class Entry;
template<typename T> class BuildScope;

namespace container_detail {

// Value equality where the type defines it, identity (a fresh build always differs) otherwise.
template<typename T>
bool sameValue(const T &a, const T &b)
{
    if constexpr (std::equality_comparable<T>)
        return a == b;
    else
        return false;
}

template<typename T> class NodeOf;

} // namespace container_detail

struct EntryOptions
{
    // Released one event-loop turn after nothing observes it any more.
    bool autoDispose = false;
};

// A named declaration of a value that exists once per container; its identity is its address.
class EntryBase
{
public:
    EntryBase(QString name, EntryOptions options) : m_name(std::move(name)), m_options(options) {}
    virtual ~EntryBase() = default;
    EntryBase(const EntryBase &) = delete;
    EntryBase &operator=(const EntryBase &) = delete;
    EntryBase(EntryBase &&) = default;

    const QString &name() const { return m_name; }
    bool autoDispose() const { return m_options.autoDispose; }
    // What invalidating this entry builds again (a state holder's controller, for its entry).
    virtual const EntryBase &invalidationTarget() const { return *this; }

private:
    friend class Container;
    // The builder stored in an override is a std::function of the entry's own builder type.
    virtual std::unique_ptr<container_detail::NodeBase> makeNode(Container &container,
                                                                 const std::any *overrideBuilder) const = 0;

    QString m_name;
    EntryOptions m_options;
};

// An entry replaced for one container.
struct Override
{
    const EntryBase *entry = nullptr;
    std::any builder;
};

template<typename T>
class Entry : public EntryBase
{
public:
    using Builder = std::function<T(BuildScope<T> &)>;

    Entry(QString name, Builder build, EntryOptions options = {})
        : EntryBase(std::move(name), options), m_build(std::move(build))
    {
    }
    Entry(Entry &&) = default;

    Override overrideWith(T value) const
    {
        return {this, Builder([value = std::move(value)](BuildScope<T> &) { return value; })};
    }
    Override overrideWithBuilder(Builder build) const { return {this, std::move(build)}; }

private:
    std::unique_ptr<container_detail::NodeBase> makeNode(Container &container,
                                                         const std::any *overrideBuilder) const override;

    Builder m_build;
};

// Holds the nodes of one generation of entries. Used on one thread, which runs an event loop.
class Container final
{
public:
    explicit Container(std::vector<Override> overrides = {});
    ~Container();
    Container(const Container &) = delete;
    Container &operator=(const Container &) = delete;

    // The entry's current value, built or rebuilt first when needed; an entry that failed throws
    // its error. No dependency is recorded.
    template<typename T>
    T read(const Entry<T> &entry)
    {
        auto &node = nodeOf(entry);
        ensureFresh(node);
        T result = node.get();
        scheduleDisposeCheck(node);
        return result;
    }

    // Runs onChange with every new value that differs from the last one until the subscription
    // is dropped; builds the entry now, and calls onChange at once when fireImmediately and the
    // entry has a value.
    template<typename T>
    Subscription listen(const Entry<T> &entry, std::function<void(const T &)> onChange, bool fireImmediately = false)
    {
        auto &node = nodeOf(entry);
        auto subscription = node.addListener(std::move(onChange));
        ensureFresh(node);
        if (fireImmediately && node.hasValue())
            node.notifyOne(subscription.first);
        return std::move(subscription.second);
    }

    // Marks the entry stale: it is rebuilt when next read, or in the next pass when listened.
    void invalidate(const EntryBase &entry);
    // Whether the entry currently has a node (built and not released).
    bool contains(const EntryBase &entry) const { return m_nodes.contains(&entry); }

    // For the nodes.
    void ensureFresh(container_detail::NodeBase &node);
    void markDirty(container_detail::NodeBase &node);
    void unlinkSources(container_detail::NodeBase &node);
    void scheduleDisposeCheck(container_detail::NodeBase &node);
    void builtOnce(container_detail::NodeBase &node);
    QObject *context() const { return m_context.get(); }

    template<typename T>
    container_detail::NodeOf<T> &nodeOf(const Entry<T> &entry)
    {
        return static_cast<container_detail::NodeOf<T> &>(node(entry));
    }

private:
    container_detail::NodeBase &node(const EntryBase &entry);
    void propagateCheck(container_detail::NodeBase &node);
    void scheduleFlush();
    void flush();
    void disposeIfUnobserved(const EntryBase *entry, std::weak_ptr<int> token);
    void release(container_detail::NodeBase &node);

    std::unique_ptr<QObject> m_context;
    std::unordered_map<const EntryBase *, std::any> m_overrides;
    std::unordered_map<const EntryBase *, std::unique_ptr<container_detail::NodeBase>> m_nodes;
    std::uint64_t m_nextOrder = 1;
    bool m_flushScheduled = false;
    bool m_closing = false;
};

// What a builder uses: watch (rebuilt on change), a watch of one selected field, read once,
// listen, and release actions.
template<typename T>
class BuildScope
{
public:
    explicit BuildScope(container_detail::NodeOf<T> &self) : m_self(self) {}

    template<typename S>
    S watch(const Entry<S> &entry)
    {
        auto &source = link(entry, [] { return true; });
        return source.get();
    }

    // Only a change of the selected field rebuilds this entry.
    template<typename S, typename F>
    std::decay_t<std::invoke_result_t<F &, const S &>> watch(const Entry<S> &entry, F select)
    {
        using Field = std::decay_t<std::invoke_result_t<F &, const S &>>;
        auto &source = container().nodeOf(entry);
        container().ensureFresh(source);
        auto seen = std::make_shared<std::optional<Field>>();
        if (source.hasValue())
            *seen = select(source.value());
        link(entry, [&source, seen, select]() mutable {
            if (!source.hasValue())
                return seen->has_value();
            return !seen->has_value() || !container_detail::sameValue(**seen, select(source.value()));
        });
        source.get(); // rethrows the source's error
        return **seen;
    }

    template<typename S>
    S read(const Entry<S> &entry)
    {
        return container().read(entry);
    }

    // The callback runs on every change of the entry until this entry is rebuilt or released.
    template<typename S>
    void listen(const Entry<S> &entry, std::function<void(const S &)> onChange)
    {
        auto subscription = std::make_shared<Subscription>(container().listen(entry, std::move(onChange)));
        onDispose([subscription] { subscription->cancel(); });
    }

    // Runs when this build is released: before a rebuild, or when the node is released.
    void onDispose(std::function<void()> action) { m_self.addReleaseAction(std::move(action)); }

    // The value of the previous build, if any, while building again.
    const std::optional<T> &previous() const { return m_self.previousValue(); }

    // Sets this entry's value later (an asynchronous result); dropped once a newer build started
    // or the entry was released.
    std::function<void(T)> publisher() { return m_self.publisher(); }

    Container &container() { return m_self.container(); }

private:
    template<typename S>
    container_detail::NodeOf<S> &link(const Entry<S> &entry, std::function<bool()> differs)
    {
        auto &source = container().nodeOf(entry);
        container().ensureFresh(source);
        m_self.addSource(source, std::move(differs));
        return source;
    }

    container_detail::NodeOf<T> &m_self;
};

namespace container_detail {

template<typename T>
class NodeOf final : public NodeBase
{
public:
    NodeOf(Container &container, const EntryBase &entry, typename Entry<T>::Builder build)
        : NodeBase(container, entry), m_build(std::move(build))
    {
    }

    bool hasValue() const { return m_value.has_value(); }
    const T &value() const { return *m_value; }
    const T &get() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return *m_value;
    }
    const std::optional<T> &previousValue() const { return m_value; }

    void rebuild() override
    {
        building = true;
        ++buildId;
        runReleaseActions();
        m_container.unlinkSources(*this);
        std::optional<T> next;
        std::exception_ptr error;
        try {
            BuildScope<T> scope(*this);
            next.emplace(m_build(scope));
        } catch (...) {
            error = std::current_exception();
        }
        building = false;
        freshness = Freshness::clean;
        const bool first = !built;
        built = true;
        if (first)
            m_container.builtOnce(*this);
        if (m_pending && !error)
            next = std::exchange(m_pending, std::nullopt);
        m_pending.reset();
        if (error)
            setError(error);
        else
            setValue(std::move(*next), first);
        if (std::exchange(dirtiedWhileBuilding, false))
            m_container.markDirty(*this);
    }

    void addReleaseAction(std::function<void()> action) { m_releaseActions.push_back(std::move(action)); }

    void runReleaseActions()
    {
        auto actions = std::exchange(m_releaseActions, {});
        for (auto &action : actions)
            action();
    }

    std::function<void(T)> publisher()
    {
        return [token = aliveToken(), self = this, id = buildId](T value) {
            if (token.expired() || self->buildId != id)
                return;
            if (self->building) {
                self->m_pending = std::move(value);
                return;
            }
            self->setValue(std::move(value), false);
        };
    }

    std::pair<std::uint64_t, Subscription> addListener(std::function<void(const T &)> onChange)
    {
        const auto id = m_nextListenerId++;
        m_listeners.emplace(id, [this, onChange = std::move(onChange)] {
            if (m_value && !m_error)
                onChange(*m_value);
        });
        return {id, Subscription([token = aliveToken(), self = this, id] {
                    if (token.expired())
                        return;
                    self->m_listeners.erase(id);
                    self->m_container.scheduleDisposeCheck(*self);
                })};
    }

    void notifyOne(std::uint64_t id)
    {
        if (auto it = m_listeners.find(id); it != m_listeners.end())
            it->second();
    }

private:
    void setValue(T value, bool first)
    {
        if (!first && !m_error && m_value && sameValue(*m_value, value))
            return;
        m_error = nullptr;
        // The old value goes only after the new one is in place, so nothing sees it half-released.
        [[maybe_unused]] auto old = std::exchange(m_value, std::optional<T>(std::move(value)));
        if (!first)
            changed();
    }

    void setError(std::exception_ptr error)
    {
        m_error = error;
        changed();
    }

    // Dependents whose watched part differs become stale; listeners hear of the new value.
    // Marking rebuilds nothing at once, so the edges cannot change during the walk.
    void changed()
    {
        dropStaleEdges();
        for (const auto &edge : m_dependents) {
            if (edge.differs())
                m_container.markDirty(*edge.dependent);
        }
        if (m_listeners.empty())
            return;
        std::vector<std::uint64_t> ids;
        ids.reserve(m_listeners.size());
        for (const auto &[id, fn] : m_listeners)
            ids.push_back(id);
        const auto token = aliveToken();
        for (auto id : ids) {
            if (token.expired())
                return;
            notifyOne(id);
        }
    }

    typename Entry<T>::Builder m_build;
    std::optional<T> m_value;
    std::exception_ptr m_error;
    std::optional<T> m_pending;
};

} // namespace container_detail

template<typename T>
std::unique_ptr<container_detail::NodeBase> Entry<T>::makeNode(Container &container, const std::any *overrideBuilder) const
{
    const Builder &build = overrideBuilder ? std::any_cast<const Builder &>(*overrideBuilder) : m_build;
    return std::make_unique<container_detail::NodeOf<T>>(container, *this, build);
}

} // namespace ravlo
