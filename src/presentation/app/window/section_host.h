#pragma once

#include "l10n/app_localizations.h"
#include "presentation/app/router/route_table.h"

#include <QHash>
#include <QStackedWidget>

#include <array>
#include <functional>
#include <optional>

namespace ravlo {

class AppServices;
class Router;

// A page of a section stack: made once per key, handed new arguments when shown again.
class ScreenPage : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void setArgs(const Page &page) = 0;
};

// Makes the screen of a page.
using ScreenFactory = std::function<ScreenPage *(AppServices &, const Page &)>;

// The screens the features registered at start-up, each with its name and its maker. The frame
// knows none of them: a screen no feature registered shows a placeholder naming its section and
// its location.
class ScreenRegistry
{
public:
    void add(Screen screen, std::function<QString(const AppLocalizations &)> name, ScreenFactory make);
    bool has(Screen screen) const { return m_entries.contains(screen); }
    ScreenPage *make(AppServices &services, const Page &page) const;
    // The registered name, else the section's, else none.
    std::optional<QString> name(Screen screen, const AppLocalizations &l10n) const;

private:
    struct Entry
    {
        std::function<QString(const AppLocalizations &)> name;
        ScreenFactory make;
    };
    QHash<Screen, Entry> m_entries;
};

// The registry the window starts with: start-up fills it once, before the first window.
ScreenRegistry &screenRegistry();

// One section's navigation stack: its pages by key, the top one shown.
class NavStack final : public QStackedWidget
{
    Q_OBJECT
public:
    NavStack(AppServices &services, const ScreenRegistry &screens, QWidget *parent = nullptr);
    // Makes the pages missing from the stack, drops those no longer in it, shows the top one.
    void sync(const QList<Page> &stack);
    ScreenPage *page(const QString &key) const { return m_pages.value(key); }

private:
    AppServices &m_services;
    const ScreenRegistry &m_screens;
    QHash<QString, ScreenPage *> m_pages;
};

// The section stacks and the setup page, each made when first shown, following the router.
class SectionHost final : public QStackedWidget
{
    Q_OBJECT
public:
    SectionHost(AppServices &services, Router &router, ScreenRegistry screens, QWidget *parent = nullptr);
    NavStack *stack(int section) const { return m_stacks[section]; }
    // The page the router shows.
    ScreenPage *activePage() const;

private:
    void follow();

    AppServices &m_services;
    Router &m_router;
    ScreenRegistry m_screens;
    std::array<NavStack *, 6> m_stacks{};
    NavStack *m_outside = nullptr;
};

} // namespace ravlo
