#pragma once

#include "presentation/app/router/route_table.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <optional>

namespace ravlo {

// The router over text locations: one navigation stack per section, kept while the user switches
// sections, and "/setup" outside them. Every navigation passes the guard.
class Router final : public QObject
{
    Q_OBJECT
public:
    // The location to go to instead, or none to stay.
    using Guard = std::function<std::optional<QString>(const Location &)>;
    static constexpr int maxRedirects = 5;
    static constexpr int sectionCount = 6;

    explicit Router(Guard guard, const QString &initialLocation = QStringLiteral("/dashboard"),
                    QObject *parent = nullptr);

    // Goes to the location after the guard; false (and nowhere) when no route has its path or the
    // guard redirects more than maxRedirects times in a row. A copy's location opens a new copy.
    bool go(const QString &location);
    // Shows the section as the user left it, or its home when it is already the current one.
    bool goSection(int index);
    // Runs the guard again for the current location (a change of what it reads).
    void refresh();

    // Asked, with the location asked for, before a navigation drops the page of that key from
    // its section's stack: true holds the navigation back (the page asks the user, then goes on
    // or not). It lasts while its owner (the page) lives.
    using LeaveCheck = std::function<bool(const QString &target)>;
    void setLeaveCheck(const QString &pageKey, QObject *owner, LeaveCheck check);

    int refreshCount() const { return m_refreshCount; }
    const QString &location() const { return m_location; }
    std::optional<int> currentSection() const { return m_section; }
    const QList<Page> &stack(int section) const { return m_stacks.at(section); }
    // The page the user sees: the top of the current section's stack, or the setup page.
    const Page &activePage() const;

Q_SIGNALS:
    void locationChanged(const QString &location);
    // Another page became the active one (a page of another key or section).
    void activePageChanged(const QString &key);

private:
    // `again`: the location is shown again as it was left (a section's return, a refresh), so a
    // copy open there stays the same copy.
    bool navigate(const QString &target, bool again);

    Guard m_guard;
    QString m_location;
    std::optional<int> m_section;
    Page m_outside; // "/setup"
    std::array<QList<Page>, sectionCount> m_stacks;
    std::array<QString, sectionCount> m_lastLocations;
    int m_refreshCount = 0;
    int m_openings = 0;
    struct HeldLeave
    {
        QPointer<QObject> owner;
        LeaveCheck check;
    };
    QHash<QString, HeldLeave> m_leaveChecks;
};

// The guard of the application: while the saved connection is unknown (first load running, or
// failed without a value) nothing is redirected; without a connection everything leads to
// "/setup", with one "/setup" leads to "/dashboard". `connected` reads the connection's state.
Router::Guard connectionGuard(std::function<std::optional<bool>()> connected);

} // namespace ravlo
