/*
 * Boots the application window against a fake authority, opens the dashboard through the router
 * and checks what it shows at various window widths, looks, replies and stored data. The fixture
 * stores a connection before the dashboard opens; after that the tests resize the window, wait for
 * the status counts where they need them, and ask the screen for its cards, tiles and notes.
 * Widgets appear and disappear with the window width, so the tests fetch them from the screen
 * after resizing. Two tests also build a second dashboard over the live one and compare the texts
 * of both. Pictures are written along the way if an environment variable names a folder.
 */
#include "presentation/features/dashboard/view/dashboard_screen.h"

#include "../booted_window.h"
#include "../look_check.h"
#include "data/local/database/app_database.h"
#include "data/local/database/sql_session.h"
#include "l10n/formats.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/window/section_host.h"
#include "presentation/features/dashboard/view/dashboard_cards.h"
#include "presentation/features/dashboard/view/dashboard_parts.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/small_actions.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/status_badge.h"
#include "support/fake_authority.h"
#include "support/fake_invoicing_api.h"
#include "support/time_scale.h"

#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>

namespace ravlo::test {
namespace {

using namespace Qt::Literals::StringLiterals;

const QString kRecentPath = u"/api/v1.0/documents/recent"_s;

// The dashboard in the booted window, connected to the fake authority.
class DashboardScreenTest : public BootedWindow
{
protected:
    // The authority has to know the same id and secret that the stored connection carries, or
    // token requests would be refused. The connection is saved first, then its provider is
    // invalidated and loaded again, so that the router refresh at the end decides on the new
    // connection and not on the state from the boot.
    void SetUp() override
    {
        authority.setClientCredentials(u"id"_s, u"secret"_s);
        boot(false);
        auto repository = c().read(services().data.connectionRepositoryProvider);
        const QUrl url(authority.url());
        runTask(repository->save(ConnectionConfig{EtaEnvironment::testing(url, url), {u"id"_s, u"secret"_s}, std::nullopt}));
        c().invalidate(services().data.connectionProvider);
        loaded(services().data.connectionProvider);
        router().refresh();
        settle();
    }

    // Goes to the dashboard route and returns the active page. A page of another type makes the
    // cast give null, which is recorded as a failure without ending the test, so callers assert on
    // the pointer before they use it.
    DashboardScreen *show()
    {
        router().go(AppRoutes::dashboard);
        settle();
        auto *screen = qobject_cast<DashboardScreen *>(shell()->sections()->activePage());
        EXPECT_NE(screen, nullptr);
        return screen;
    }

    // Having a value in the provider is not yet enough: the short wait and the settle after it let
    // the cards take the value over before a test looks at them. A time-out is recorded as a
    // failure, but the test goes on.
    void waitForCounts()
    {
        EXPECT_TRUE(test::waitUntil([&] { return c().read(services().dashboard.statusCountsProvider).hasValue(); },
                                    kBootMs));
        QTest::qWait(20);
        settle();
    }

    // Does nothing unless RAVLO_SCREENSHOTS names a folder, so the calls spread through the tests
    // cost nothing in a normal run. The folder is made if needed, and the result of writing the
    // picture is not checked.
    void save(const QString &name)
    {
        const QString folder = qEnvironmentVariable("RAVLO_SCREENSHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            window->grab().save(QDir(folder).filePath(name + u".png"_s));
        }
    }

    // Must stay declared before api, which is built from it: members are constructed in order of
    // declaration and destroyed in reverse.
    FakeAuthority authority;
    FakeInvoicingApi api{authority};
};

// The content is the offered width less 28 px on both sides, at most 1,400. The left column is
// 185/285 of what remains after the 18 px gap: 1200 gives 1144, then 1126 * 185 / 285, about 731.
// At 1150 it is 1076 * 185 / 285, about 698, and the submissions turn dense somewhere between the
// two.
TEST(WideDashboardLayout, DividesTheOfferedWidth)
{
    const auto table = WideDashboardLayout::of(1200);
    EXPECT_EQ(table.contentWidth, 1144);
    EXPECT_FALSE(table.denseSubmissions); // left column about 731
    const auto dense = WideDashboardLayout::of(1150);
    EXPECT_EQ(dense.contentWidth, 1094);
    EXPECT_TRUE(dense.denseSubmissions); // about 698
    EXPECT_EQ(WideDashboardLayout::of(3000).contentWidth, 1400);
}

TEST_F(DashboardScreenTest, HeaderAndBodyFollowTheWindowClass)
{
    DashboardScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    struct Case
    {
        int width;
        bool phone;
        bool wide;
        int margin;
        bool titleLine;
    };
    // The widths come in pairs on both sides of a boundary: 599 and 600 for the phone header, 1024
    // and 1025 for the wide body. A limit that moves by one pixel fails here. Between the two
    // boundaries the header is already the tall one while the body is still narrow.
    for (const Case &k : {Case{599, true, false, 16, true}, Case{600, false, false, 24, false},
                          Case{1024, false, false, 24, false}, Case{1025, false, true, 28, false}}) {
        resize(k.width, 800);
        QTest::qWait(10);
        SCOPED_TRACE(k.width);
        EXPECT_EQ(screen->phoneHeader(), k.phone);
        EXPECT_EQ(screen->headerHeight(), k.phone ? 60 : 72);
        EXPECT_EQ(screen->wideBody(), k.wide);
        EXPECT_EQ(screen->bodyMargin(), k.margin);
        EXPECT_EQ(screen->titleLine() != nullptr, k.titleLine);
        // Quick tiles belong to the narrow body, so the phone width and the middle widths have
        // them and the wide one does not.
        EXPECT_EQ(screen->quickTiles() != nullptr, !k.wide);
        save(u"dashboard-%1-ar-light"_s.arg(k.width));
    }
}

// The wide body fills the width its scroll area offers (up to 1,400 px inside its 28 px sides),
// and both rows of cards split at one place, 185 to 100, whatever their texts would like.
TEST_F(DashboardScreenTest, TheWideBodyFillsItsWidthAndBothRowsSplitAlike)
{
    // A receiver name of 60 letters gives the drafts card a text that would like far more room
    // than its column, so a split that followed size hints would show up as unequal columns.
    storeDraft([](InvoiceDraft &d) { d.receiver.name = QString(60, QChar(0x0645)); });
    DashboardScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    for (int width : {1100, 1400, 1900}) {
        resize(width, 800);
        waitForCounts();
        SCOPED_TRACE(width);
        ASSERT_TRUE(screen->wideBody());
        QWidget *content = screen->sentCard()->parentWidget();
        // A scroll area keeps its widget inside a viewport, so the steps up from the content are
        // the scrolled widget, the viewport and the area itself. Another layer of nesting makes
        // the cast null, and the assertion below stops the test before the pointer is used.
        auto *scroll = qobject_cast<QScrollArea *>(content->parentWidget()->parentWidget()->parentWidget());
        ASSERT_NE(scroll, nullptr);
        const int offered = scroll->viewport()->width();
        EXPECT_EQ(content->width(), std::min(offered, 1400 + 56));
        // Spare width is shared between both sides. As long as the content is below its limit it
        // equals the offered width, and this position is 0.
        EXPECT_EQ(content->mapTo(scroll->viewport(), QPoint(0, 0)).x(), (offered - content->width()) / 2);
        const int inner = content->width() - 56;
        const QRect sent = screen->sentCard()->geometry(), receipts = screen->receiptsCard()->geometry();
        const QRect submissions = screen->submissionsCard()->geometry(), drafts = screen->draftsCard()->geometry();
        EXPECT_EQ(sent.left(), submissions.left());
        EXPECT_EQ(sent.width(), submissions.width());
        EXPECT_EQ(receipts.left(), drafts.left());
        EXPECT_EQ(receipts.width(), drafts.width());
        // At the limit the inner width is 1400, so the left column is 1382 * 185 / 285 = 897 and
        // the right one 485. One pixel of tolerance covers rounding, while the next check still
        // demands that columns and gap add up exactly.
        EXPECT_NEAR(sent.width(), (inner - 18) * 185 / 285, 1);
        EXPECT_EQ(sent.width() + 18 + receipts.width(), inner);
        save(u"dashboard-wide-%1-ar-light"_s.arg(width));
    }
}

// The search button and the search box replace each other between 1180 and 1181, so exactly one of
// them may exist on either side. Clicking the box leaves the dashboard for the documents route.
TEST_F(DashboardScreenTest, SearchBoxFromTheWidthOf1181)
{
    DashboardScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    resize(1180, 800);
    EXPECT_NE(screen->searchButton(), nullptr);
    EXPECT_EQ(screen->searchBox(), nullptr);
    resize(1181, 800);
    EXPECT_NE(screen->searchBox(), nullptr);
    EXPECT_EQ(screen->searchButton(), nullptr);
    save(u"dashboard-1181-ar-light"_s);
    QTest::mouseClick(screen->searchBox(), Qt::LeftButton);
    EXPECT_EQ(router().location(), AppRoutes::documents);
}

TEST_F(DashboardScreenTest, AttentionShowsInTheStripAndTheListWithArrowsByDirection)
{
    // A fresh data folder has an incomplete issuer profile: one item. No document counts as
    // invalid, so the counts add none whenever they arrive.
    const auto none = FakeReply::json(200, nlohmann::ordered_json{{"result", nlohmann::ordered_json::array()},
                                                          {"metadata", {{"continuationToken", "EndofResultSet"}, {"totalCount", 0}}}});
    // Both replies are set before the dashboard opens, so that its first requests already get the
    // empty result. A reply set later could leave an invalid document in the counts and add a
    // second attention item.
    api.setReply(FakeInvoicingApi::Endpoint::search, none);
    api.setReply(FakeInvoicingApi::Endpoint::recent, none);
    DashboardScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    waitForCounts();
    EXPECT_TRUE(test::waitUntil([&] { return c().read(services().settings.issuerProfileProvider).hasValue(); }, kBootMs));
    resize(1280, 800);
    QTest::qWait(10);
    ASSERT_NE(screen->attentionStrip(), nullptr);
    EXPECT_EQ(screen->attentionStrip()->cellCount(), 1);
    const auto links = screen->attentionStrip()->findChildren<ArrowLink *>();
    ASSERT_EQ(links.size(), 1);
    // The layout runs from right to left here, so the arrow that leads onward is the one pointing
    // left.
    EXPECT_TRUE(links.first()->text().endsWith(u"\u2190"_s)) << links.first()->text().toStdString();
    links.first()->press();
    EXPECT_EQ(router().location(), u"/settings?section=issuer"_s);

    // Pressing the link moved the router to the settings, so the dashboard has to be opened again.
    // At 800 px the body is narrow and the same single item is shown as a row of the list instead
    // of a cell of the strip.
    screen = show();
    resize(800, 800);
    QTest::qWait(10);
    ASSERT_NE(screen->attentionList(), nullptr);
    EXPECT_EQ(screen->attentionList()->rowCount(), 1);

    // A complete profile: no item, and neither view.
    storeDraft();
    QTest::qWait(20);
    settle();
    // The narrow view is still showing when the profile becomes complete, so this waits for the
    // list to go away by itself. Widening afterwards checks that the strip is not made either.
    EXPECT_TRUE(test::waitUntil([&] { return screen->attentionList() == nullptr; }, 10000));
    resize(1280, 800);
    EXPECT_EQ(screen->attentionStrip(), nullptr);
}

TEST_F(DashboardScreenTest, PhoneHeaderHidesTheBadgeWithoutUnreadAndKeepsTheWordmarkLeftToRight)
{
    useLook(Look{false, false});
    DashboardScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    resize(599, 800);
    ASSERT_NE(screen->notificationsButton(), nullptr);
    EXPECT_TRUE(screen->unreadBadge()->isHidden());
    EXPECT_EQ(screen->notificationsButton()->toolTip(), u"No unread notifications"_s);
    // The second half changes to the right-to-left look, since only there does the wordmark's
    // direction differ from that of its surroundings.
    useLook(Look{true, false});
    screen = show();
    resize(599, 800);
    ASSERT_NE(screen->wordmark(), nullptr);
    EXPECT_EQ(screen->wordmark()->layoutDirection(), Qt::LeftToRight);
    QTest::mouseClick(screen->notificationsButton(), Qt::LeftButton);
    EXPECT_EQ(router().location(), AppRoutes::notifications);
}

TEST_F(DashboardScreenTest, QuickTilesOpenTheirEditors)
{
    const QStringList expected{AppRoutes::newDocument(DocumentTypeCode::invoice), u"/receipts/new"_s,
                               AppRoutes::newDocument(DocumentTypeCode::creditNote)};
    // The click navigates away, so each round opens the dashboard again. The width of 800 matters
    // as well: quick tiles do not exist in the wide body, and the tiles are taken in the same
    // order as the expected routes.
    for (int i = 0; i < 3; ++i) {
        DashboardScreen *screen = show();
        ASSERT_NE(screen, nullptr);
        resize(800, 800);
        ASSERT_NE(screen->quickTiles(), nullptr);
        QTest::mouseClick(screen->quickTiles()->tiles()[i], Qt::LeftButton);
        EXPECT_EQ(router().location(), expected[i]);
    }
}

TEST_F(DashboardScreenTest, StatusTileOpensTheDocumentsOnItsStatusAndRefreshRunsOnce)
{
    DashboardScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    resize(1280, 800);
    waitForCounts();
    ASSERT_NE(screen->sentCard(), nullptr);
    const auto tiles = screen->sentCard()->tiles();
    // The order of the tiles is part of what is tested: index 2 is the invalid status, both for
    // the highlight here and for the click at the end.
    ASSERT_EQ(tiles.size(), 5);
    EXPECT_TRUE(tiles[2]->highlighted()); // invalid, counted 1 by the fake
    EXPECT_FALSE(tiles[0]->highlighted());
    EXPECT_FALSE(screen->sentCard()->offlineIconShown());
    save(u"dashboard-counts-ar-light"_s);

    // Requests made by opening the screen are already counted, so the checks work on the
    // difference. One refresh adds five requests on this path: with 5 before, F5 leads to 10 and
    // the button to 15. A key press that refreshed twice would show in the refresh count.
    const auto before = authority.requests(kRecentPath).size();
    QTest::keyClick(window.get(), Qt::Key_F5);
    EXPECT_TRUE(test::waitUntil([&] { return authority.requests(kRecentPath).size() == before + 5; }, kBootMs));
    EXPECT_EQ(screen->refreshCount(), 1);
    ASSERT_NE(screen->refreshButton(), nullptr);
    // Running the button's task to its end means that its requests are finished when it returns,
    // so no waiting is needed as after the key press.
    runTask(screen->refreshButton()->run());
    EXPECT_EQ(authority.requests(kRecentPath).size(), before + 10);
    EXPECT_EQ(screen->refreshCount(), 2);

    QTest::mouseClick(screen->sentCard()->tiles()[2], Qt::LeftButton);
    EXPECT_EQ(router().location(), u"/documents?status=invalid&direction=sent"_s);
}

TEST_F(DashboardScreenTest, ACountErrorWithoutValueShowsTheErrorViewWithRetry)
{
    // The failure is set before the first load, so no earlier counts exist to fall back on. That
    // is what separates the error view here from the stale note, which needs a value from before.
    api.setReply(FakeInvoicingApi::Endpoint::recent, FakeReply::json(500, {{"error", "down"}}));
    DashboardScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    resize(1280, 800);
    EXPECT_TRUE(test::waitUntil([&] { return c().read(services().dashboard.statusCountsProvider).hasError(); }, kBootMs));
    QTest::qWait(20);
    settle();
    ASSERT_NE(screen->sentCard(), nullptr);
    EXPECT_NE(screen->sentCard()->errorView(), nullptr);
    save(u"dashboard-count-error-ar-light"_s);
}

// The identity service refuses the credentials, which pauses token requests: the counts of before
// stay, under a note that says they are from before and why.
TEST_F(DashboardScreenTest, CountsLeftByARefusedRefreshAreMarkedAsEarlierData)
{
    DashboardScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    resize(1280, 800);
    waitForCounts();
    ASSERT_NE(screen->sentCard(), nullptr);
    EXPECT_EQ(screen->sentCard()->staleNote(), nullptr);

    // Changes the secret on the authority's side alone; the stored connection keeps the old one.
    // The token in hand must then be invalidated, or the refresh could go through with it and
    // never ask for a new one.
    authority.setClientCredentials(u"id"_s, u"changed"_s);
    runTask(c().read(services().data.etaApiClientProvider)->tokenManager()->invalidate());
    runTask(c().read(services().dashboard.statusCountsProvider.holder())->refresh());
    QTest::qWait(20);
    settle();
    // The provider now holds an error, yet the tiles remain: error and earlier value exist side by
    // side. The expected sentence is built from the kind of the failure in the active language, so
    // the test does not fix any wording.
    ASSERT_TRUE(c().read(services().dashboard.statusCountsProvider).hasError());
    ASSERT_NE(screen->sentCard()->staleNote(), nullptr);
    EXPECT_EQ(screen->sentCard()->staleNote()->text(),
              staleDataSentence(activeL10n(), std::make_exception_ptr(AuthFailure(AuthProblem::credentialsRejected, u"x"_s))));
    EXPECT_EQ(screen->sentCard()->tiles().size(), 5);
    save(u"dashboard-stale-counts-ar-light"_s);
}

// All four combinations of the two flags of a look.
const Look kDashboardLooks[] = {{true, false}, {true, true}, {false, false}, {false, true}};

// Switching language and theme with the dashboard open shows what a dashboard built fresh in the
// new look shows: the same texts, fonts and colours, in the phone header and narrow body and in
// the wide one.
TEST_F(DashboardScreenTest, LiveSwitchMatchesAFreshBuild)
{
    // One unread notification: the phone header shows its badge.
    AppNotification unread;
    unread.id = u"n1"_s;
    unread.title = u"INV-1"_s;
    unread.createdAt = Clock::system().nowUtc();
    runTask(c().read(services().data.notificationRepositoryProvider)
                ->add(c().read(services().data.environmentKeyProvider), unread));
    // Three of the pairs change both flags at once and the last one changes the second flag alone,
    // so a theme change is also tested without a language change to rebuild texts.
    const std::pair<Look, Look> switches[] = {{{true, false}, {false, true}}, {{false, true}, {true, false}},
                                               {{true, true}, {false, false}}, {{false, false}, {false, true}}};
    for (int width : {599, 1280}) {
        for (const auto &[from, to] : switches) {
            useLook(from);
            DashboardScreen *screen = show();
            ASSERT_NE(screen, nullptr);
            resize(width, 800);
            waitForCounts();
            if (width == 599) {
                // Without this wait the switch could come before the badge is shown, and the
                // comparison would then depend on when the notification was read.
                EXPECT_TRUE(test::waitUntil([&] { return screen->unreadBadge() && screen->unreadBadge()->isVisible(); }, kBootMs));
            }
            useLook(to);
            QTest::qWait(20);
            settle();
            // Taken before the fresh screen exists, because that one is laid over the same
            // rectangle of the same parent.
            const QStringList live = visibleTexts(screen);
            save(u"dashboard-live-%1-%2"_s.arg(width).arg(to.suffix()));

            // The pointer owns the fresh screen although it also has a parent widget. Resetting it
            // takes it out of the parent again, so the next round starts with the live page alone.
            auto fresh = std::make_unique<DashboardScreen>(
                services(), Page{Screen::dashboard, {}, AppRoutes::dashboard, {}, {}}, screen->parentWidget());
            fresh->setGeometry(screen->geometry());
            fresh->show();
            fresh->raise();
            settle();
            const QStringList texts = visibleTexts(fresh.get());
            fresh.reset();
            EXPECT_EQ(textDifferences(live, texts), std::string())
                << width << " " << from.suffix().toStdString() << " to " << to.suffix().toStdString();
        }
    }
}

// A change of one entry makes again only the parts that show it (a new draft: the drafts card),
// and the screen then shows what a fresh one shows.
TEST_F(DashboardScreenTest, AChangedEntryMakesAgainOnlyThePartsThatShowIt)
{
    useLook(Look{false, false});
    DashboardScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    resize(1280, 800);
    waitForCounts();
    ASSERT_NE(screen->draftsCard(), nullptr);
    // Guarded pointers turn null when their widget is deleted. A plain address could be given to a
    // replacement card, and the comparisons further down would then take a rebuilt card for the
    // old one.
    const QPointer<SentDocumentsCard> sent = screen->sentCard();
    const QPointer<ReceiptsTodayCard> receipts = screen->receiptsCard();
    const QPointer<RecentSubmissionsCard> submissions = screen->submissionsCard();
    const QPointer<DraftsCard> drafts = screen->draftsCard();
    // Counted now, since the old card may be gone once the new draft is stored.
    const qsizetype rows = drafts->rows().size();
    const int updates = screen->bodyUpdates();

    storeDraft([](InvoiceDraft &d) { d.internalId = u"INV-NEW-1"_s; });
    // Also turns true if the screen has no drafts card for a moment, hence the null check after
    // settling.
    EXPECT_TRUE(test::waitUntil([&] { return screen->draftsCard() != drafts.data(); }, kBootMs));
    settle();
    ASSERT_NE(screen->draftsCard(), nullptr);
    EXPECT_EQ(screen->draftsCard()->rows().size(), rows + 1);
    EXPECT_GT(screen->bodyUpdates(), updates);
    EXPECT_EQ(screen->sentCard(), sent.data());
    EXPECT_EQ(screen->receiptsCard(), receipts.data());
    EXPECT_EQ(screen->submissionsCard(), submissions.data());
    EXPECT_TRUE(screen->draftsCard()->isVisible());

    const QStringList live = visibleTexts(screen);
    EXPECT_TRUE(live.join(u'\n').contains(u"INV-NEW-1"_s));
    auto fresh = std::make_unique<DashboardScreen>(services(), Page{Screen::dashboard, {}, AppRoutes::dashboard, {}, {}},
                                                   screen->parentWidget());
    fresh->setGeometry(screen->geometry());
    fresh->show();
    fresh->raise();
    settle();
    const QStringList texts = visibleTexts(fresh.get());
    fresh.reset();
    EXPECT_EQ(textDifferences(live, texts), std::string());
}

// Every label reads against what it is drawn on, in each look and window class, with attention
// items and the fake's counts (one invalid document, highlighted).
TEST_F(DashboardScreenTest, EveryLabelReadsInEveryLook)
{
    for (const Look &look : kDashboardLooks) {
        useLook(look);
        DashboardScreen *screen = show();
        ASSERT_NE(screen, nullptr);
        waitForCounts();
        // The counts are awaited once per look, before the widths change, so that the highlighted
        // tile is among the labels measured.
        for (int width : {599, 1024, 1280}) {
            resize(width, 800);
            QTest::qWait(10);
            const QString where = u"%1 %2"_s.arg(look.suffix()).arg(width);
            const QImage image = window->grab().toImage();
            // The picture shows the whole window, so it is cut to the rectangle of the screen
            // first; label positions and pixels then share one origin.
            for (const DrawnLabel &d : drawnLabels(screen, image.copy(QRect(screen->mapTo(window.get(), QPoint(0, 0)), screen->size())))) {
                // Two bounds apply to a label: its ink against the background needs 4.5, and the
                // colour it is drawn in needs 3.0. A label with 4.6 and 2.9 fails on the second
                // alone.
                EXPECT_GE(d.inkRatio, 4.5) << where.toStdString() << ": \"" << d.text.toStdString() << "\" "
                                           << d.ink.name().toStdString() << " on " << d.background.name().toStdString();
                EXPECT_GE(d.drawnRatio, 3.0) << where.toStdString() << ": \"" << d.text.toStdString() << "\" drawn "
                                             << d.drawn.name().toStdString() << " on " << d.background.name().toStdString();
            }
        }
    }
}

// With more receipts issued today than the dashboard reads, the card counts the newest 500 only:
// the two oldest, of 1,000 each, are in the file but not in the figures.
TEST_F(DashboardScreenTest, MoreThan500ReceiptsTodayCountTheNewest500)
{
    useLook(Look{false, false});
    const QString env = c().read(services().receipts.receiptEnvironmentProvider).storageKey();
    const DateTime now = c().read(services().root.clockProvider)->now();
    auto database = c().read(services().root.appDatabaseProvider);
    // All 502 rows go into one transaction. Row 0 is the newest and each further row is one
    // millisecond older, so rows 500 and 501 are the ones beyond the limit. The time comes from
    // the application's own clock and the key from its receipt environment, so that the card's
    // query finds the rows.
    runTask(database->transaction([env, now](SqlSession &s) {
        for (int i = 0; i < 502; ++i) {
            const DateTime issued = now.add(std::chrono::milliseconds(-i));
            s.execute(u"INSERT INTO pos_receipts (env, uuid, pos_serial, sequence, receipt_number, type_code, "
                      "date_time_issued, total_amount, currency, json, source, status, created_at) "
                      "VALUES (?, ?, 'SN1', ?, ?, 's', ?, ?, 'EGP', '{}', 'issued', 'valid', ?)"_s,
                      {env, QString::number(i, 16).rightJustified(64, u'0'), 1000 - i, u"R"_s + QString::number(i),
                       issued, i < 500 ? u"10.00"_s : u"1000.00"_s, issued});
        }
    }));
    DashboardScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    resize(1280, 800);
    // Both figures would betray a missing limit: 502 receipts instead of 500, and 500 * 10 + 2 *
    // 1000 = 7000 instead of 5000. Taking the oldest 500 would keep the number right but make the
    // sum 6980.
    EXPECT_TRUE(test::waitUntil(
        [&] { return screen->receiptsCard() && screen->receiptsCard()->issuedText() == Formats::ltr(u"500"_s); }, kBootMs))
        << (screen->receiptsCard() ? screen->receiptsCard()->issuedText().toStdString() : std::string("no card"));
    const auto amounts = screen->receiptsCard()->findChildren<MoneyText *>();
    ASSERT_EQ(amounts.size(), 1);
    EXPECT_EQ(amounts.first()->amountText(), Formats::moneyAmount(Decimal(5000)));
}

// Every width in each look, with attention items (the incomplete profile and the fake's counts),
// for the eye.
TEST_F(DashboardScreenTest, Screenshots)
{
    // Without the folder nothing would be saved, so the test is reported as skipped rather than
    // passed.
    if (qEnvironmentVariable("RAVLO_SCREENSHOTS").isEmpty())
        GTEST_SKIP() << "RAVLO_SCREENSHOTS is not set";
    for (const Look &look : {Look{true, false}, Look{true, true}, Look{false, false}, Look{false, true}}) {
        useLook(look);
        DashboardScreen *screen = show();
        ASSERT_NE(screen, nullptr);
        waitForCounts();
        // Both sides of the two layout boundaries, and the first width with the search box.
        for (int width : {599, 600, 1024, 1025, 1181}) {
            resize(width, 800);
            QTest::qWait(10);
            save(u"dashboard-looks-%1-%2"_s.arg(width).arg(look.suffix()));
        }
    }
}

} // namespace
} // namespace ravlo::test
