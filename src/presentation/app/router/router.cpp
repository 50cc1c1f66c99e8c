#include "presentation/app/router/router.h"

#include "core/logging/logger.h"
#include "presentation/app/router/app_routes.h"

namespace ravlo {

Router::Router(Guard guard, const QString &initialLocation, QObject *parent)
    : QObject(parent), m_guard(std::move(guard))
{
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
        if (!next || *next == text)
            break;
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
    const QString before = m_location.isNull() ? QString() : activePage().key;
    const auto beforeSection = m_section;
    m_section = match->section;
    if (m_section) {
        const QList<Page> &shown = m_stacks[*m_section];
        Page &top = match->stack.last();
        if (opensCopy(top)) {
            if (again && !shown.isEmpty() && shown.constLast().location == top.location)
                match->stack = shown;
            else
                openAnew(top, ++m_openings);
        }
        m_stacks[*m_section] = std::move(match->stack);
        m_lastLocations[*m_section] = text;
    } else {
        m_outside = match->stack.constLast();
    }
    const bool moved = m_location != text;
    m_location = text;
    if (moved)
        Q_EMIT locationChanged(m_location);
    if (before != activePage().key || beforeSection != m_section)
        Q_EMIT activePageChanged(activePage().key);
    return true;
}

bool Router::goSection(int index)
{
    if (index < 0 || index >= sectionCount)
        return false;
    return navigate(m_section == index ? sectionPaths()[index] : m_lastLocations[index], true);
}

void Router::refresh()
{
    ++m_refreshCount;
    navigate(m_location, true);
}

Router::Guard connectionGuard(std::function<std::optional<bool>()> connected)
{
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
