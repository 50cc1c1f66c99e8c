/*
 * Keeps a page stack and a last location for each section, plus one page outside the sections, and
 * moves between them. Requests from go, goSection and refresh all end in navigate, which follows
 * the guard's redirects, matches the route, asks the leave checks and only then changes what is
 * shown. A refusal at any of these steps answers false and leaves the shown page in place.
 */
#include "presentation/app/router/router.h"

#include "core/logging/logger.h"
#include "presentation/app/router/app_routes.h"

#include <algorithm>

namespace ravlo {

Router::Router(Guard guard, const QString &initialLocation, QObject *parent)
    : QObject(parent), m_guard(std::move(guard))
{
    // Each stack is filled before the first navigation, because activePage takes the last page of
    // a list and needs one there. The section paths and the setup path must therefore stay in the
    // route table.
    for (int i = 0; i < sectionCount; ++i) {
        m_lastLocations[i] = sectionPaths()[i];
        m_stacks[i] = matchRoute(Location::parse(m_lastLocations[i]))->stack;
    }
    m_outside = matchRoute(Location::parse(AppRoutes::setup))->stack.constLast();
    go(initialLocation);
}

const Page &Router::activePage() const
{
    return m_section ? m_stacks[*m_section].constLast() : m_outside;
}

bool Router::go(const QString &target)
{
    return navigate(target, false);
}

bool Router::navigate(const QString &target, bool again)
{
    auto location = Location::parse(target);
    QString text = target;
    for (int redirects = 0;; ++redirects) {
        const auto next = m_guard ? m_guard(location) : std::nullopt;
        // A guard that answers with the location already reached counts as agreement, not as
        // another redirect.
        if (!next || *next == text)
            break;
        // Stops two guard answers that point at each other from looping forever.
        if (redirects == maxRedirects) {
            Logger::get(u"App").severe(QStringLiteral("Too many redirects from ") + target);
            return false;
        }
        text = *next;
        location = Location::parse(text);
    }
    auto match = matchRoute(location);
    if (!match) {
        Logger::get(u"App").warning(QStringLiteral("No route for ") + location.path);
        return false;
    }
    if (match->section) {
        const QList<Page> &shown = m_stacks[*match->section];
        Page &top = match->stack.last();
        if (opensCopy(top)) {
            // Returning to a section or refreshing keeps the copy already open; a plain go to the
            // same location starts another one.
            if (again && !shown.isEmpty() && shown.constLast().location == top.location)
                match->stack = shown;
            else
                openAnew(top, ++m_openings);
        }
        // A page that would be dropped may hold the navigation back.
        for (const Page &page : shown) {
            // Only pages of the target section can be dropped, since other sections keep their
            // stacks. Going from an open draft to "/invoices" keeps the home and asks the draft's
            // check.
            const auto kept = std::find_if(match->stack.cbegin(), match->stack.cend(),
                                           [&page](const Page &next) { return next.key == page.key; });
            if (kept != match->stack.cend())
                continue;
            const auto held = m_leaveChecks.constFind(page.key);
            if (held == m_leaveChecks.cend())
                continue;
            // A check whose owner is gone is removed without being asked.
            if (!held->owner) {
                m_leaveChecks.erase(held);
                continue;
            }
            // A copy: the check may drop itself while it runs.
            if (const LeaveCheck check = held->check; check(text))
                return false;
        }
    }
    // Before the first navigation the key is empty, so that navigation is sure to announce its
    // page.
    const QString before = m_location.isNull() ? QString() : activePage().key;
    const auto beforeSection = m_section;
    m_section = match->section;
    if (m_section) {
        m_stacks[*m_section] = std::move(match->stack);
        m_lastLocations[*m_section] = text;
    } else {
        m_outside = match->stack.constLast();
    }
    const bool moved = m_location != text;
    m_location = text;
    if (moved)
        Q_EMIT locationChanged(m_location);
    // Going from "/receipts" to "/receipts?tab=eta" changes the location but not the key, so only
    // locationChanged is sent.
    if (before != activePage().key || beforeSection != m_section)
        Q_EMIT activePageChanged(activePage().key);
    return true;
}

bool Router::goSection(int index)
{
    if (index < 0 || index >= sectionCount)
        return false;
    // Choosing the section already shown leads to its home; another section reopens where it was
    // left.
    return navigate(m_section == index ? sectionPaths()[index] : m_lastLocations[index], true);
}

void Router::setLeaveCheck(const QString &pageKey, QObject *owner, LeaveCheck check)
{
    if (owner && check)
        m_leaveChecks.insert(pageKey, HeldLeave{owner, std::move(check)});
    else
        m_leaveChecks.remove(pageKey);
}

// Runs the guard again on the current location, so a changed connection state can redirect from
// here.
void Router::refresh()
{
    ++m_refreshCount;
    navigate(m_location, true);
}

Router::Guard connectionGuard(std::function<std::optional<bool>()> connected)
{
    // An unknown state lets the location stand. Neither redirect target is redirected again in the
    // same state, so one step settles it.
    return [connected = std::move(connected)](const Location &location) -> std::optional<QString> {
        const auto state = connected();
        if (!state)
            return std::nullopt;
        const bool atSetup = location.path == AppRoutes::setup;
        if (!*state && !atSetup)
            return AppRoutes::setup;
        if (*state && atSetup)
            return AppRoutes::dashboard;
        return std::nullopt;
    };
}

} // namespace ravlo
