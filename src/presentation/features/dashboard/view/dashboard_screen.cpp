/*
 * Shows the dashboard page: a header bar over a scrolling body of cards, both laid out anew for
 * each window size class. Provider changes end in scheduleBody, which gathers them into one pass
 * on the next event loop turn. That pass reads everything into a BodyInputs and either remakes the
 * whole body (buildBody) or compares with the inputs last shown and replaces only the cards that
 * differ (updateBody). Crossing a width limit, or a change of language or direction, rebuilds
 * header and body at once; a new theme rebuilds the header at once and the body on the next turn.
 * Refreshing runs as a coroutine started by the command, the button or a card's retry.
 */
#include "presentation/features/dashboard/view/dashboard_screen.h"

#include "core/logging/logger.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/commands/screen_commands.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/router.h"
#include "presentation/app/services/app_services.h"
#include "presentation/app/window/app_sidebar.h"
#include "presentation/features/dashboard/view/dashboard_cards.h"
#include "presentation/features/dashboard/view/dashboard_parts.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/theme/fonts.h"
#include "presentation/theme/icons.h"
#include "presentation/theme/j8_tokens.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/environment_views.h"
#include "presentation/widgets/small_actions.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// Only the refresh slot; the others stay to the frame.
ScreenCommandSet commandsWithRefresh(std::function<void()> refresh)
{
    ScreenCommandSet set;
    set.refresh = std::move(refresh);
    return set;
}

constexpr Tx kDashboard{u"Dashboard", u"الرئيسية"};
constexpr Tx kSearch{u"Search documents", u"البحث في المستندات"};

Logger &dashboardScreenLog() { return Logger::get(u"Dashboard"); }

// A bar with a line under it.
class TopBar final : public ThemedWidget
{
public:
    TopBar(int height, QWidget *parent) : ThemedWidget(parent) { setFixedHeight(height); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), tokens().surface);
        p.setPen(tokens().line);
        // Drawn on the bar's own last pixel row, so the line belongs to the fixed height and needs
        // no space in the layout.
        p.drawLine(rect().bottomLeft(), rect().bottomRight());
    }
};

// The search box of wide windows: it only leads to the documents section.
class SearchBox final : public ThemedWidget
{
public:
    SearchBox(std::function<void()> action, QWidget *parent) : ThemedWidget(parent), m_action(std::move(action))
    {
        setFixedSize(380, 40);
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        setEdgeMargins(row, 12, 0, 10, 0);
        row->setSpacing(8);
        m_icon = new QLabel(this);
        row->addWidget(m_icon);
        m_text = new QLabel(this);
        m_text->setTextFormat(Qt::PlainText);
        // Lets the layout make the label narrower than its text; otherwise the text's own width
        // would be the minimum and eliding could not follow.
        m_text->setMinimumWidth(10);
        row->addWidget(m_text, 1);
        row->addWidget(new KeyHint(u"Ctrl F"_s, false, this));
        setAccessibleName(kSearch.text(activeL10n()));
        m_full = kSearch.text(activeL10n());
        refreshTheme();
    }

protected:
    void refreshTheme() override
    {
        m_icon->setPixmap(themedIcon(IconSubject::search, tokens().inkMuted).pixmap(18, 18));
        styleLabel(m_text, font(), tokens().inkMuted);
    }
    void resizeEvent(QResizeEvent *e) override
    {
        ThemedWidget::resizeEvent(e);
        // Always elides from m_full and not from the shown text, so that a box that grows again
        // gets its words back. This is also the only place that sets the text.
        m_text->setText(m_text->fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(10, m_text->width())));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(tokens().line);
        p.setBrush(tokens().surfaceAlt);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
    void mouseReleaseEvent(QMouseEvent *) override { m_action(); }

private:
    std::function<void()> m_action;
    QString m_full;
    QLabel *m_icon;
    QLabel *m_text;
};

class IconButton final : public QToolButton
{
public:
    IconButton(IconSubject icon, QWidget *parent) : QToolButton(parent), m_icon(icon)
    {
        setAutoRaise(true);
        setFixedSize(40, 40);
        setIconSize(QSize(22, 22));
        setCursor(Qt::PointingHandCursor);
        apply();
    }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == themeChangedEvent() || e->type() == QEvent::ParentChange)
            apply();
        return QToolButton::event(e);
    }

private:
    // The colour is part of the icon once it is made, so a theme or parent change needs a new icon
    // and not just a repaint.
    void apply() { setIcon(themedIcon(m_icon, J8Tokens::of(this).inkSoft)); }
    IconSubject m_icon;
};

// The initials in a rounded square.
class AccountButton final : public QToolButton
{
public:
    AccountButton(QString initials, QWidget *parent) : QToolButton(parent), m_initials(std::move(initials))
    {
        setFixedSize(34, 34);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Paints the whole button without calling the base class, so none of the style's own button
    // look appears. The tokens are read on each paint, which is why no theme event is handled
    // here.
    void paintEvent(QPaintEvent *) override
    {
        const J8Tokens &t = J8Tokens::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.accentSoft);
        p.drawRoundedRect(QRectF(rect()), 9, 9);
        p.setPen(t.accentInk);
        QFont f = font();
        f.setWeight(QFont::Bold);
        p.setFont(f);
        p.drawText(rect(), Qt::AlignCenter, m_initials);
    }

private:
    QString m_initials;
};

// A card of the wide rows takes its column's share of the width, not its preferred width.
void shareWidth(QWidget *card)
{
    // Ignored takes the card's size hint out of the reckoning, leaving the column stretches to
    // divide the width; the vertical policy stays as the card set it.
    QSizePolicy policy = card->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    card->setSizePolicy(policy);
}

QWidget *scrolling(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    // The content follows the viewport's width and only scrolls vertically when it is taller. The
    // scroll bar is kept on so that a growing or shrinking body does not change the width the
    // cards get.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidget(content);
    return scroll;
}

} // namespace

// The 56 is the left and right body margin of 28 each, and 18 is the gap between the two columns.
// The left column gets 185 of 285 shares and is dense below 720. Offered 1183, the content is 1127
// and the column 719, so dense; offered 1184, they are 1128 and 720, so not dense.
WideDashboardLayout WideDashboardLayout::of(int offeredWidth)
{
    WideDashboardLayout layout;
    layout.contentWidth = std::min(offeredWidth - 56, 1400);
    layout.denseSubmissions = (layout.contentWidth - 18) * 185 / 285 < 720;
    return layout;
}

void registerDashboardScreens(ScreenRegistry &registry)
{
    registry.add(
        Screen::dashboard, [](const AppLocalizations &l10n) { return kDashboard.text(l10n); },
        [](AppServices &services, const Page &page) -> ScreenPage * { return new DashboardScreen(services, page); });
}

DashboardScreen::DashboardScreen(AppServices &services, const Page &page, QWidget *parent)
    : ScreenPage(parent), m_services(services)
{
    Container &c = services.container();
    m_router = c.read(services.shell.routerProvider);
    // An explicit minimum takes the place of the one the layout would ask for, so the page can be
    // made smaller than its header and cards would like.
    setMinimumSize(1, 1);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_commands = new ScreenCommands(c.read(services.shell.screenCommandRegistryProvider),
                                    commandsWithRefresh([this] { startRefresh(); }), this);
    m_commands->followPage(*m_router, page.key);

    // The new value is ignored: readBody reads every provider afresh, so several changes in one
    // turn cost one pass over the body.
    const auto body = [this](const auto &) { scheduleBody(); };
    m_subscriptions.push_back(
        c.listen<AsyncValue<StatusCounts>>(services.dashboard.statusCountsProvider, body));
    m_subscriptions.push_back(
        c.listen<AsyncValue<SubmissionHighlights>>(services.repositories.submissionHighlightsProvider, body));
    m_subscriptions.push_back(c.listen<AsyncValue<QList<DraftSummary>>>(services.repositories.draftsProvider, body));
    m_subscriptions.push_back(c.listen<ReceiptBacklog>(services.receipts.receiptBacklogProvider, body));
    m_subscriptions.push_back(c.listen<AsyncValue<QList<LocalReceipt>>>(services.receipts.localReceiptsProvider, body));
    m_subscriptions.push_back(c.listen<std::optional<PosProfile>>(services.receipts.thisPosProvider, body));
    m_subscriptions.push_back(
        c.listen<AsyncValue<QList<SavedReceiptDraft>>>(services.receipts.receiptDraftsProvider, body));
    // The profile feeds both halves: the account button in the header, and the title line and
    // attention items in the body.
    m_subscriptions.push_back(c.listen<AsyncValue<IssuerProfile>>(services.settings.issuerProfileProvider,
                                                                  [this](const auto &) {
                                                                      buildHeader();
                                                                      scheduleBody();
                                                                  }));
    m_subscriptions.push_back(c.listen<AsyncValue<int>>(services.repositories.unreadNotificationCountProvider,
                                                        [this](const auto &) { buildHeader(); }));
    // The class must be known before the first build, because the header and the body both choose
    // their form by it.
    m_class = WindowSize::of(this);
    buildHeader();
    buildBody();
}

DashboardScreen::~DashboardScreen() = default;

QToolButton *DashboardScreen::searchButton() const { return m_searchButton; }
RefreshButton *DashboardScreen::refreshButton() const { return m_refreshButton; }
QToolButton *DashboardScreen::notificationsButton() const { return m_bell; }
QLabel *DashboardScreen::unreadBadge() const { return m_badge; }
QWidget *DashboardScreen::wordmark() const { return m_wordmark; }
QLabel *DashboardScreen::titleLine() const { return m_titleLine; }
AttentionStrip *DashboardScreen::attentionStrip() const { return m_strip; }
AttentionList *DashboardScreen::attentionList() const { return m_list; }
QuickTiles *DashboardScreen::quickTiles() const { return m_tiles; }
SentDocumentsCard *DashboardScreen::sentCard() const { return m_sent; }
ReceiptsTodayCard *DashboardScreen::receiptsCard() const { return m_receipts; }
DraftsCard *DashboardScreen::draftsCard() const { return m_drafts; }
RecentSubmissionsCard *DashboardScreen::submissionsCard() const { return m_submissions; }
QWidget *DashboardScreen::searchBox() const { return m_searchBox; }

int DashboardScreen::headerHeight() const { return m_header ? m_header->height() : 0; }

void DashboardScreen::go(const QString &location) { m_router->go(location); }

// The command and the cards' retry come here through startRefresh, while the refresh button takes
// the task itself. The lambda captures the controller and not the screen, and nothing after the
// co_await touches a member; keep it so, since the page may go while the work is pending.
QCoro::Task<> DashboardScreen::refresh()
{
    ++m_refreshes;
    auto controller = m_services.container().read(m_services.dashboard.statusCountsProvider.holder());
    auto linked = refreshLinked(QPointer<QWidget>(this), m_services, [controller]() { return controller->refresh(); });
    co_await std::move(linked);
}

// For callers that cannot await: the task is let go, with a log and a message for its failure.
void DashboardScreen::startRefresh() { detach(refresh(), dashboardScreenLog(), u"Refreshing the dashboard failed"_s); }

void DashboardScreen::resizeEvent(QResizeEvent *event)
{
    ScreenPage::resizeEvent(event);
    const WindowSize::Class sizeClass = WindowSize::of(this);
    const bool searchWide = window()->width() > 1180;
    // Resizing comes in many small steps, so parts are remade only when a limit is crossed. The
    // search limit goes by the window and the dense limit by this page, whose widths may differ. A
    // window going from 1180 to 1181 swaps the search button for the box.
    const bool dense = WideDashboardLayout::of(width()).denseSubmissions;
    if (sizeClass != m_class || searchWide != m_searchWide) {
        // Set before the builds, which read m_class; m_searchWide is brought up to date by
        // buildHeader itself.
        m_class = sizeClass;
        buildHeader();
        buildBody();
    } else if (m_wide && dense != m_dense) {
        buildBody();
    }
}

bool DashboardScreen::event(QEvent *event)
{
    // Colours are taken as the parts are made (badges, highlights, icons): a new theme makes them again.
    if (event->type() == themeChangedEvent() && m_header) {
        buildHeader();
        scheduleBody(true);
    }
    return ScreenPage::event(event);
}

void DashboardScreen::changeEvent(QEvent *event)
{
    ScreenPage::changeEvent(event);
    // Texts and arrows are fixed when the parts are made, so a new language or direction needs
    // both halves built again; the check on m_header leaves the first build to the constructor.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) {
        if (m_header) {
            buildHeader();
            buildBody();
        }
    }
}

void DashboardScreen::scheduleBody(bool whole)
{
    // A request for the whole body sticks until buildBody clears it: a data change, then a theme
    // change, then another data change in one turn give one full build.
    m_wholeBodyPending = m_wholeBodyPending || whole;
    if (m_bodyPending)
        return;
    m_bodyPending = true;
    // Later: the change may come from a button inside the body.
    QTimer::singleShot(0, this, [this] {
        if (!m_bodyPending)
            return; // built meanwhile
        // Without m_made there are no earlier inputs to compare with, so updateBody cannot be
        // used.
        if (m_wholeBodyPending || !m_made)
            buildBody();
        else
            updateBody();
    });
}

// Makes a complete new bar and swaps it for the old one, since the phone and the wide form share
// hardly any parts. It relies on m_class and records m_searchWide, which resizeEvent compares with
// the window's width.
void DashboardScreen::buildHeader()
{
    const AppLocalizations &l10n = activeL10n();
    Container &c = m_services.container();
    m_phone = m_class == WindowSize::compact;
    m_searchWide = window()->width() > 1180;
    auto *bar = new TopBar(m_phone ? 60 : 72, this);
    auto *row = new QHBoxLayout(bar);
    setEdgeMargins(row, m_phone ? 16 : 28, 0, m_phone ? 12 : 20, 0);
    row->setSpacing(8);
    if (m_phone) {
        auto *icon = new QLabel(bar);
        icon->setFixedSize(30, 30);
        QPixmap source(AppFonts::assetsFolder() + u"/branding/app_icon.png"_s);
        // Painted at 60 by 60 real pixels and then marked with ratio 2, so it measures 30 by 30 in
        // the layout and stays sharp on dense screens. Setting the ratio before painting would
        // double the coordinates used below.
        QPixmap rounded(30 * 2, 30 * 2);
        rounded.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is changed and handed on.
            QPainter p(&rounded);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(0, 0, 60, 60), 14, 14);
            p.setClipPath(clip);
            p.drawPixmap(QRect(0, 0, 60, 60), source);
        }
        rounded.setDevicePixelRatio(2);
        icon->setPixmap(rounded);
        icon->setAccessibleName(u"J8 E-Invoicing"_s);
        row->addWidget(icon);
        auto *mark = new QWidget(bar);
        mark->setLayoutDirection(Qt::LeftToRight); // the brand reads left to right in both languages
        auto *markRow = new QHBoxLayout(mark);
        markRow->setContentsMargins(0, 0, 0, 0);
        markRow->setSpacing(0);
        QLabel *j8 = dashLabel(u"J8"_s, 12.5, 700, false, mark);
        QLabel *invoice = dashLabel(u" Invoice"_s, 12.5, 400, false, mark);
        for (QLabel *l : {j8, invoice}) {
            QFont f = l->font();
            f.setFamily(AppFonts::poppins());
            // The pixel size takes the place of the 12.5 points given to dashLabel.
            f.setPixelSize(17);
            l->setFont(f);
            markRow->addWidget(l);
        }
        row->addWidget(mark);
        m_wordmark = mark;
        auto *chip = new EnvironmentChip(false, true, true, bar);
        chip->watch(m_services);
        chip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Lets the chip shrink on a narrow phone instead of pushing the bell and account button
        // out of the bar.
        chip->setMinimumWidth(10);
        row->addWidget(chip, 0);
        row->addStretch(1);
        // While the count is loading or has failed without a value it is taken as 0, which gives
        // the plain bell and no badge.
        const int unread = c.read(m_services.repositories.unreadNotificationCountProvider).value.value_or(0);
        auto *bell = new IconButton(unread > 0 ? IconSubject::notifications : IconSubject::notificationsNone, bar);
        bell->setToolTip(l10n.notificationsUnread(unread));
        bell->setAccessibleName(l10n.notificationsUnread(unread));
        connect(bell, &QToolButton::clicked, this, [this] { go(AppRoutes::notifications); });
        auto *badge = new QLabel(QString::number(unread), bell);
        badge->setAlignment(Qt::AlignCenter);
        badge->setMinimumSize(16, 16);
        // The badge is a child of the bell outside any layout, so it is placed by hand: 16 wide at
        // 22, it ends at 38 of the button's 40. The radius of 8 makes the smallest badge a circle.
        badge->move(22, 2);
        const J8Tokens &t = J8Tokens::of(this);
        badge->setStyleSheet(u"background: %1; color: %2; border-radius: 8px; font-size: 10px; padding: 0 3px;"_s.arg(
            t.dangerInk.name(), t.onPrimary.name()));
        badge->setVisible(unread > 0);
        row->addWidget(bell);
        m_bell = bell;
        m_badge = badge;
        const AccountSummary account = AccountSummary::of(c.read(m_services.settings.issuerProfileProvider));
        auto *accountButton = new AccountButton(account.initials(), bar);
        accountButton->setToolTip(account.name);
        connect(accountButton, &QToolButton::clicked, this, [this] { go(AppRoutes::settings); });
        row->addWidget(accountButton);
    } else {
        auto *titles = new QVBoxLayout;
        titles->setSpacing(0);
        titles->addStretch(1);
        titles->addWidget(dashLabel(kDashboard.text(l10n), 15, 600, false, bar));
        titles->addWidget(dashLabel(todayLine(c.read(m_services.root.clockProvider)->now()), 9.5, 400, true, bar));
        titles->addStretch(1);
        row->addLayout(titles, 1);
        const auto search = [this] { go(AppRoutes::documents); };
        if (m_searchWide) {
            m_searchBox = new SearchBox(search, bar);
            row->addWidget(m_searchBox);
        } else {
            auto *button = new IconButton(IconSubject::search, bar);
            button->setToolTip(kSearch.text(l10n));
            button->setAccessibleName(kSearch.text(l10n));
            connect(button, &QToolButton::clicked, this, search);
            row->addWidget(button);
            m_searchButton = button;
        }
        m_refreshButton = new RefreshButton([this]() { return refresh(); }, bar);
        row->addWidget(m_refreshButton);
    }
    if (m_header) {
        delete m_layout->replaceWidget(m_header, bar); // the old item is ours to free
        // Out of the layout, the old bar is still a child of the page and would stay visible over
        // the new one until deleted. It is deleted later because the rebuild may have been set off
        // from one of its own buttons.
        m_header->hide();
        m_header->deleteLater();
    } else {
        // Position 0 keeps the header above the body whichever of them is added first.
        m_layout->insertWidget(0, bar);
    }
    m_header = bar;
}

// What the body is made from, read from the entries at once, and what each part shows of it: after
// a change of the entries only the parts whose inputs differ are made again (a part made again is
// polished, shaped and laid out anew).
struct DashboardScreen::BodyInputs
{
    // Moves on between reads, so updateBody must not compare it or every card would be remade each
    // time. What it changes on screen is caught by the derived texts, such as draftTimes and
    // recentTimes.
    DateTime now;
    AsyncValue<StatusCounts> counts;
    AsyncValue<SubmissionHighlights> submissions;
    QList<DraftSummary> drafts;
    std::optional<PosProfile> pos;
    QList<AttentionItem> items;
    bool synced = false;

    // What the parts show.
    QStringList attention; // each item's icon, tone and texts; their actions are taken over
    QString titleLine;
    ReceiptsTodayFigures receipts;
    DraftsSelection draftsShown;
    QStringList draftTimes;
    AsyncValue<QList<LocalSubmission>> recent; // the first five
    QList<SubmissionRowText> recentRows;
    QStringList recentTimes;
};

// Reads all inputs in one go and works out what the parts will show, without touching a widget.
// Counts and submissions keep their loading and error states for the cards; drafts and receipts
// without a value become empty lists.
DashboardScreen::BodyInputs DashboardScreen::readBody()
{
    Container &c = m_services.container();
    BodyInputs in;
    in.now = c.read(m_services.root.clockProvider)->now();
    in.counts = c.read(m_services.dashboard.statusCountsProvider);
    in.submissions = c.read(m_services.repositories.submissionHighlightsProvider);
    in.drafts = c.read(m_services.repositories.draftsProvider).value.value_or(QList<DraftSummary>{});
    const ReceiptBacklog backlog = c.read(m_services.receipts.receiptBacklogProvider);
    const auto receipts = c.read(m_services.receipts.localReceiptsProvider).value.value_or(QList<LocalReceipt>{});
    in.pos = c.read(m_services.receipts.thisPosProvider);
    const auto receiptDrafts =
        c.read(m_services.receipts.receiptDraftsProvider).value.value_or(QList<SavedReceiptDraft>{});
    const auto profile = c.read(m_services.settings.issuerProfileProvider);

    // The attention rules look only at refused submissions: those alone are handed to them.
    AttentionInputs inputs{in.counts.value,
                           in.submissions.value ? in.submissions.value->refused : QList<LocalSubmission>{}, backlog,
                           profile.value, in.now};
    // The action holds its own share of the queue, so the queue outlives a change of provider
    // value for as long as the action is kept; with no queue the action does nothing.
    std::shared_ptr<ReceiptQueue> queue = c.read(m_services.receipts.receiptQueueProvider);
    AttentionActions actions{[this](const QString &location) { go(location); },
                             [queue] {
                                 if (queue)
                                     detach(queue->run(), dashboardScreenLog(), u"Sending the receipts failed"_s);
                             }};
    in.items = attentionItems(inputs, activeL10n(), actions);
    in.synced = c.read(m_services.cloud.cloudSyncProvider)->state().enabled;

    // One comparable string per item. The null character between the fields keeps them apart:
    // without it "ab" and "c" would equal "a" and "bc". The action is left out because
    // std::function cannot be compared.
    for (const AttentionItem &item : in.items)
        in.attention.append(QStringList{QString::number(int(item.icon)), item.urgent ? u"!"_s : QString(), item.title,
                                        item.detail, item.actionLabel}
                                .join(QChar(0)));
    in.titleLine = Formats::join({todayLine(in.now), AccountSummary::of(profile).name});
    in.receipts = ReceiptsTodayFigures::of(receipts, in.pos, backlog, in.now);
    in.draftsShown = DraftsSelection::of(in.drafts, receiptDrafts);
    // The texts and not the times are kept, so a card is remade when its wording changes with the
    // passing of time, even if the draft itself did not. Invoice drafts come first, then receipt
    // drafts.
    for (const DraftSummary &d : in.draftsShown.invoiceDrafts)
        in.draftTimes.append(Formats::relative(d.updatedAt, in.now));
    for (const SavedReceiptDraft &r : in.draftsShown.receiptDrafts)
        in.draftTimes.append(Formats::relative(r.updatedAt, in.now));
    // Starts without a value but with the error and loading state, so the card can tell a failure
    // from an empty list. When there is a value, even an old one beside an error, its first five
    // entries are shown.
    in.recent = {std::nullopt, in.submissions.error, in.submissions.loading};
    if (in.submissions.value) {
        in.recent.value = in.submissions.value->newest.mid(0, 5);
        for (const LocalSubmission &s : *in.recent.value) {
            // Drafts go into the row text as well, so a changed draft can alter a row whose
            // submission stayed the same.
            in.recentRows.append(submissionRowText(s, in.drafts));
            in.recentTimes.append(Formats::relative(s.submittedAt, in.now));
        }
    }
    return in;
}

// Makes every part anew in a fresh scroll area, so the scroll position starts again at the top;
// updateBody keeps it. It can be called directly at any time after the header's size class is set.
void DashboardScreen::buildBody()
{
    // Clearing the flags first turns a timer already on its way into a no-op, since this build
    // reads the latest values.
    m_bodyPending = false;
    m_wholeBodyPending = false;
    ++m_bodyUpdates;
    const AppLocalizations &l10n = activeL10n();
    auto in = std::make_unique<BodyInputs>(readBody());
    const auto goTo = [this](const QString &location) { go(location); };
    const auto retry = [this] { startRefresh(); };

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    // These parts exist only in some forms of the body. updateBody tests m_strip and m_list to
    // know which one to refresh, so a pointer from the former layout must not remain.
    m_strip = nullptr;
    m_list = nullptr;
    m_tiles = nullptr;
    m_titleLine = nullptr;
    m_wide = m_class == WindowSize::expanded;
    if (m_wide) {
        const WideDashboardLayout wide = WideDashboardLayout::of(width());
        // Recorded for resizeEvent, which rebuilds the body when the width calls for the other
        // form, and for updateBody, which must make a new submissions card in the same form.
        m_dense = wide.denseSubmissions;
        m_margin = 28;
        column->setContentsMargins(28, 22, 28, 28);
        column->setSpacing(18);
        if (!in->items.isEmpty()) {
            m_strip = new AttentionStrip(in->items, content);
            column->addWidget(m_strip);
        }
        // Both rows split at one place: 185 shares to the left card, 100 to the right, whatever
        // width the cards' texts would like.
        auto *rows = new QGridLayout;
        rows->setHorizontalSpacing(18);
        rows->setVerticalSpacing(18);
        rows->setColumnStretch(0, 185);
        rows->setColumnStretch(1, 100);
        m_sent = new SentDocumentsCard(in->counts, false, retry, goTo, content);
        m_receipts = new ReceiptsTodayCard(in->receipts, in->pos, goTo, content);
        m_submissions = new RecentSubmissionsCard(in->recent, in->drafts, false, m_dense, in->now, goTo, content);
        m_drafts = new DraftsCard(in->draftsShown, in->synced, in->now, goTo, content);
        rows->addWidget(m_sent, 0, 0);
        rows->addWidget(m_receipts, 0, 1);
        rows->addWidget(m_submissions, 1, 0);
        rows->addWidget(m_drafts, 1, 1);
        for (QWidget *card : {static_cast<QWidget *>(m_sent), static_cast<QWidget *>(m_receipts),
                              static_cast<QWidget *>(m_submissions), static_cast<QWidget *>(m_drafts)})
            shareWidth(card);
        column->addLayout(rows);
        column->addStretch(1);
    } else {
        // Compact is only the narrowest of the one-column forms. The size between it and expanded
        // gets wider margins and no title here, as its header already has one.
        const bool compact = m_class == WindowSize::compact;
        m_margin = compact ? 16 : 24;
        column->setContentsMargins(m_margin, m_margin, m_margin, m_margin);
        column->setSpacing(14);
        if (compact) {
            column->addWidget(dashLabel(kDashboard.text(l10n), 15, 600, false, content));
            m_titleLine = dashLabel(in->titleLine, 9.5, 400, true, content);
            column->addWidget(m_titleLine);
        }
        if (!in->items.isEmpty()) {
            m_list = new AttentionList(in->items, content);
            column->addWidget(m_list);
        }
        m_sent = new SentDocumentsCard(in->counts, true, retry, goTo, content);
        column->addWidget(m_sent);
        m_tiles = new QuickTiles(goTo, content);
        column->addWidget(m_tiles);
        m_receipts = new ReceiptsTodayCard(in->receipts, in->pos, goTo, content);
        column->addWidget(m_receipts);
        m_drafts = new DraftsCard(in->draftsShown, in->synced, in->now, goTo, content);
        column->addWidget(m_drafts);
        m_submissions = new RecentSubmissionsCard(in->recent, in->drafts, true, false, in->now, goTo, content);
        column->addWidget(m_submissions);
        column->addStretch(1);
    }
    // 1400 plus 56 repeats the cap and the margins used in WideDashboardLayout::of; the numbers
    // have to change together, or the dense choice would be made for another width than the cards
    // get.
    QWidget *body = scrolling(m_wide ? new ContentWidth(content, 1400 + 56) : content, this);
    if (m_body) {
        delete m_layout->replaceWidget(m_body, body);
        // Same order as for the header: hidden at once, deleted later, because a callback from one
        // of the old cards may still be running.
        m_body->hide();
        m_body->deleteLater();
    } else {
        m_layout->addWidget(body, 1);
    }
    m_body = body;
    m_content = content;
    // Kept as the measure for the next updateBody, and stored only when the parts made from it are
    // in place.
    m_made = std::move(in);
}

// Compares fresh inputs with those last shown and replaces only the parts that differ, which
// leaves the scroll area and the other cards as they are. Needs m_made to be set, which
// scheduleBody checks.
void DashboardScreen::updateBody()
{
    auto in = std::make_unique<BodyInputs>(readBody());
    BodyInputs &was = *m_made;
    // A part that comes or goes, or the compact title line, moves the others: the whole body.
    if (!m_content || in->items.isEmpty() != was.items.isEmpty() ||
        (m_class == WindowSize::compact && in->titleLine != was.titleLine)) {
        // buildBody reads the inputs again and replaces m_made, which leaves was dangling; hence
        // the return right after it.
        buildBody();
        return;
    }
    m_bodyPending = false;
    ++m_bodyUpdates;
    auto *column = static_cast<QVBoxLayout *>(m_content->layout());
    const auto goTo = [this](const QString &location) { go(location); };
    const auto retry = [this] { startRefresh(); };
    // True for every one-column body, not only for WindowSize::compact: it is the same flag that
    // buildBody hands to the cards there.
    const bool compact = !m_wide;
    // Takes the member by reference, so it points at the new widget afterwards. A new card comes
    // with its own size policy and has to be given the column share again.
    const auto replace = [&](auto &part, auto *made) {
        if (m_wide)
            shareWidth(made);
        // replaceWidget also searches nested layouts, so starting from the column it finds cards
        // inside the wide grid and puts the new one in the same cell. The returned item is the
        // caller's to delete.
        delete column->replaceWidget(part, made);
        part->hide();
        part->deleteLater();
        part = made;
        made->show(); // at once, not on the layout's next turn: the frame shows it
    };
    // At most one of strip and list exists. With equal texts the widgets stay, keeping focus and
    // hover, and only their actions are swapped, because a target may differ behind the same
    // words.
    if (in->attention != was.attention) {
        if (m_strip)
            replace(m_strip, new AttentionStrip(in->items, m_content));
        if (m_list)
            replace(m_list, new AttentionList(in->items, m_content));
    } else {
        if (m_strip)
            m_strip->takeActions(in->items);
        if (m_list)
            m_list->takeActions(in->items);
    }
    if (in->counts != was.counts)
        replace(m_sent, new SentDocumentsCard(in->counts, compact, retry, goTo, m_content));
    // The profile is compared on its own because the card is handed it beside the figures.
    if (in->receipts != was.receipts || in->pos != was.pos)
        replace(m_receipts, new ReceiptsTodayCard(in->receipts, in->pos, goTo, m_content));
    if (in->draftsShown != was.draftsShown || in->synced != was.synced || in->draftTimes != was.draftTimes)
        replace(m_drafts, new DraftsCard(in->draftsShown, in->synced, in->now, goTo, m_content));
    // In a narrow body m_dense may still hold the value of an earlier wide one, so it counts only
    // together with m_wide.
    if (in->recent != was.recent || in->recentRows != was.recentRows || in->recentTimes != was.recentTimes)
        replace(m_submissions,
                new RecentSubmissionsCard(in->recent, in->drafts, compact, m_wide && m_dense, in->now, goTo, m_content));
    // Stored even when nothing was replaced, so the next comparison is with the latest read.
    m_made = std::move(in);
}

} // namespace ravlo
