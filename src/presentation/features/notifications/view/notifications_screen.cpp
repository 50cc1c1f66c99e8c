/*
 * Shows the notifications page and keeps its rows in step with the notifications provider. The
 * constructor puts together the bar, the filter, the scrolled rows and the empty view, then
 * subscribes and calls retranslate(), which ends in rebuild(). A change of data, filter or
 * language leads to rebuild(), which reads the provider afresh and replaces the headers and tiles.
 * Opening, marking read and syncing go to the repository and leave the rows alone. Work that
 * outlives a click runs in coroutines, which have to allow for the screen being gone when they
 * resume.
 */
#include "presentation/features/notifications/view/notifications_screen.h"

#include "core/errors/failure.h"
#include "core/logging/logger.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/commands/screen_commands.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/router.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/notifications/notification_texts.h"
#include "presentation/features/notifications/view/notification_tile.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/segmented_choice.h"
#include "presentation/widgets/small_actions.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/themed_widget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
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

constexpr Tx kTitle{u"Notifications", u"التنبيهات"};
constexpr Tx kMarkAll{u"Mark all as read", u"تعليم الكل كمقروء"};
constexpr Tx kAll{u"All", u"الكل"};
constexpr Tx kUnread{u"Unread", u"غير المقروءة"};
constexpr Tx kCaughtUp{u"You're all caught up", u"لا توجد تنبيهات جديدة"};
constexpr Tx kCaughtUpMessage{u"Document events from ETA and from your submissions appear here.",
                              u"تظهر هنا أحداث المستندات الواردة من المصلحة ومن عمليات الإرسال الخاصة بك."};

Logger &notificationsScreenLog() { return Logger::get(u"Notifications"); }

// The top bar: the title and the two actions, coloured from the theme.
class NotificationsBar final : public ThemedWidget
{
public:
    // The screen creates the title and both buttons without a parent and keeps pointers to them.
    // Here the bar becomes their parent, and so their owner.
    NotificationsBar(QLabel *title, QToolButton *markAll, RefreshButton *refresh, QWidget *parent)
        : ThemedWidget(parent), m_title(title), m_markAll(markAll)
    {
        setFixedHeight(64);
        auto *row = new QHBoxLayout(this);
        setEdgeMargins(row, 24, 0, 8, 0);
        row->setSpacing(4);
        title->setParent(this);
        row->addWidget(title, 1);
        markAll->setParent(this);
        refresh->setParent(this);
        for (QToolButton *button : {markAll, refresh->button()}) {
            button->setAutoRaise(true);
            button->setIconSize(QSize(22, 22));
            button->setFixedSize(40, 40);
        }
        row->addWidget(markAll);
        row->addWidget(refresh);
        refreshTheme();
    }

protected:
    void refreshTheme() override
    {
        const J8Tokens &t = tokens();
        QFont f = font();
        f.setPointSizeF(14);
        f.setWeight(QFont::DemiBold);
        styleLabel(m_title, f, t.ink);
        m_markAll->setIcon(themedIcon(IconSubject::doneAll, t.inkSoft));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(tokens().line);
        p.drawLine(rect().bottomLeft(), rect().bottomRight());
    }

private:
    QLabel *m_title;
    QToolButton *m_markAll;
};

// Not awaited; a failure is logged and not shown.
QCoro::Task<> markReadQuietly(std::shared_ptr<NotificationRepository> repository, QString id)
{
    // The repository and the id came by value, so the coroutine holds them itself and can finish
    // after open() has returned, even if the screen is closed meanwhile.
    try {
        auto marking = repository->markRead(std::move(id));
        co_await std::move(marking);
    } catch (const std::exception &e) {
        notificationsScreenLog().warning(u"Marking a notification read failed: "_s + QString::fromUtf8(e.what()));
    }
}

} // namespace

void registerNotificationsScreens(ScreenRegistry &registry)
{
    // The title is looked up in the localisation passed with the call, not fixed at registration.
    // The factory gives back a screen that has no parent yet.
    registry.add(
        Screen::notifications, [](const AppLocalizations &l10n) { return kTitle.text(l10n); },
        [](AppServices &services, const Page &page) -> ScreenPage * { return new NotificationsScreen(services, page); });
}

NotificationsScreen::NotificationsScreen(AppServices &services, const Page &page, QWidget *parent)
    : ScreenPage(parent), m_services(services)
{
    Container &c = services.container();
    m_router = c.read(services.shell.routerProvider);
    // An explicit minimum takes the place of the one the layout would work out, so wide or tall
    // contents do not keep the page from shrinking.
    setMinimumSize(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_title = new QLabel;
    m_title->setTextFormat(Qt::PlainText);
    m_markAll = new QToolButton;
    // The button receives the task itself, while the refresh command goes through startSync(),
    // which detaches it.
    m_refresh = new RefreshButton([this]() -> QCoro::Task<> { return sync(); });
    m_bar = new NotificationsBar(m_title, m_markAll, m_refresh, this);
    layout->addWidget(m_bar);
    connect(m_markAll, &QToolButton::clicked, this, [this] { markAllRead(); });

    auto *filterRow = new QHBoxLayout;
    setEdgeMargins(filterRow, 24, 12, 24, 8);
    // Starts without segments; retranslate() fills them in, as their texts depend on the language.
    m_filter = new SegmentedChoice({}, this);
    m_filter->setDense(true);
    filterRow->addWidget(m_filter, 0, Qt::AlignLeading);
    filterRow->addStretch(1);
    layout->addLayout(filterRow);
    // The segments carry booleans: false for the whole list, true for the unread ones.
    connect(m_filter, &SegmentedChoice::changed, this, [this](const QVariant &value) { setUnreadOnly(value.toBool()); });

    // The rows scroll inside the panel, which keeps them at most 900 wide.
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Always on, so the width left for the rows does not change when the list grows past the
    // visible height.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_rows = new QWidget;
    auto *rowsHolder = new QVBoxLayout(m_rows);
    rowsHolder->setContentsMargins(0, 0, 0, 0);
    rowsHolder->setSpacing(0);
    // A layout of its own for the headers and tiles: rebuild() empties it completely, and the
    // stretch that pushes the rows to the top stays in the outer layout.
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(0);
    rowsHolder->addLayout(m_rowsLayout);
    rowsHolder->addStretch(1);
    scroll->setWidget(m_rows);
    auto *panel = new ListPanel(scroll, 900);
    // The view is handed this holder and not the EmptyView, so retranslate() can replace the
    // contents without the view noticing.
    m_emptyHolder = new QWidget;
    auto *emptyLayout = new QVBoxLayout(m_emptyHolder);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    m_view = new AsyncValueView(panel, {}, m_emptyHolder, this);
    layout->addWidget(m_view, 1);

    m_commands = new ScreenCommands(c.read(services.shell.screenCommandRegistryProvider),
                                    commandsWithRefresh([this] { startSync(); }), this);
    m_commands->followPage(*m_router, page.key);

    // The value passed to the callback is ignored: rebuild() reads the provider itself, which lets
    // the filter and the language use the same path.
    m_subscriptions.push_back(c.listen<AsyncValue<QList<AppNotification>>>(
        services.repositories.notificationsProvider, [this](const auto &) { rebuild(); }));
    // Does the first fill as well. It touches the title, the buttons, the filter, the empty holder
    // and the rows, so it has to come after they are made.
    retranslate();
}

NotificationsScreen::~NotificationsScreen() = default;

QList<NotificationTile *> NotificationsScreen::tiles() const
{
    QList<NotificationTile *> shown;
    // Tiles that rebuild() has replaced remain children until the event loop deletes them. They
    // were hidden first, and the test below leaves them out.
    for (NotificationTile *t : m_rows->findChildren<NotificationTile *>()) {
        if (!t->isHidden())
            shown.append(t);
    }
    return shown;
}

QStringList NotificationsScreen::dayHeaders() const
{
    QStringList labels;
    for (const NotificationDayHeader *h : m_rows->findChildren<NotificationDayHeader *>()) {
        // Skips replaced headers in the same way as tiles(). The labels come back in the capitals
        // that the header gives them.
        if (!h->isHidden())
            labels.append(h->text());
    }
    return labels;
}

void NotificationsScreen::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_title->setText(kTitle.text(l10n));
    m_markAll->setToolTip(kMarkAll.text(l10n));
    m_markAll->setAccessibleName(kMarkAll.text(l10n));
    m_filter->setSegments({ChoiceSegment::of(false, kAll.text(l10n)), ChoiceSegment::of(true, kUnread.text(l10n))});
    // The segments were just set anew, so the choice is put back from m_unreadOnly, which is where
    // the filter's state is kept.
    m_filter->select(m_unreadOnly);
    // The empty view keeps its texts: a new one in the new language, in the same holder.
    delete m_empty;
    // On the first call m_empty was still null, and the delete before this did nothing.
    m_empty = new EmptyView(IconSubject::notificationsNone, kCaughtUp.text(l10n), kCaughtUpMessage.text(l10n),
                            nullptr, m_emptyHolder);
    m_emptyHolder->layout()->addWidget(m_empty);
    // Day labels and tile titles are texts in the language too, so the rows are made again.
    rebuild();
}

void NotificationsScreen::changeEvent(QEvent *event)
{
    ScreenPage::changeEvent(event);
    // m_title is null until the constructor starts on the widgets; a language event before that
    // has nothing to translate.
    if (event->type() == QEvent::LanguageChange && m_title)
        retranslate();
}

void NotificationsScreen::rebuild()
{
    const AppLocalizations &l10n = activeL10n();
    const AsyncValue<QList<AppNotification>> state =
        m_services.container().read(m_services.repositories.notificationsProvider);
    const QList<AppNotification> shown = filterNotifications(state.value.value_or(QList<AppNotification>{}), m_unreadOnly);
    // Empty needs both a value and no rows, so a list that has not arrived yet is not reported as
    // empty. A loaded list that the filter leaves bare does count as empty.
    m_view->setShape(state.hasValue(), state.error, state.isLoading(), state.hasValue() && shown.isEmpty());

    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Later: the tile that was pressed may still be on the stack.
            w->hide();
            w->deleteLater();
        }
        // Frees the layout's item and not the widget, which belongs to m_rows and goes by
        // deleteLater().
        delete item;
    }
    // Read once for the whole pass, so the grouping by day and the relative times on the tiles are
    // measured from the same moment.
    const DateTime now = m_services.container().read(m_services.root.clockProvider)->now();
    for (const NotificationGroup &group : groupByDay(shown, now)) {
        m_rowsLayout->addWidget(new NotificationDayHeader(dayLabel(group.day, l10n), m_rows));
        for (const AppNotification &n : group.notifications) {
            // The body comes first and the time last; a missing body and an empty one both leave
            // the time alone.
            QStringList parts;
            if (n.body && !n.body->isEmpty())
                parts.append(*n.body);
            parts.append(Formats::relative(n.createdAt, now));
            auto *tile = new NotificationTile(n, notificationTitle(l10n, n), Formats::join(parts), m_rows);
            // The notification is captured by value, because the group it comes from no longer
            // exists when the tile is pressed.
            connect(tile, &NotificationTile::activated, this, [this, n] { open(n); });
            m_rowsLayout->addWidget(tile);
        }
    }
}

void NotificationsScreen::setUnreadOnly(bool unreadOnly)
{
    // Besides saving a rebuild, this ends a loop: the flag is set before select(), so if the
    // filter reports that change back to here, the second call stops at this test.
    if (m_unreadOnly == unreadOnly)
        return;
    m_unreadOnly = unreadOnly;
    m_filter->select(unreadOnly);
    rebuild();
}

// Navigation does not wait for the marking, so a failure there does not hold up the page. The
// document wins when both targets are present, and a notification with neither is just marked
// read.
void NotificationsScreen::open(const AppNotification &notification)
{
    auto repository = m_services.container().read(m_services.data.notificationRepositoryProvider);
    markReadQuietly(repository, notification.id);
    if (notification.documentUuid)
        m_router->go(AppRoutes::document(*notification.documentUuid));
    else if (notification.submissionId)
        m_router->go(AppRoutes::submission(*notification.submissionId));
}

void NotificationsScreen::markAllRead()
{
    Container &c = m_services.container();
    // The rows are not changed here; they follow once the provider reports a new list. The
    // environment key is read at the moment of the call.
    auto repository = c.read(m_services.data.notificationRepositoryProvider);
    detach(repository->markAllRead(c.read(m_services.data.environmentKeyProvider)), notificationsScreenLog(),
           u"Marking all notifications read failed"_s);
}

void NotificationsScreen::startSync()
{
    // For callers that cannot await. What sync() throws on ends up in the log through detach().
    detach(sync(), notificationsScreenLog(), u"Syncing notifications failed"_s);
}

void NotificationsScreen::setSyncing(bool syncing)
{
    m_syncing = syncing;
    // Also for a sync that F5 started: the spinner stands for the syncing flag.
    m_refresh->setBusy(syncing);
}

QCoro::Task<> NotificationsScreen::sync()
{
    // The screen can be deleted while the repository is syncing. The pointer then turns null, and
    // the code after the await tests it before it touches a member.
    QPointer<NotificationsScreen> self(this);
    setSyncing(true);
    auto repository = m_services.container().read(m_services.data.notificationRepositoryProvider);
    // A Failure is dealt with here: it is shown, and the flow goes on to clear the flag at the
    // end. For other exceptions the flag is cleared in their own branch, since the throw skips the
    // end, and the caller gets them.
    try {
        auto syncing = repository->sync();
        co_await std::move(syncing);
    } catch (const Failure &) {
        if (self)
            showFailureSnackBar(self, std::current_exception());
    } catch (...) {
        if (self)
            self->setSyncing(false);
        throw;
    }
    if (self)
        self->setSyncing(false);
}

} // namespace ravlo
