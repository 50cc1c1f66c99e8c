/*
 * Drives the notifications screen with clicks, keys and route changes inside the booted window,
 * then compares what the tiles show with what the repository holds and which requests the fake
 * authority received. The fixture saves a connection that points at the fake server and offers
 * helpers to add notifications, open the page and find a tile by id. Tests about the list add
 * their notifications first, then open the page and wait for the tiles, because loading runs
 * asynchronously. Sync tests choose the server's answers through api and read the recorded
 * requests back through authority.
 */
#include "presentation/features/notifications/view/notifications_screen.h"

#include "../booted_window.h"
#include "../look_check.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/window/section_host.h"
#include "presentation/features/notifications/view/notification_tile.h"
#include "presentation/widgets/message_host.h"
#include "presentation/theme/j8_tokens.h"
#include "presentation/widgets/segmented_choice.h"
#include "presentation/widgets/small_actions.h"
#include "presentation/widgets/state_views.h"
#include "support/fake_authority.h"
#include "support/fake_invoicing_api.h"
#include "support/time_scale.h"

#include <QAbstractButton>
#include <QDir>
#include <QToolButton>

namespace ravlo::test {
namespace {

using namespace Qt::Literals::StringLiterals;

// Picks the notification requests out of all that the fake authority records. A wrong path would
// make an "is empty" check pass for nothing; the non-empty check in the failed sync test guards
// against that.
const QString kNotificationsPath = u"/api/v1.0/notifications/taxpayer"_s;

// The notifications screen in the booted window, connected to the fake authority.
class NotificationsScreenTest : public BootedWindow
{
protected:
    // The credentials are set before connectTo saves the same id and secret, so the first sign-in
    // already meets a server that knows them.
    void SetUp() override
    {
        authority.setClientCredentials(u"id"_s, u"secret"_s);
        boot(false);
        connectTo(u"secret"_s);
    }

    // Saves a connection to the fake authority and returns once the app has taken it up. An empty
    // secret is saved as it stands, which one test uses to get a connection without a client.
    void connectTo(const QString &secret)
    {
        auto repository = c().read(services().data.connectionRepositoryProvider);
        // One fake server answers for both addresses of the environment.
        const QUrl url(authority.url());
        runTask(repository->save(ConnectionConfig{EtaEnvironment::testing(url, url), {u"id"_s, secret}, std::nullopt}));
        // Drops the value the provider already holds, so that loaded() waits for one read after
        // the save.
        c().invalidate(services().data.connectionProvider);
        loaded(services().data.connectionProvider);
        // Comes after the load, so the router decides again with the new connection in place.
        router().refresh();
        settle();
    }

    // Goes to the route and returns the page then active, or null with a recorded failure when
    // that page is of another type. ASSERT_NE cannot stand in a function that returns a value, so
    // callers repeat the check before they use the pointer.
    NotificationsScreen *show()
    {
        router().go(AppRoutes::notifications);
        settle();
        auto *screen = qobject_cast<NotificationsScreen *>(shell()->sections()->activePage());
        EXPECT_NE(screen, nullptr);
        return screen;
    }

    // The key add() files notifications under, read at each call so that it follows the connection
    // in use.
    QString env() { return c().read(services().data.environmentKeyProvider); }

    // Runs the repository's task to its end, so the notification is stored before the screen is
    // opened.
    void add(AppNotification n)
    {
        auto repository = c().read(services().data.notificationRepositoryProvider);
        runTask(repository->add(env(), std::move(n)));
    }

    // Uses the id as the title too, so a tile's text tells which notification it shows. The time
    // is stored in UTC; body, document and submission stay unset for the tests that need them to
    // fill in.
    static AppNotification notification(const QString &id, NotificationSource source, NotificationKind kind,
                                        DateTime created, bool read = false)
    {
        AppNotification n;
        n.id = id;
        n.source = source;
        n.kind = kind;
        n.title = id;
        n.createdAt = created.toUtc();
        n.read = read;
        return n;
    }

    // Asks the notifications provider, not the screen. It returns false for an unread
    // notification, but also for an unknown id or a list not loaded yet, so tests wait for true
    // and draw nothing from false.
    bool readInFile(const QString &id)
    {
        const auto list = c().read(services().repositories.notificationsProvider).value.value_or(QList<AppNotification>{});
        for (const AppNotification &n : list) {
            if (n.id == id)
                return n.read;
        }
        return false;
    }

    // Searches the tiles afresh at each call and returns null when none has the id, for instance
    // before the list has loaded. Tests call it again after a change instead of keeping the
    // pointer, since the list may have been rebuilt.
    NotificationTile *tile(NotificationsScreen *screen, const QString &id)
    {
        for (NotificationTile *t : screen->tiles()) {
            if (t->notification().id == id)
                return t;
        }
        return nullptr;
    }

    // Empty when no message is showing, so a test can compare without checking for a value first.
    QString message() { return window->messages()->currentText().value_or(QString()); }

    // Does nothing unless RAVLO_SCREENSHOTS names a folder, so ordinary runs write no files. It
    // takes the whole window, not just the screen.
    void save(const QString &name)
    {
        const QString folder = qEnvironmentVariable("RAVLO_SCREENSHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            window->grab().save(QDir(folder).filePath(name + u".png"_s));
        }
    }

    // One entry of the "result" list in the service's reply. Only the id and type vary; the texts
    // and the time are the same in each, so entries differ by their ids.
    static nlohmann::ordered_json etaNotification(const QString &id, const QString &typeId)
    {
        return {{"notificationId", id.toStdString()},
                {"typeId", typeId.toStdString()},
                {"typeName", "Document Received"},
                {"finalMessage", "A document was received"},
                {"receivedDateTime", "2024-03-01T10:00:00Z"}};
    }

    // Four notifications over three days, two of them unread.
    void addFour()
    {
        // One reading of the clock serves all four, so the distances between them are exact.
        const DateTime now = Clock::system().now();
        AppNotification refused = notification(u"INV-2024-0042"_s, NotificationSource::local,
                                                NotificationKind::submissionRejected, now.addSecs(-20));
        // The only one of the four with a body, so the looks also cover a tile with that extra
        // text.
        refused.body = u"Receiver id is not valid"_s;
        add(refused);
        add(notification(u"INV-2024-0041"_s, NotificationSource::local, NotificationKind::documentValidated,
                         now.addSecs(-3600), true));
        // One day back, and the next one five days back (5 × 86,400 = 432,000 seconds), so the
        // list needs more than one day header.
        add(notification(u"eta-x"_s, NotificationSource::eta, NotificationKind::documentReceived, now.addSecs(-86'400)));
        add(notification(u"INV-2024-0007"_s, NotificationSource::local, NotificationKind::documentCancelled,
                         now.addSecs(-5 * 86'400), true));
    }

    // Must be declared before api, which is built with a reference to it; members are destroyed in
    // reverse, so api also goes first.
    FakeAuthority authority;
    FakeInvoicingApi api{authority};
};

// All four combinations of the two flags.
const Look kNotificationsLooks[] = {{true, false}, {true, true}, {false, false}, {false, true}};

// The three notifications cover the three outcomes of a click: nothing to open, a document, and
// only a submission. Each click must also mark its notification read.
TEST_F(NotificationsScreenTest, OpeningMarksReadAndLeadsToTheDocumentOrSubmission)
{
    const DateTime now = Clock::system().now();
    add(notification(u"eta-1"_s, NotificationSource::eta, NotificationKind::general, now.addSecs(-30)));
    AppNotification tracked =
        notification(u"INV-2"_s, NotificationSource::local, NotificationKind::documentValidated, now.addSecs(-60));
    // Both targets are set, so the click has to prefer the document to the submission.
    tracked.documentUuid = u"U-2"_s;
    tracked.submissionId = u"S-2"_s;
    add(tracked);
    AppNotification refused =
        notification(u"INV-3"_s, NotificationSource::local, NotificationKind::submissionRejected, now.addSecs(-90));
    // Without a document the click leads to the submission.
    refused.submissionId = u"S-3"_s;
    add(refused);

    NotificationsScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return screen->tiles().size() == 3; }, kBootMs)) << "screen->tiles().size()";

    QTest::mouseClick(tile(screen, u"eta-1"_s), Qt::LeftButton);
    // The mark is stored asynchronously, so it is waited for, while the route is checked directly.
    EXPECT_TRUE(test::waitUntil([&] { return readInFile(u"eta-1"_s); }, kBootMs));
    EXPECT_EQ(router().location(), AppRoutes::notifications); // only marked read
    // The tile is looked up at each poll and checked for null, because the list may replace its
    // tiles while it takes in the change.
    EXPECT_TRUE(test::waitUntil([&] { return tile(screen, u"eta-1"_s) && !tile(screen, u"eta-1"_s)->unreadDotShown(); }, 20000));
    EXPECT_FALSE(tile(screen, u"eta-1"_s)->titleBold());
    // A tile not clicked stays bold, which shows that only the one opened was marked.
    EXPECT_TRUE(tile(screen, u"INV-2"_s)->titleBold());

    QTest::mouseClick(tile(screen, u"INV-2"_s), Qt::LeftButton);
    // The route changes within the click itself; the read mark may follow later and is waited for
    // below.
    EXPECT_EQ(router().location(), AppRoutes::document(u"U-2"_s));
    EXPECT_TRUE(test::waitUntil([&] { return readInFile(u"INV-2"_s); }, kBootMs));

    // The click left the page, so the screen is opened and fetched again instead of using the
    // earlier pointer.
    screen = show();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return tile(screen, u"INV-3"_s) != nullptr; }, 20000));
    QTest::mouseClick(tile(screen, u"INV-3"_s), Qt::LeftButton);
    EXPECT_EQ(router().location(), AppRoutes::submission(u"S-3"_s));
    EXPECT_TRUE(test::waitUntil([&] { return readInFile(u"INV-3"_s); }, kBootMs));
}

// Starts with two unread notifications, a and c, and one read, b. The unread filter therefore
// shows two tiles, and none once all are marked.
TEST_F(NotificationsScreenTest, UnreadThenMarkAllAsReadEmptiesTheList)
{
    const DateTime now = Clock::system().now();
    add(notification(u"a"_s, NotificationSource::local, NotificationKind::documentInvalid, now.addSecs(-10)));
    add(notification(u"b"_s, NotificationSource::local, NotificationKind::documentValidated, now.addSecs(-20), true));
    add(notification(u"c"_s, NotificationSource::eta, NotificationKind::documentReceived, now.addSecs(-3 * 86'400)));
    NotificationsScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return screen->tiles().size() == 3; }, kBootMs)) << "screen->tiles().size()";
    // c is three days old and the oldest, so its group comes last, under the header for older
    // ones.
    EXPECT_EQ(screen->dayHeaders().last(), u"أقدم"_s);
    save(u"notifications-groups-ar-light"_s);

    // Segment 1 is the unread filter; segment 0, clicked at the end, is the full list.
    QTest::mouseClick(screen->filter()->segmentButton(1), Qt::LeftButton);
    settle();
    EXPECT_TRUE(screen->unreadOnly());
    EXPECT_EQ(screen->tiles().size(), 2);
    save(u"notifications-unread-ar-light"_s);

    QTest::mouseClick(screen->markAllButton(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return screen->tiles().size() == 0; }, kBootMs)) << "screen->tiles().size()";
    // An empty result under the filter must show the empty state with its own wording, not a blank
    // list.
    EXPECT_EQ(screen->listView()->showing(), AsyncValueView::Showing::empty);
    EXPECT_EQ(screen->emptyView()->title(), u"لا توجد تنبيهات جديدة"_s);
    EXPECT_TRUE(readInFile(u"c"_s)); // every notification, not only those shown
    save(u"notifications-empty-ar-light"_s);

    // "All" shows them again, read.
    QTest::mouseClick(screen->filter()->segmentButton(0), Qt::LeftButton);
    settle();
    EXPECT_EQ(screen->tiles().size(), 3);
}

// The dateFrom of a request reveals the recorded sync time. The first sync records it, the second
// sends it and fails, and the third must send the same value; had the failure moved the time, the
// third request would start later and skip what the second missed.
TEST_F(NotificationsScreenTest, AFailedSyncKeepsTheSyncTimeAndSaysWhy)
{
    NotificationsScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    runTask(screen->sync()); // a first sync records its time
    ASSERT_FALSE(authority.requests(kNotificationsPath).isEmpty());

    api.setReply(FakeInvoicingApi::Endpoint::notifications, FakeReply::json(500, {{"error", "down"}}));
    runTask(screen->sync());
    EXPECT_FALSE(screen->syncing());
    EXPECT_FALSE(message().isEmpty());
    // Read now, because the next sync's request becomes the last one.
    const auto failed = authority.requests(kNotificationsPath).last().queryValue(u"dateFrom"_s);

    // Restores the usual answer, so the third sync is not refused like the second.
    api.setReply(FakeInvoicingApi::Endpoint::notifications,
                 FakeInvoicingApi::defaultReply(FakeInvoicingApi::Endpoint::notifications));
    runTask(screen->sync());
    EXPECT_EQ(authority.requests(kNotificationsPath).last().queryValue(u"dateFrom"_s), failed);
}

TEST_F(NotificationsScreenTest, WithoutAnApiClientTheSyncAsksForAConnection)
{
    connectTo(QString()); // saved without a secret: no client
    // Gives requests begun under the earlier connection time to arrive before the record is
    // cleared; otherwise they would count in the final check.
    QTest::qWait(100);
    authority.clearRequests();
    NotificationsScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    // Sent to the window, not the screen, so the shortcut has to work wherever the focus is.
    QTest::keyClick(window.get(), Qt::Key_F5);
    EXPECT_TRUE(test::waitUntil([&] { return message() == u"اتصل بمصلحة الضرائب أولًا (الإعدادات ← الاتصال)."_s; }, kBootMs)) << "message()";
    // Even with no request made, the sync must end, or the screen would stay busy.
    EXPECT_TRUE(test::waitUntil([&] { return !screen->syncing(); }, 20000));
    EXPECT_TRUE(authority.requests(kNotificationsPath).isEmpty());
}

// Two overlapping syncs each receive n1 and n2. Stored by id they make two tiles; inserted blindly
// they would make four.
TEST_F(NotificationsScreenTest, TheButtonAndF5AtOnceInsertNoDuplicates)
{
    // Set before the page opens, so the poller, the button and F5 all receive the same two
    // entries.
    api.setReply(FakeInvoicingApi::Endpoint::notifications,
                 FakeReply::json(200, {{"result", {etaNotification(u"n1"_s, u"1"_s), etaNotification(u"n2"_s, u"1"_s)}}}));
    NotificationsScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    QTest::qWait(200); // the background poller's first sync
    // Counted after the poller's sync. With one request so far, the wait below ends at three: one
    // for the click and one for F5.
    const auto before = authority.requests(kNotificationsPath).size();
    QTest::mouseClick(screen->refreshButton()->button(), Qt::LeftButton);
    EXPECT_TRUE(screen->syncing());
    EXPECT_FALSE(screen->refreshButton()->button()->isEnabled());
    QTest::keyClick(window.get(), Qt::Key_F5); // runs although a sync is under way
    EXPECT_TRUE(test::waitUntil([&] { return authority.requests(kNotificationsPath).size() >= before + 2; }, kBootMs));
    EXPECT_TRUE(test::waitUntil([&] { return !screen->syncing(); }, kBootMs));
    // Leaves time for a late change to the list, so that a duplicate could still appear before the
    // count.
    QTest::qWait(100);
    EXPECT_EQ(screen->tiles().size(), 2);
}

// Pixels of the button drawn in about the colour given.
int pixelsOf(QWidget *widget, const QColor &color)
{
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Adds one when the three channel differences sum to less than 40: differences of 10,
            // 10 and 10 make 30 and count, while 20, 10 and 10 make 40 and do not.
            count += std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                             std::abs(c.blue() - color.blue()) <
                         40;
        }
    }
    return count;
}

// A sync started by F5 turns the refresh button into its spinner, disabled, until it ends.
TEST_F(NotificationsScreenTest, TheRefreshButtonSpinsWhileASyncRuns)
{
    NotificationsScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    QTest::qWait(200); // the background poller's first sync
    // The button must be at rest, so that what follows comes from the F5 sync alone.
    ASSERT_TRUE(test::waitUntil([&] { return !screen->syncing(); }, kBootMs));
    QToolButton *button = screen->refreshButton()->button();
    const QColor primary = J8Tokens::of(button).primary;
    // At rest nothing in the button comes near the primary colour, so such pixels later on belong
    // to the spinner.
    EXPECT_EQ(pixelsOf(button, primary), 0);
    // The delayed reply keeps the sync running long enough for the spinner to be painted and seen.
    api.setReply(FakeInvoicingApi::Endpoint::notifications,
                 FakeReply::json(200, {{"result", nlohmann::ordered_json::array()}}).after(test::scaled(std::chrono::milliseconds(800))));
    QTest::keyClick(window.get(), Qt::Key_F5);
    ASSERT_TRUE(screen->syncing());
    EXPECT_FALSE(button->isEnabled());
    // More than ten pixels are asked for, so a few blended ones do not pass for a spinner.
    EXPECT_TRUE(test::waitUntil([&] { return pixelsOf(button, primary) > 10; }, 500));
    EXPECT_TRUE(test::waitUntil([&] { return !screen->syncing(); }, kBootMs));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(pixelsOf(button, primary), 0);
}

// The three states in each look, for the eye.
TEST_F(NotificationsScreenTest, Screenshots)
{
    // Without the folder save() would write nothing, so the test is reported as skipped, not as
    // passed.
    if (qEnvironmentVariable("RAVLO_SCREENSHOTS").isEmpty())
        GTEST_SKIP() << "RAVLO_SCREENSHOTS is not set";
    addFour();
    for (const Look &look : {Look{true, false}, Look{true, true}, Look{false, false}, Look{false, true}}) {
        useLook(look);
        NotificationsScreen *screen = show();
        ASSERT_NE(screen, nullptr);
        // Each round ends with the unread filter on, which leaves two of the four tiles; the wait
        // for four needs it off.
        screen->setUnreadOnly(false);
        EXPECT_TRUE(test::waitUntil([&] { return screen->tiles().size() == 4; }, kBootMs)) << "screen->tiles().size()";
        save(u"notifications-groups-"_s + look.suffix());
        screen->setUnreadOnly(true);
        save(u"notifications-unread-"_s + look.suffix());
    }
}

// Switching language and theme with the screen open shows what the screen built fresh in the new
// look shows: the same texts, fonts and colours (day headers, tiles, filter and bar).
TEST_F(NotificationsScreenTest, LiveSwitchMatchesAFreshBuild)
{
    addFour();
    // Each pair is the look before and the look after. The first three change both flags, the last
    // only the second.
    const std::pair<Look, Look> switches[] = {{{true, false}, {false, true}}, {{false, true}, {true, false}},
                                               {{true, true}, {false, false}}, {{false, false}, {false, true}}};
    for (const auto &[from, to] : switches) {
        useLook(from);
        NotificationsScreen *screen = show();
        ASSERT_NE(screen, nullptr);
        EXPECT_TRUE(test::waitUntil([&] { return screen->tiles().size() == 4; }, kBootMs)) << "screen->tiles().size()";
        // The screen stays open here, so its texts, fonts and colours must follow without a
        // rebuild by the test.
        useLook(to);
        QTest::qWait(20);
        settle();
        // Collected before the second screen is built and raised over this one.
        const QStringList live = visibleTexts(screen);
        save(u"notifications-live-"_s + to.suffix());

        // Has the same parent as the live screen, and below the same geometry, so that differences
        // come from the switch and not from another width.
        auto fresh = std::make_unique<NotificationsScreen>(
            services(), Page{Screen::notifications, {}, AppRoutes::notifications, {}, {}}, screen->parentWidget());
        fresh->setGeometry(screen->geometry());
        fresh->show();
        fresh->raise();
        EXPECT_TRUE(test::waitUntil([&] { return fresh->tiles().size() == 4; }, kBootMs)) << "fresh->tiles().size()";
        settle();
        const QStringList texts = visibleTexts(fresh.get());
        // Removed before the next round, so it does not lie over the live screen.
        fresh.reset();
        EXPECT_EQ(textDifferences(live, texts), std::string())
            << from.suffix().toStdString() << " to " << to.suffix().toStdString();
    }
}

// Every label reads against what it is drawn on, read and unread tiles and day headers, in each
// look, wide and narrow.
TEST_F(NotificationsScreenTest, EveryLabelReadsInEveryLook)
{
    addFour();
    for (const Look &look : kNotificationsLooks) {
        useLook(look);
        NotificationsScreen *screen = show();
        ASSERT_NE(screen, nullptr);
        EXPECT_TRUE(test::waitUntil([&] { return screen->tiles().size() == 4; }, kBootMs)) << "screen->tiles().size()";
        for (int width : {599, 1280}) {
            resize(width, 800);
            QTest::qWait(10);
            const QString where = u"%1 %2"_s.arg(look.suffix()).arg(width);
            // Cuts the screen out of a picture of the whole window, so labels are measured against
            // what really lies behind them, including what the window paints.
            const QImage image =
                window->grab().toImage().copy(QRect(screen->mapTo(window.get(), QPoint(0, 0)), screen->size()));
            const auto labels = drawnLabels(screen, image);
            // With no labels found, the loop below would pass without checking anything.
            EXPECT_FALSE(labels.isEmpty());
            for (const DrawnLabel &d : labels) {
                // The label's own colour must reach 4.5, while the colour found in the pixels need
                // only reach 3.0 below: a ratio of 4 fails here but would pass there. The message
                // names look, width and text, since one test covers all eight cases.
                EXPECT_GE(d.inkRatio, 4.5) << where.toStdString() << ": \"" << d.text.toStdString() << "\" "
                                           << d.ink.name().toStdString() << " on " << d.background.name().toStdString();
                EXPECT_GE(d.drawnRatio, 3.0) << where.toStdString() << ": \"" << d.text.toStdString() << "\" drawn "
                                             << d.drawn.name().toStdString() << " on " << d.background.name().toStdString();
            }
        }
    }
}

} // namespace
} // namespace ravlo::test
