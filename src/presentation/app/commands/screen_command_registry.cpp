/*
 * Merges the registered command sets slot by slot, so a newer set hides an older one only where it
 * offers a command.
 */
#include "presentation/app/commands/screen_command_registry.h"

#include <algorithm>

namespace ravlo {

void ScreenCommandRegistry::registerSet(Owner owner, ScreenCommandSet set)
{
    // Erasing first keeps one entry per owner and moves a repeated registration to the end.
    unregister(owner);
    m_entries.emplace_back(owner, std::move(set));
}

void ScreenCommandRegistry::unregister(Owner owner)
{
    std::erase_if(m_entries, [owner](const auto &entry) { return entry.first == owner; });
}

std::optional<ScreenCommandSet> ScreenCommandRegistry::active() const
{
    if (m_entries.empty())
        return std::nullopt;
    ScreenCommandSet merged;
    auto take = [](auto &slot, const auto &offered) {
        if (!slot && offered)
            slot = offered;
    };
    // Newest first, because take never overwrites a filled slot.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        take(merged.refresh, it->second.refresh);
        take(merged.save, it->second.save);
        take(merged.submit, it->second.submit);
        take(merged.escape, it->second.escape);
        take(merged.search, it->second.search);
    }
    return merged;
}

} // namespace ravlo
