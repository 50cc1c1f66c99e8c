#include "presentation/app/window/section_host.h"

#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/router/router.h"
#include "presentation/app/window/adaptive_shell.h"
#include "presentation/features/invoice_editor/view/invoice_editor_screen.h"
#include "presentation/widgets/state_views.h"

#include <QUrlQuery>
#include <QVBoxLayout>

namespace ravlo {

namespace {

// Stands in for a screen of later work: its name and the arguments it was given.
class PlaceholderPage final : public ScreenPage
{
public:
    explicit PlaceholderPage(const Page &page)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_layout = layout;
        setArgs(page);
    }

    void setArgs(const Page &page) override
    {
        m_page = page;
        delete m_view;
        // The route reads left to right inside Arabic text too.
        m_view = new EmptyView(IconSubject::dashboard, screenName(page.screen, activeL10n()),
                               Formats::ltr(page.location.toString()), nullptr, this);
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
    QVBoxLayout *m_layout;
    EmptyView *m_view = nullptr;
    Page m_page;
};

} // namespace

QString screenName(Screen screen, const AppLocalizations &l10n)
{
    static constexpr Tx setup{u"Setup", u"الإعداد"};
    static constexpr Tx invoiceEditor{u"Invoice editor", u"محرر الفاتورة"};
    static constexpr Tx newReceipt{u"New receipt", u"إيصال جديد"};
    const auto section = [&l10n](int index) { return sectionEntries(l10n)[index].label; };
    switch (screen) {
    case Screen::setup: return setup.text(l10n);
    case Screen::dashboard: return section(0);
    case Screen::invoices: return section(1);
    case Screen::invoiceEditor: return invoiceEditor.text(l10n);
    case Screen::receipts: return section(2);
    case Screen::receiptEditor: return newReceipt.text(l10n);
    case Screen::documents: return section(3);
    case Screen::notifications: return section(4);
    case Screen::settings: return section(5);
    }
    return {};
}

QHash<Screen, ScreenFactory> defaultScreenFactories()
{
    QHash<Screen, ScreenFactory> factories;
    for (Screen s : {Screen::setup, Screen::dashboard, Screen::invoices, Screen::invoiceEditor, Screen::receipts,
                     Screen::receiptEditor, Screen::documents, Screen::notifications, Screen::settings})
        factories.insert(s, [](AppServices &, const Page &page) -> ScreenPage * { return new PlaceholderPage(page); });
    factories.insert(Screen::invoiceEditor, [](AppServices &services, const Page &page) -> ScreenPage * {
        return new InvoiceEditorScreen(services, page);
    });
    return factories;
}

NavStack::NavStack(AppServices &services, const QHash<Screen, ScreenFactory> &factories, QWidget *parent)
    : QStackedWidget(parent), m_services(services), m_factories(factories)
{
}

void NavStack::sync(const QList<Page> &stack)
{
    QSet<QString> keys;
    for (const Page &page : stack)
        keys.insert(page.key);
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        if (!keys.contains(it.key())) {
            removeWidget(it.value());
            it.value()->deleteLater();
            it = m_pages.erase(it);
        } else {
            ++it;
        }
    }
    for (const Page &page : stack) {
        if (ScreenPage *existing = m_pages.value(page.key)) {
            existing->setArgs(page);
            continue;
        }
        ScreenPage *made = m_factories.value(page.screen)(m_services, page);
        m_pages.insert(page.key, made);
        addWidget(made);
    }
    if (!stack.isEmpty())
        setCurrentWidget(m_pages.value(stack.last().key));
}

SectionHost::SectionHost(AppServices &services, Router &router, QHash<Screen, ScreenFactory> factories, QWidget *parent)
    : QStackedWidget(parent), m_services(services), m_router(router), m_factories(std::move(factories))
{
    connect(&router, &Router::locationChanged, this, &SectionHost::follow);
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
    NavStack *&target = section ? m_stacks[*section] : m_outside;
    if (!target) {
        target = new NavStack(m_services, m_factories, this);
        addWidget(target);
    }
    target->sync(section ? m_router.stack(*section) : QList<Page>{m_router.activePage()});
    setCurrentWidget(target);
}

} // namespace ravlo
