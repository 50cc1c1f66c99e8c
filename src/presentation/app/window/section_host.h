#pragma once

#include "l10n/app_localizations.h"
#include "presentation/app/router/route_table.h"

#include <QHash>
#include <QStackedWidget>

#include <array>
#include <functional>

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

// Makes the screen of a page. Screens of later work are placeholders until they exist.
using ScreenFactory = std::function<ScreenPage *(AppServices &, const Page &)>;
// The factory of each screen; the screens of later work are placeholders naming them and their
// arguments.
QHash<Screen, ScreenFactory> defaultScreenFactories();
// The screen's name in the given language.
QString screenName(Screen screen, const AppLocalizations &l10n);

// One section's navigation stack: its pages by key, the top one shown.
class NavStack final : public QStackedWidget
{
    Q_OBJECT
public:
    NavStack(AppServices &services, const QHash<Screen, ScreenFactory> &factories, QWidget *parent = nullptr);
    // Makes the pages missing from the stack, drops those no longer in it, shows the top one.
    void sync(const QList<Page> &stack);
    ScreenPage *page(const QString &key) const { return m_pages.value(key); }

private:
    AppServices &m_services;
    const QHash<Screen, ScreenFactory> &m_factories;
    QHash<QString, ScreenPage *> m_pages;
};

// The section stacks and the setup page, each made when first shown, following the router.
class SectionHost final : public QStackedWidget
{
    Q_OBJECT
public:
    SectionHost(AppServices &services, Router &router, QHash<Screen, ScreenFactory> factories, QWidget *parent = nullptr);
    NavStack *stack(int section) const { return m_stacks[section]; }
    // The page the router shows.
    ScreenPage *activePage() const;

private:
    void follow();

    AppServices &m_services;
    Router &m_router;
    QHash<Screen, ScreenFactory> m_factories;
    std::array<NavStack *, 6> m_stacks{};
    NavStack *m_outside = nullptr;
};

} // namespace ravlo
