#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace ravlo {

// What the global keys do for one screen; any slot may be absent.
struct ScreenCommandSet
{
    std::function<void()> refresh; // F5, Ctrl+R
    std::function<void()> save;    // Ctrl+S
    std::function<void()> submit;  // Ctrl+Enter
    std::function<bool()> escape;  // Esc: whether it handled the key
    std::function<void()> search;  // Ctrl+F
};

// The command sets of the screens that are active now, oldest first. UI thread only.
class ScreenCommandRegistry
{
public:
    using Owner = const void *;

    // Replaces the owner's registration and makes it the most recent one.
    void registerSet(Owner owner, ScreenCommandSet set);
    void unregister(Owner owner);

    // Each slot from the most recent registration that offers it; none without registrations.
    // The set is a copy: later registrations do not change it.
    std::optional<ScreenCommandSet> active() const;
    std::size_t size() const { return m_entries.size(); }

private:
    std::vector<std::pair<Owner, ScreenCommandSet>> m_entries;
};

} // namespace ravlo
