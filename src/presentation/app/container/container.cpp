#include "presentation/app/container/container.h"

#include <QTimer>

#include <algorithm>

namespace ravlo {

using container_detail::NodeBase;
using Freshness = NodeBase::Freshness;

Container::Container(std::vector<Override> overrides) : m_context(std::make_unique<QObject>())
{
    for (auto &o : overrides)
        m_overrides[o.entry] = std::move(o.builder);
}

Container::~Container()
{
    m_closing = true;
    // Dependents go before what they watch; among the rest, the latest built goes first.
    while (!m_nodes.empty()) {
        NodeBase *next = nullptr;
        for (const auto &[entry, node] : m_nodes) {
            if (node->m_liveDependents > 0)
                continue;
            if (!next || node->order > next->order)
                next = node.get();
        }
        if (!next) // a cycle cannot be built, so this is unreachable; release the rest as they are
            next = m_nodes.begin()->second.get();
        release(*next);
    }
}

NodeBase &Container::node(const EntryBase &entry)
{
    if (m_closing)
        throw std::logic_error("The container is being released: " + entry.name().toStdString());
    auto it = m_nodes.find(&entry);
    if (it == m_nodes.end()) {
        const auto o = m_overrides.find(&entry);
        auto made = entry.makeNode(*this, o == m_overrides.end() ? nullptr : &o->second);
        it = m_nodes.emplace(&entry, std::move(made)).first;
    }
    return *it->second;
}

void Container::ensureFresh(NodeBase &node)
{
    if (node.building)
        throw std::logic_error("An entry depends on itself: " + node.entry().name().toStdString());
    if (!node.built) {
        node.rebuild();
        return;
    }
    if (node.freshness == Freshness::check) {
        // Bring what it watches up to date; one that changed marks it dirty.
        const auto sources = node.m_sources;
        for (auto *source : sources) {
            ensureFresh(*source);
            if (node.freshness == Freshness::dirty)
                break;
        }
        if (node.freshness == Freshness::check)
            node.freshness = Freshness::clean;
    }
    if (node.freshness == Freshness::dirty)
        node.rebuild();
}

void Container::markDirty(NodeBase &node)
{
    if (node.building) {
        node.dirtiedWhileBuilding = true;
        return;
    }
    if (node.freshness != Freshness::dirty) {
        node.freshness = Freshness::dirty;
        propagateCheck(node);
    }
    if (node.hasListeners())
        scheduleFlush();
}

void Container::propagateCheck(NodeBase &node)
{
    for (const auto &edge : node.m_dependents) {
        if (!NodeBase::isLive(edge))
            continue;
        NodeBase &dependent = *edge.dependent;
        if (dependent.freshness != Freshness::clean)
            continue;
        dependent.freshness = Freshness::check;
        if (dependent.hasListeners())
            scheduleFlush();
        propagateCheck(dependent);
    }
}

void Container::invalidate(const EntryBase &entry)
{
    if (auto it = m_nodes.find(&entry.invalidationTarget()); it != m_nodes.end() && it->second->built)
        markDirty(*it->second);
}

void Container::scheduleFlush()
{
    if (m_flushScheduled || m_closing)
        return;
    m_flushScheduled = true;
    QMetaObject::invokeMethod(m_context.get(), [this] { flush(); }, Qt::QueuedConnection);
}

void Container::flush()
{
    m_flushScheduled = false;
    // Sources before dependents, so each stale entry is rebuilt at most once in the pass.
    std::vector<std::pair<std::uint64_t, const EntryBase *>> stale;
    for (const auto &[entry, node] : m_nodes) {
        if (node->hasListeners() && node->freshness != Freshness::clean)
            stale.emplace_back(node->order, entry);
    }
    std::sort(stale.begin(), stale.end());
    for (const auto &[order, entry] : stale) {
        // A listener of an earlier one may have released it.
        if (auto it = m_nodes.find(entry); it != m_nodes.end())
            ensureFresh(*it->second);
    }
}

void Container::unlinkSources(NodeBase &node)
{
    const auto sources = std::exchange(node.m_sources, {});
    for (auto *source : sources) {
        --source->m_liveDependents;
        scheduleDisposeCheck(*source);
    }
}

void Container::builtOnce(NodeBase &node)
{
    node.order = m_nextOrder++;
}

void Container::scheduleDisposeCheck(NodeBase &node)
{
    if (m_closing || !node.entry().autoDispose() || node.observerCount() > 0 || node.disposeScheduled)
        return;
    node.disposeScheduled = true;
    // One turn late, so a subscriber that comes back in the same turn keeps the entry.
    QTimer::singleShot(0, m_context.get(), [this, entry = &node.entry(), token = node.aliveToken()] {
        disposeIfUnobserved(entry, token);
    });
}

void Container::disposeIfUnobserved(const EntryBase *entry, std::weak_ptr<int> token)
{
    if (token.expired())
        return;
    auto it = m_nodes.find(entry);
    if (it == m_nodes.end())
        return;
    NodeBase &node = *it->second;
    node.disposeScheduled = false;
    if (node.observerCount() == 0 && !node.building)
        release(node);
}

void Container::release(NodeBase &node)
{
    auto actions = std::exchange(node.m_releaseActions, {});
    for (auto &action : actions)
        action();
    // The sources forget this node for good: it is about to go.
    for (auto *source : node.m_sources)
        std::erase_if(source->m_dependents, [&node](const NodeBase::Edge &e) { return e.dependent == &node; });
    unlinkSources(node);
    // Dependents of a released entry were released first, so none is left pointing at it.
    m_nodes.erase(&node.entry());
}

} // namespace ravlo
