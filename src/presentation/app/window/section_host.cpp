/*
 * Shows the router's page stacks as widgets. On each location change SectionHost picks the
 * NavStack of the current section, or a separate one for pages outside the sections, and syncs it
 * with the router's list. NavStack matches widgets to pages by key, so a page that stays in the
 * list keeps its widget and the state in it. New widgets come from the ScreenRegistry, which falls
 * back to a placeholder. Stacks are kept once made, so a section left and visited again still has
 * its pages.
 */
#include "presentation/app/window/section_host.h"

#include "l10n/formats.h"
#include "presentation/app/router/router.h"
#include "presentation/app/window/adaptive_shell.h"
#include "presentation/theme/density_catch_up.h"
#include "presentation/widgets/state_views.h"

#include <QUrlQuery>
#include <QVBoxLayout>

namespace ravlo {

namespace {

// Stands in for a screen no feature has registered yet: its name and the location it was given.
class PlaceholderPage final : public ScreenPage
{
public:
    // The registry is kept by reference and asked again for the name at each rebuild, so it has to
    // outlive the page.
    PlaceholderPage(const ScreenRegistry &screens, const Page &page) : m_screens(screens)
    {
        setObjectName(QStringLiteral("screenPlaceholder"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_layout = layout;
        setArgs(page);
    }

    void setArgs(const Page &page) override
    {
        m_page = page;
        // The view takes its texts when it is made, so new arguments or a new language mean a new
        // view. On the first call the pointer is null and the delete does nothing.
        delete m_view;
        // The route reads left to right inside Arabic text too.
        const QString route = Formats::ltr(page.location.toString());
        // With neither a registered name nor a section label, the route serves as the title as
        // well.
        m_view = new EmptyView(IconSubject::dashboard, m_screens.name(page.screen, activeL10n()).value_or(route), route,
                               nullptr, this);
        m_layout->addWidget(m_view);
    }

protected:
    void changeEvent(QEvent *event) override
    {
        ScreenPage::changeEvent(event);
        if (event->type() == QEvent::LanguageChange)
            setArgs(m_page);
    }

private:
    const ScreenRegistry &m_screens;
    QVBoxLayout *m_layout;
    EmptyView *m_view = nullptr;
    Page m_page;
};

} // namespace

// A second registration for the same screen replaces the first.
void ScreenRegistry::add(Screen screen, std::function<QString(const AppLocalizations &)> name, ScreenFactory make)
{
    m_entries.insert(screen, Entry{std::move(name), std::move(make)});
}

// A screen that was registered with an empty factory gets the placeholder too, under its
// registered name.
ScreenPage *ScreenRegistry::make(AppServices &services, const Page &page) const
{
    const auto it = m_entries.constFind(page.screen);
    if (it != m_entries.cend() && it->make)
        return it->make(services, page);
    return new PlaceholderPage(*this, page);
}

std::optional<QString> ScreenRegistry::name(Screen screen, const AppLocalizations &l10n) const
{
    const auto it = m_entries.constFind(screen);
    if (it != m_entries.cend() && it->name)
        return it->name(l10n);
    // A section's home is named as its entry in the frame.
    static const QList<Screen> homes{Screen::dashboard, Screen::invoices,      Screen::receipts,
                                     Screen::documents, Screen::notifications, Screen::settings};
    // The position in `homes` is used as the index into sectionEntries, so both lists must keep
    // the same order. For example, receipts is at 2 and takes the label of entry 2. Any screen not
    // in the list gives -1 and has no name.
    const qsizetype section = homes.indexOf(screen);
    if (section >= 0)
        return sectionEntries(l10n)[section].label;
    return std::nullopt;
}

ScreenRegistry &screenRegistry()
{
    static ScreenRegistry registry;
    return registry;
}

NavStack::NavStack(AppServices &services, const ScreenRegistry &screens, QWidget *parent)
    : QStackedWidget(parent), m_services(services), m_screens(screens)
{
}

// Drops the pages no longer listed, then updates or makes the listed ones, then shows the last.
// Going from keys a, b to a, c removes b, hands a its new arguments and makes c. An empty list
// removes every page and shows none.
void NavStack::sync(const QList<Page> &stack)
{
    QSet<QString> keys;
    for (const Page &page : stack)
        keys.insert(page.key);
    // The loop header has no increment: erase already returns the next entry, and only the other
    // branch steps on.
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        if (!keys.contains(it.key())) {
            ScreenPage *page = it.value();
            // Hidden, the page hands on a focus it holds; the stack and its parents also forget
            // the widget that held it last, or showing the stack again would give the focus back
            // into the page that goes.
            removeWidget(page);
            if (QWidget *focus = page->focusWidget())
                focus->clearFocus();
            // Deleted later, because the navigation may have started in a handler of this very
            // page. Until then it remains a child of the stack, though no longer one of its pages.
            page->deleteLater();
            it = m_pages.erase(it);
        } else {
            ++it;
        }
    }
    for (const Page &page : stack) {
        // A key listed twice also ends here the second time: one widget, with the later arguments.
        if (ScreenPage *existing = m_pages.value(page.key)) {
            existing->setArgs(page);
            continue;
        }
        ScreenPage *made = m_screens.make(m_services, page);
        m_pages.insert(page.key, made);
        addWidget(made);
    }
    if (!stack.isEmpty()) {
        ScreenPage *top = m_pages.value(stack.last().key);
        // Styled before its layout runs, not after.
        catchUpDensity(top);
        setCurrentWidget(top);
    }
}

SectionHost::SectionHost(AppServices &services, Router &router, ScreenRegistry screens, QWidget *parent)
    : QStackedWidget(parent), m_services(services), m_router(router), m_screens(std::move(screens))
{
    connect(&router, &Router::locationChanged, this, &SectionHost::follow);
    // The signal tells only of changes, so the location the router already has is followed by
    // hand.
    follow();
}

ScreenPage *SectionHost::activePage() const
{
    auto *stack = qobject_cast<NavStack *>(currentWidget());
    return stack ? stack->page(m_router.activePage().key) : nullptr;
}

void SectionHost::follow()
{
    const auto section = m_router.currentSection();
    // A reference to the slot itself, so the stack made below is stored there and found at the
    // next visit. Each section's stack is thus made when it is first shown.
    NavStack *&target = section ? m_stacks[*section] : m_outside;
    if (!target) {
        target = new NavStack(m_services, m_screens, this);
        addWidget(target);
    }
    catchUpDensity(target);
    // Outside the sections the list is just the active page, so the one shown before goes as soon
    // as the key differs. Syncing before the switch means the stack already has its top page when
    // it appears.
    target->sync(section ? m_router.stack(*section) : QList<Page>{m_router.activePage()});
    setCurrentWidget(target);
}

} // namespace ravlo
