/*
 * Builds the frame around the routed screens: an environment stripe, a sidebar or bottom bar
 * chosen by width, and the content with its keyboard commands. AdaptiveShell listens to container
 * entries and caches what they report; refreshEntries turns that cache and the router's section
 * into labels, badges and dots, and refreshStatus fills the signer and sync lines. On a change of
 * location or size class rebuildChrome has to run first, since it may delete and recreate the
 * sidebar that the other two fill. Clicks and keys go to the router or to the active screen's
 * command set.
 */
#include "presentation/app/window/adaptive_shell.h"

#include "l10n/tx.h"
#include "presentation/app/commands/screen_command_registry.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/router.h"
#include "presentation/app/services/app_services.h"
#include "presentation/theme/fonts.h"
#include "presentation/widgets/environment_views.h"

#include <QApplication>
#include <QBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QStyle>
#include <QTimer>

namespace ravlo {

namespace {

// The position is the section number used throughout the file: 1 is invoices, 2 receipts, 3
// documents, 4 notifications. The icons and sectionPaths have to keep the same order.
constexpr Tx sectionLabels[] = {{u"Dashboard", u"الرئيسية"},      {u"Invoices", u"الفواتير"},
                                {u"Receipts", u"الإيصالات"},      {u"Documents", u"المستندات"},
                                {u"Notifications", u"التنبيهات"}, {u"Settings", u"الإعدادات"}};
// The bottom bar's name for its first entry; it differs from the section's label only in English.
constexpr Tx homeLabel{u"Home", u"الرئيسية"};
constexpr Tx newInvoice{u"New invoice", u"فاتورة جديدة"};
constexpr Tx newReceipt{u"New receipt", u"إيصال جديد"};

// One entry of the bottom bar.
class BarEntry final : public QAbstractButton
{
public:
    BarEntry(IconSubject icon, IconSubject selectedIcon, QWidget *parent)
        : QAbstractButton(parent), m_icon(icon), m_selectedIcon(selectedIcon)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    // Both are plain fields without a repaint of their own: whoever writes them has to call
    // update(), as BottomBar::set does.
    bool selected = false;
    std::optional<QColor> dot;
    // A button has no size of its own: without one the bar's layout left the entries empty.
    QSize sizeHint() const override { return {64, 73}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme theme = themeFor(this);
        const J8Tokens &t = theme.tokens;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // At the hinted width of 64 the pill starts at x 4 and its centre is (31, 26), so the icon
        // below covers x 20 to 41 and y 15 to 36.
        const QRect pill((width() - 56) / 2, 12, 56, 30);
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.accentSoft);
            p.drawRoundedRect(QRectF(pill), 15, 15);
        }
        const QRect icon(pill.center().x() - 11, pill.center().y() - 11, 22, 22);
        const QColor iconColor = selected ? (theme.isDark ? t.accentInk : t.ink) : t.inkMuted;
        themedIcon(selected ? m_selectedIcon : m_icon, iconColor).paint(&p, icon);
        if (dot) {
            p.setPen(Qt::NoPen);
            p.setBrush(*dot);
            // Overlaps the icon's top right corner: for an icon ending at x 41 with its top at 15,
            // the dot starts at (38, 14).
            p.drawEllipse(QRectF(icon.right() - 3, icon.top() - 1, 8, 8));
        }
        // The label is shortened with the metrics of this same font, because the heavier weight of
        // a selected entry can need more room.
        const QFont f = AppFonts::make(theme.families(TextRole::labelSmall), 11.5, selected ? 600 : 500);
        p.setFont(f);
        p.setPen(selected ? t.ink : t.inkSoft);
        p.drawText(QRect(0, 46, width(), 18), Qt::AlignCenter, QFontMetrics(f).elidedText(text(), Qt::ElideRight, width()));
    }

private:
    IconSubject m_icon, m_selectedIcon;
};

} // namespace

// Built anew at each call, so the labels follow the language passed in.
QList<SectionEntry> sectionEntries(const AppLocalizations &l10n)
{
    const QStringList &paths = sectionPaths();
    // The first icon is for an unselected section, the second for the selected one.
    const std::pair<IconSubject, IconSubject> icons[] = {
        {IconSubject::dashboard, IconSubject::dashboardFilled},   {IconSubject::receiptLong, IconSubject::receiptLongFilled},
        {IconSubject::pointOfSale, IconSubject::pointOfSaleFilled}, {IconSubject::folderOpen, IconSubject::folder},
        {IconSubject::notificationsNone, IconSubject::notifications}, {IconSubject::settingsOutline, IconSubject::settings}};
    QList<SectionEntry> entries;
    // The count is fixed: a new section needs a label, an icon pair and a path, and the same count
    // in refreshEntries and in addKeys.
    for (int i = 0; i < 6; ++i)
        entries.append({paths[i], icons[i].first, icons[i].second, sectionLabels[i].text(l10n)});
    return entries;
}

std::optional<QColor> backlogColor(const ReceiptBacklog &backlog)
{
    // The more serious state wins: one overdue receipt among five waiting ones gives the first
    // colour, five merely waiting give the second, and an empty backlog gives no dot.
    if (backlog.overdue > 0 || backlog.invalidUncorrected > 0)
        return argb(0xFFE5534B);
    if (backlog.waiting > 0)
        return argb(0xFFF2A516);
    return std::nullopt;
}

BottomBar::BottomBar(QWidget *parent) : ThemedWidget(parent)
{
    // The one-pixel line on top, kept free by the margin below, plus the 73 of an entry's size
    // hint.
    setFixedHeight(74);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 1, 0, 0);
    layout->setSpacing(0);
    const auto entries = sectionEntries(activeL10n());
    for (int position = 0; position < int(sections.size()); ++position) {
        const SectionEntry &entry = entries[sections[position]];
        auto *button = new BarEntry(entry.icon, entry.selectedIcon, this);
        connect(button, &QAbstractButton::clicked, this, [this, position] {
            if (m_select)
                m_select(sections[position]);
        });
        layout->addWidget(button, 1);
        m_entries.append(button);
    }
    // The buttons were created without text; this gives them their labels and so has to come after
    // the loop.
    retranslate();
}

void BottomBar::set(int currentSection, std::optional<QColor> receiptsDot)
{
    const auto it = std::find(sections.begin(), sections.end(), currentSection);
    // A section that the bar does not offer selects the first entry, so exactly one entry is
    // marked as long as the bar has any.
    m_selected = it == sections.end() ? 0 : int(it - sections.begin());
    m_dot = receiptsDot;
    for (int i = 0; i < m_entries.size(); ++i) {
        auto *entry = static_cast<BarEntry *>(m_entries[i]);
        entry->selected = i == m_selected;
        // Only the receipts entry carries the dot. The others are set to none explicitly.
        entry->dot = sections[i] == 2 ? receiptsDot : std::nullopt;
        entry->update();
    }
}

void BottomBar::retranslate()
{
    const auto entries = sectionEntries(activeL10n());
    // The first position gets the short home label; the others take their section's label, looked
    // up by section number and not by position in the bar.
    for (int i = 0; i < m_entries.size(); ++i)
        m_entries[i]->setText(i == 0 ? homeLabel.text(activeL10n()) : entries[sections[i]].label);
}

void BottomBar::paintEvent(QPaintEvent *)
{
    const J8Tokens &t = tokens();
    QPainter p(this);
    p.fillRect(rect(), t.surface);
    // Drawn after the background, which would otherwise cover it.
    p.fillRect(QRect(0, 0, width(), 1), t.line);
}

AdaptiveShell::AdaptiveShell(AppServices &services, ScreenRegistry screens, QWidget *parent)
    : ThemedWidget(parent), m_services(services)
{
    auto &container = services.container();
    m_router = container.read(services.shell.routerProvider);
    m_registry = container.read(services.shell.screenCommandRegistryProvider);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_stripe = new EnvironmentStripe(this);
    m_stripe->watch(services);
    column->addWidget(m_stripe);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // This row must remain the second item of the column: rebuildChrome finds it by index to put
    // the sidebar in. It stretches, while the stripe and the bottom bar do not.
    column->addLayout(row, 1);
    m_content = new QWidget(this);
    // The content can hold the focus itself, which keeps its shortcuts working when none of its
    // children has it.
    m_content->setFocusPolicy(Qt::StrongFocus);
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    m_sections = new SectionHost(services, *m_router, std::move(screens), m_content);
    contentLayout->addWidget(m_sections);
    row->addWidget(m_content, 1);
    m_bottomBar = new BottomBar(this);
    m_bottomBar->onSelect([this](int section) { switchTo(section); });
    column->addWidget(m_bottomBar);
    addKeys();
    // Focus that falls out of the content because the widget holding it went (the setup screen
    // saved with Enter, a page or a row rebuilt as the width changed) lands on whatever is next,
    // often outside the content where the keys do not act, or on nothing when the widget was
    // deleted while shown: it comes back to the content. Moved on purpose, it stays.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // Left alone are three cases: nothing had the focus before; it moved to a widget while the
        // old one is still visible, or to one inside the content; or the old one was not inside
        // the content.
        if (!old || (now && (old->isVisible() || m_content->isAncestorOf(now))) || !m_content->isAncestorOf(old))
            return;
        // Waits for the next turn of the event loop, so a rebuild or deletion under way can finish
        // and place the focus itself. The state is then checked again, since the window may have
        // become inactive or hidden in between.
        QTimer::singleShot(0, this, [this] {
            const QWidget *focus = QApplication::focusWidget();
            if (isActiveWindow() && isVisible() && !(focus && focus->isVisible() && m_content->isAncestorOf(focus)))
                m_content->setFocus();
        });
    });

    // Keeping the background services alive while the frame is shown.
    const auto keep = [this](const auto &entry) {
        using T = std::decay_t<decltype(m_services.container().read(entry))>;
        try {
            // The listener does nothing; the stored subscription is the point, because it gives
            // the entry an observer for as long as the shell holds it.
            m_subscriptions.push_back(m_services.container().listen(entry, std::function<void(const T &)>([](const T &) {})));
        } catch (const std::exception &) {
            // A service that cannot start shows its own failure where it is used.
        }
    };
    keep(services.background.notificationPollerProvider);
    keep(services.signing.submissionTrackerProvider);
    keep(services.receipts.receiptQueueProvider);
    try {
        m_subscriptions.push_back(container.listen(
            services.cloud.cloudSyncProvider,
            std::function<void(const std::shared_ptr<CloudSyncController> &)>(
                [this](const std::shared_ptr<CloudSyncController> &sync) { watchSync(sync); }),
            true));
    } catch (const std::exception &) {
        // Without a controller there is no sync line.
    }
    m_subscriptions.push_back(container.listen(services.receipts.receiptBacklogProvider,
                                               std::function<void(const ReceiptBacklog &)>([this](const ReceiptBacklog &b) {
                                                   // The sidebar may not exist when a listener runs.
                                                   // The value is cached first, so refreshEntries can
                                                   // use it now for the bottom bar and later for a new
                                                   // sidebar.
                                                   m_backlog = b;
                                                   refreshEntries();
                                               }),
                                               true));
    m_subscriptions.push_back(container.listen(services.signing.remoteSigningActive,
                                               std::function<void(const bool &)>([this](const bool &active) { watchSigner(active); }),
                                               true));

    m_subscriptions.push_back(container.listen(
        services.repositories.unreadNotificationCountProvider,
        std::function<void(const AsyncValue<int> &)>([this](const AsyncValue<int> &v) {
            m_unread = v.value && !v.error ? *v.value : (v.value ? *v.value : 0);
            refreshEntries();
        }),
        true));
    m_subscriptions.push_back(container.listen(
        services.repositories.draftsProvider,
        std::function<void(const AsyncValue<QList<DraftSummary>> &)>([this](const AsyncValue<QList<DraftSummary>> &v) {
            // Starts from zero, so a list without a value shows no badge. Only summaries with the
            // status draft count: three entries of which one has another status give 2.
            m_drafts = 0;
            if (v.value)
                m_drafts = int(std::count_if(v.value->begin(), v.value->end(),
                                             [](const DraftSummary &d) { return d.status == DraftStatus::draft; }));
            refreshEntries();
        }),
        true));
    m_subscriptions.push_back(container.listen(
        services.settings.issuerProfileProvider,
        std::function<void(const AsyncValue<IssuerProfile> &)>([this](const AsyncValue<IssuerProfile> &v) {
            // Cached as well as passed on, because rebuildChrome creates new sidebars and each
            // needs the account.
            m_account = AccountSummary::of(v);
            if (m_sidebar)
                m_sidebar->setAccount(m_account);
        }),
        true));
    // The order matters: the sidebar that refreshEntries fills may just have been replaced by
    // rebuildChrome.
    connect(m_router.get(), &Router::locationChanged, this, [this] {
        rebuildChrome();
        refreshEntries();
    });
    m_account = AccountSummary::of(container.read(services.settings.issuerProfileProvider));
}

// The focus moves while the children go: the watch above ends first.
AdaptiveShell::~AdaptiveShell() { disconnect(qApp, &QApplication::focusChanged, this, nullptr); }

void AdaptiveShell::watchSync(const std::shared_ptr<CloudSyncController> &sync)
{
    // The previous controller is disconnected first; otherwise both would trigger refreshes after
    // a replacement.
    disconnect(m_syncConnection);
    // Held without ownership: the shell relies on this method being called again when the
    // controller is replaced. Null means that the status has no sync line.
    m_sync = sync.get();
    if (m_sync)
        m_syncConnection = connect(m_sync, &CloudSyncController::stateChanged, this, &AdaptiveShell::refreshStatus);
    refreshStatus();
}

void AdaptiveShell::watchSigner(bool active)
{
    m_remoteSigning = active;
    // The old subscription ends before the signer is cleared, so a late reading cannot bring back
    // a station after remote signing was switched off. It also takes away this shell's hold on the
    // entry, which is released without observers.
    m_signerSubscription = {};
    m_signer.reset();
    if (active) {
        // The stations now; while they are not known, the last known ones.
        using Signers = AsyncValue<std::optional<CloudSigningStatus>>;
        auto &container = m_services.container();
        m_signerSubscription = container.listen(
            m_services.signing.cloudSignersProvider, std::function<void(const Signers &)>([this](const Signers &v) {
                const auto known = m_services.container().read(m_services.signing.knownSignerStatus);
                // Both layers have to be filled: a reading still under way and a finished reading
                // of none each fall back to the last known status.
                const auto &status = v.value && *v.value ? *v.value : known;
                m_signer = status ? status->primary() : std::nullopt;
                refreshStatus();
            }),
            true);
    }
    refreshStatus();
}

void AdaptiveShell::refreshStatus()
{
    // Compact windows have no sidebar. Nothing is lost by returning, since the state stays in the
    // members and refreshEntries calls this again once a sidebar has been made.
    if (!m_sidebar)
        return;
    const AppLocalizations &l10n = activeL10n();
    m_sidebar->setStatus(signerStatus(m_remoteSigning, m_signer, l10n),
                         m_sync ? std::optional(m_sync->state()) : std::nullopt,
                         m_services.container().read(m_services.root.clockProvider));
}

QString AdaptiveShell::location() const { return Location::parse(m_router->location()).path; }

QString AdaptiveShell::createLabel() const
{
    const AppLocalizations &l10n = activeL10n();
    // Section 2 offers a receipt; any other section, and a location outside the sections, offers
    // an invoice. runCreate makes the same test, so the two have to change together.
    return (m_router->currentSection() == 2 ? newReceipt : newInvoice).text(l10n);
}

void AdaptiveShell::runCreate()
{
    m_router->go(m_router->currentSection() == 2 ? AppRoutes::receiptEditor : AppRoutes::newDocument());
}

void AdaptiveShell::switchTo(int section) { m_router->goSection(section); }

void AdaptiveShell::rebuildChrome()
{
    const auto next = WindowSize::of(width());
    // The sidebar is replaced only when the size class changes, not at every pixel of a resize.
    // The flag forces the first build, when m_class does not yet come from a measured width.
    if (!m_chromeBuilt || next != m_class) {
        m_class = next;
        m_chromeBuilt = true;
        delete m_sidebar;
        // Cleared at once, because the other methods test this pointer to learn whether there is a
        // sidebar, and a compact window gets no new one.
        m_sidebar = nullptr;
        if (next != WindowSize::compact) {
            m_sidebar = new AppSidebar(next == WindowSize::medium, this);
            m_sidebar->environmentChip()->watch(m_services);
            m_sidebar->onSelect([this](int section) { switchTo(section); });
            m_sidebar->onAccount([this] { m_router->go(AppRoutes::settingsSection(QStringLiteral("issuer"))); });
            m_sidebar->setAccount(m_account);
            // Item 1 of the column is the row made in the constructor, after the stripe. The cast
            // is unchecked, so a change to the column's order has to be repeated here. Position 0
            // puts the sidebar before the content.
            auto *row = static_cast<QBoxLayout *>(layout()->itemAt(1)->layout());
            row->insertWidget(0, m_sidebar);
        }
    }
    // Outside the frame ("/setup") the screen has the whole window: every entry would lead back.
    const bool framed = m_router->currentSection().has_value();
    if (m_sidebar)
        m_sidebar->setVisible(framed);
    // The editors of a new document use the whole height.
    const QString path = location();
    // Compared by prefix, so editor locations with something after the base path count too.
    const bool editor = path.startsWith(AppRoutes::invoiceEditor) || path.startsWith(AppRoutes::receiptEditor);
    // In a compact window a list shows the bar, while an editor or a page outside the frame hides
    // it. In wider windows the sidebar takes its place.
    m_bottomBar->setVisible(framed && m_class == WindowSize::compact && !editor);
}

void AdaptiveShell::refreshEntries()
{
    const AppLocalizations &l10n = activeL10n();
    // Outside the sections the first one is marked; this is not seen, because rebuildChrome hides
    // both the sidebar and the bar there.
    const int current = m_router->currentSection().value_or(0);
    const std::optional<QColor> receiptsColor = backlogColor(m_backlog);
    m_bottomBar->set(current, receiptsColor);
    if (!m_sidebar)
        return;
    QList<SidebarDestination> destinations;
    const auto entries = sectionEntries(l10n);
    for (int i = 0; i < 6; ++i) {
        // The shortcut shown is one higher than the index, so index 0 reads Ctrl+1, matching the
        // keys bound in addKeys.
        SidebarDestination d{entries[i].icon, entries[i].selectedIcon, entries[i].label,
                             QStringLiteral("Ctrl+") + QString::number(i + 1), 0, std::nullopt, std::nullopt};
        // Each badge belongs to a fixed section and uses a different field: a count for
        // notifications, a text for invoices when there are drafts, and a colour for receipts.
        if (i == 4)
            d.badgeCount = m_unread;
        if (i == 1 && m_drafts > 0)
            d.badgeText = l10n.draftsCount(m_drafts);
        if (i == 2)
            d.badgeColor = receiptsColor;
        destinations.append(d);
    }
    m_sidebar->setDestinations(destinations, current);
    // Set at every refresh, because the label depends on the current section.
    m_sidebar->setCreate(createLabel(), [this] { runCreate(); });
    refreshStatus();
}

void AdaptiveShell::runSlot(const std::function<void(const ScreenCommandSet &)> &run)
{
    // Without an active screen the key does nothing. A screen may also leave single commands
    // empty, so the callers test the slot before calling it.
    if (const auto active = m_registry->active())
        run(*active);
}

void AdaptiveShell::addKeys()
{
    const auto bind = [this](QKeySequence keys, std::function<void()> action) {
        auto *shortcut = new QShortcut(keys, m_content);
        // The keys act only while the focus is on the content or inside it; this is why the
        // constructor and showEvent take care to keep it there.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        shortcut->setAutoRepeat(true);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    bind(QKeySequence(Qt::CTRL | Qt::Key_N), [this] { runCreate(); });
    bind(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        // Search is meant for the documents section, whichever screen is active, so the section
        // changes before the command is looked up.
        switchTo(3);
        // After the documents screen has been built and registered its commands.
        QTimer::singleShot(0, this, [this] { runSlot([](const ScreenCommandSet &s) { if (s.search) s.search(); }); });
    });
    for (auto keys : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)})
        bind(keys, [this] { runSlot([](const ScreenCommandSet &s) { if (s.refresh) s.refresh(); }); });
    bind(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { runSlot([](const ScreenCommandSet &s) { if (s.save) s.save(); }); });
    // Return, and Enter with or without the keypad flag (platforms differ in setting it).
    for (auto keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter),
                      QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Enter))})
        bind(keys, [this] { runSlot([](const ScreenCommandSet &s) { if (s.submit) s.submit(); }); });
    bind(QKeySequence(Qt::Key_Escape), [this] {
        // The screen is asked first, and a true answer ends the matter. Otherwise a page above its
        // section's home goes back to that home; on the home itself, or outside the sections,
        // Escape does nothing.
        const auto active = m_registry->active();
        if (active && active->escape && active->escape())
            return;
        // Not handled by the screen: leave the page the way its back arrow does, to the page below.
        const auto section = m_router->currentSection();
        if (!section)
            return;
        // The page below is the section's home (an editor above its list), where the back arrow goes.
        if (m_router->stack(*section).size() > 1)
            m_router->go(sectionPaths().at(*section));
    });
    for (int i = 0; i < 6; ++i) {
        // The digit keys have consecutive codes, so index 0 binds Ctrl+1 and index 5 binds Ctrl+6.
        bind(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)), [this, i] { switchTo(i); });
        // Only the main row switches: without a binding of its own, a keypad digit would fall
        // back to the main-row one.
        bind(QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key(Qt::Key_1 + i))), [] {});
    }
}

void AdaptiveShell::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    // Has to be worked out before rebuildChrome, which updates both members and would make the
    // comparison come out as unchanged.
    const bool changed = WindowSize::of(width()) != m_class || !m_chromeBuilt;
    rebuildChrome();
    // A resize within the same size class keeps the sidebar, so its contents need no refresh.
    if (changed)
        refreshEntries();
}

void AdaptiveShell::showEvent(QShowEvent *event)
{
    ThemedWidget::showEvent(event);
    // The keys work without a click.
    m_content->setFocus();
}

void AdaptiveShell::retranslate()
{
    // Rebuilds the sidebar's labels, create button and status lines in the active language; the
    // bottom bar sets its texts in its own retranslate.
    refreshEntries();
}

} // namespace ravlo
