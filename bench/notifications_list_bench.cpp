// The notifications screen holding 300 notifications over ten days: one frame of the list scrolled
// by a page and painted, and the list built again as when a notification is marked read. Goal: a
// frame under 16 ms.
#include "data/local/database/app_database.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/route_table.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/notifications/view/notification_tile.h"
#include "presentation/features/notifications/view/notifications_screen.h"
#include "presentation/theme/app_theme.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include "widget_bench_main.h"
#include "shipped_code_tables.h"

#include <benchmark/benchmark.h>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kNotifications = 300;
// Both the services' clock and the creation times start from this fixed moment, so the age of each
// notification is the same on whatever day the benchmark runs.
const DateTime kNow = DateTime::utc(2024, 3, 10, 12, 0, 0);

// The generation changes nothing but which notifications are read; ids, texts and times stay the
// same.
QList<AppNotification> notifications(int generation)
{
    static const NotificationKind kinds[] = {NotificationKind::documentReceived, NotificationKind::documentValidated,
                                             NotificationKind::documentInvalid, NotificationKind::submissionAccepted,
                                             NotificationKind::submissionRejected, NotificationKind::general};
    QList<AppNotification> list;
    for (int i = 0; i < kNotifications; ++i) {
        AppNotification n;
        n.id = u"n"_s + QString::number(i);
        n.source = i % 2 ? NotificationSource::eta : NotificationSource::local;
        // Six kinds against two sources: as six is even, a kind keeps the same source throughout,
        // for example documentReceived is always local.
        n.kind = kinds[i % std::size(kinds)];
        n.title = u"تم استلام مستند من المورد رقم "_s + QString::number(i);
        // Notifications 0, 3, 6 and so on get no body, so the list mixes tiles with and without
        // one.
        if (i % 3)
            n.body = u"INV-2024-"_s + QString::number(i).rightJustified(5, u'0') + u" · شركة النيل للتجارة"_s;
        // One every 48 minutes, newest first, makes 30 a day; the last, i = 299, lies 9 days, 23
        // hours and 12 minutes back. Changing the count or the step changes the span.
        n.createdAt = kNow.addSecs(-i * 2880); // ten days
        // Generation 0 marks 0, 4, 8 as read, generation 1 marks 3, 7, 11. A quarter, 75, is read
        // each time, but two successive lists are never equal.
        n.read = (i + generation) % 4 == 0;
        if (i % 2)
            n.documentUuid = QString::number(i, 16).rightJustified(26, u'A');
        else
            n.submissionId = u"s"_s + QString::number(i);
        list.append(n);
    }
    return list;
}

struct ListScreen
{
    QTemporaryDir dir;
    std::shared_ptr<AppDatabase> database = std::make_shared<AppDatabase>(dir.filePath(u"bench.db"_s));
    // The services get the address of this clock, so it is declared before them and outlives them.
    ManualClock clock{kNow};
    std::shared_ptr<int> generation = std::make_shared<int>(0);
    std::optional<AppServices> services;
    std::optional<QWidget> window;
    NotificationsScreen *screen = nullptr;

    ListScreen()
    {
        services.emplace(AppOverrides{.database = database,
                                      .codeTables = std::make_shared<const CodeTables>(bench::shippedCodeTables()),
                                      .clock = &clock,
                                      .entries = [g = generation](AppServices &s) {
                                          // The provider's content is replaced by the generated
                                          // list. The builder shares ownership of the counter and
                                          // reads it at each build, so raising it and invalidating
                                          // the provider yields the next generation.
                                          return std::vector<Override>{s.repositories.notificationsProvider.overrideWithBuilder(
                                              [g](auto &) { return AsyncValue<QList<AppNotification>>::data(notifications(*g)); })};
                                      }});
        window.emplace();
        AppTheme::apply(AppTheme::light(true), &*window);
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(1024, 800);
        // The window is the parent and deletes the screen; the pointer kept here does not own it.
        // No layout manages the screen, hence the explicit geometry.
        screen = new NotificationsScreen(*services, Page{ravlo::Screen::notifications, {}, AppRoutes::notifications, {}, {}},
                                         &*window);
        screen->setGeometry(window->rect());
        window->show();
        QCoreApplication::processEvents();
    }

    // Takes things down from the user to the used: window with screen, services, then the
    // database. The weak pointer tells when the last other owner has let go; events are processed
    // meanwhile so that pending work can finish, for at most ten seconds. Only then is the
    // temporary folder removed, with the members.
    ~ListScreen()
    {
        window.reset();
        services.reset();
        const std::weak_ptr<AppDatabase> held = database;
        database.reset();
        QDeadlineTimer closing(10000);
        while (!held.expired() && !closing.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    bool ready() const { return screen->tiles().size() == kNotifications; }
};

void BM_NotificationsScrollFrame(benchmark::State &state)
{
    ListScreen s;
    if (!s.ready()) {
        state.SkipWithError("the screen did not show the notifications");
        return;
    }
    QScrollArea *scroll = nullptr;
    for (QScrollArea *area : s.screen->findChildren<QScrollArea *>()) {
        // The screen may hold several scroll areas; the wanted one scrolls the widget that is the
        // direct parent of the tiles. ready() has made sure that there is a first tile.
        if (area->widget() == s.screen->tiles().first()->parentWidget())
            scroll = area;
    }
    if (!scroll) {
        state.SkipWithError("no scrolled list");
        return;
    }
    QScrollBar *bar = scroll->verticalScrollBar();
    int step = 0;
    for (auto _ : state) {
        // Moves on by one viewport and wraps at the end: with a height of 700 and a maximum of
        // 2000 the positions are 0, 700, 1400, 100. The lower bound of 1 avoids a division by zero
        // when nothing can scroll.
        bar->setValue((step++ * scroll->viewport()->height()) % std::max(1, bar->maximum()));
        // repaint() paints before it returns, so the frame falls inside the iteration; update()
        // would only post a request.
        s.window->repaint();
    }
}

// A change of the list (one notification read): every tile made again, laid out and painted.
void BM_NotificationsRebuild(benchmark::State &state)
{
    ListScreen s;
    if (!s.ready()) {
        state.SkipWithError("the screen did not show the notifications");
        return;
    }
    Container &c = s.services->container();
    for (auto _ : state) {
        // A QPointer turns null when the old tile is deleted, so a new tile at the same address is
        // not mistaken for it. An empty list in between gives null as well and keeps the wait
        // going.
        const QPointer<NotificationTile> before = s.screen->tiles().value(0);
        ++*s.generation;
        c.invalidate(s.services->repositories.notificationsProvider);
        QDeadlineTimer rebuilt(5000);
        while (s.screen->tiles().value(0) == before && !rebuilt.hasExpired())
            QCoreApplication::processEvents();
        s.window->repaint();
        // Objects given to deleteLater are destroyed within the iteration, so their cost is
        // counted and they do not pile up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

BENCHMARK(BM_NotificationsScrollFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NotificationsRebuild)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("TZ", "Africa/Cairo");
    return ravlo::bench::runWidgets(argc, argv);
}
