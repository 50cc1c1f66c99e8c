#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <memory>
#include <vector>

namespace ravlo {

class Container;
class EntryBase;

namespace container_detail {

// The live state of one entry in one container. Nodes form a graph: an edge from a source to a
// dependent exists while the dependent's last build watched the source.
class NodeBase
{
public:
    enum class Freshness { clean, check, dirty };

    struct Edge
    {
        NodeBase *dependent;
        std::uint64_t buildId; // the dependent's build that watched; later builds make it stale
        // Whether the source's new value matters to the dependent (a watch of one field compares
        // that field; a plain watch always does, as the source reports only values that differ).
        std::function<bool()> differs;
    };

    NodeBase(Container &container, const EntryBase &entry) : m_container(container), m_entry(entry) {}
    virtual ~NodeBase() = default;
    NodeBase(const NodeBase &) = delete;
    NodeBase &operator=(const NodeBase &) = delete;

    const EntryBase &entry() const { return m_entry; }
    Container &container() const { return m_container; }
    std::weak_ptr<int> aliveToken() const { return m_alive; }

    // Builds the entry again: release actions first, then the builder; dependents and listeners
    // hear of the result only when it differs.
    virtual void rebuild() = 0;

    // This node watches the source from now until its next build. Edges of earlier builds are
    // left behind and dropped on the next walk, so a rebuild costs no search.
    void addSource(NodeBase &source, std::function<bool()> differs)
    {
        if (source.m_dependents.size() >= 2 * source.m_liveDependents + 8)
            source.dropStaleEdges();
        source.m_dependents.push_back({this, buildId, std::move(differs)});
        ++source.m_liveDependents;
        m_sources.push_back(&source);
    }
    static bool isLive(const Edge &edge) { return edge.dependent->buildId == edge.buildId; }
    void dropStaleEdges()
    {
        std::erase_if(m_dependents, [](const Edge &e) { return !isLive(e); });
    }

    std::size_t observerCount() const { return m_liveDependents + m_listeners.size(); }
    bool hasListeners() const { return !m_listeners.empty(); }

    Freshness freshness = Freshness::dirty;
    bool built = false;
    bool building = false;
    bool dirtiedWhileBuilding = false;
    bool disposeScheduled = false;
    std::uint64_t order = 0;   // completion of the first build, for release in reverse order
    std::uint64_t buildId = 0; // the build whose results may still be published

protected:
    friend class ::ravlo::Container;

    Container &m_container;
    const EntryBase &m_entry;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    std::vector<Edge> m_dependents;
    std::size_t m_liveDependents = 0;
    std::vector<NodeBase *> m_sources;
    std::vector<std::function<void()>> m_releaseActions;
    std::map<std::uint64_t, std::function<void()>> m_listeners;
    std::uint64_t m_nextListenerId = 1;
};

} // namespace container_detail

// The handle of a listener: dropping it (or cancel()) ends the listening. Safe to drop after its
// container is gone.
class [[nodiscard]] Subscription
{
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    Subscription(Subscription &&other) noexcept : m_cancel(std::exchange(other.m_cancel, nullptr)) {}
    Subscription &operator=(Subscription &&other) noexcept
    {
        if (this != &other) {
            cancel();
            m_cancel = std::exchange(other.m_cancel, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription() { cancel(); }

    void cancel()
    {
        if (auto fn = std::exchange(m_cancel, nullptr))
            fn();
    }
    bool isActive() const { return static_cast<bool>(m_cancel); }

private:
    std::function<void()> m_cancel;
};

} // namespace ravlo
