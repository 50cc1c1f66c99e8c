#include "presentation/features/dashboard/view/dashboard_screen.h"

#include "../booted_window.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/window/section_host.h"
#include "presentation/features/dashboard/view/dashboard_cards.h"
#include "presentation/features/dashboard/view/dashboard_parts.h"
#include "presentation/widgets/small_actions.h"
#include "support/fake_authority.h"
#include "support/fake_invoicing_api.h"

#include <QDir>
#include <QLabel>
#include <QToolButton>

namespace ravlo::test {
namespace {

using namespace Qt::Literals::StringLiterals;

const QString kRecentPath = u"/api/v1.0/documents/recent"_s;

// The dashboard in the booted window, connected to the fake authority.
class DashboardScreenTest : public BootedWindow
{
protected:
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

    DashboardScreen *show()
    {
        router().go(AppRoutes::dashboard);
        settle();
        auto *screen = qobject_cast<DashboardScreen *>(shell()->sections()->activePage());
        EXPECT_NE(screen, nullptr);
        return screen;
    }

    void waitForCounts()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return c().read(services().dashboard.statusCountsProvider).hasValue(); },
                                    kBootMs));
        QTest::qWait(20);
        settle();
    }

    void save(const QString &name)
    {
        const QString folder = qEnvironmentVariable("RAVLO_SCREENSHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            window->grab().save(QDir(folder).filePath(name + u".png"_s));
        }
    }

    FakeAuthority authority;
    FakeInvoicingApi api{authority};
};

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
        EXPECT_EQ(screen->quickTiles() != nullptr, !k.wide);
        save(u"dashboard-%1-ar-light"_s.arg(k.width));
    }
}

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
    api.setReply(FakeInvoicingApi::Endpoint::search, none);
    api.setReply(FakeInvoicingApi::Endpoint::recent, none);
    DashboardScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    waitForCounts();
    EXPECT_TRUE(QTest::qWaitFor([&] { return c().read(services().settings.issuerProfileProvider).hasValue(); }, kBootMs));
    resize(1280, 800);
    QTest::qWait(10);
    ASSERT_NE(screen->attentionStrip(), nullptr);
    EXPECT_EQ(screen->attentionStrip()->cellCount(), 1);
    const auto links = screen->attentionStrip()->findChildren<ArrowLink *>();
    ASSERT_EQ(links.size(), 1);
    EXPECT_TRUE(links.first()->text().endsWith(u"\u2190"_s)) << links.first()->text().toStdString();
    links.first()->press();
    EXPECT_EQ(router().location(), u"/settings?section=issuer"_s);

    screen = show();
    resize(800, 800);
    QTest::qWait(10);
    ASSERT_NE(screen->attentionList(), nullptr);
    EXPECT_EQ(screen->attentionList()->rowCount(), 1);

    // A complete profile: no item, and neither view.
    storeDraft();
    QTest::qWait(20);
    settle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->attentionList() == nullptr; }, 10000));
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
    ASSERT_EQ(tiles.size(), 5);
    EXPECT_TRUE(tiles[2]->highlighted()); // invalid, counted 1 by the fake
    EXPECT_FALSE(tiles[0]->highlighted());
    EXPECT_FALSE(screen->sentCard()->offlineIconShown());
    save(u"dashboard-counts-ar-light"_s);

    const auto before = authority.requests(kRecentPath).size();
    QTest::keyClick(window.get(), Qt::Key_F5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return authority.requests(kRecentPath).size() == before + 5; }, kBootMs));
    EXPECT_EQ(screen->refreshCount(), 1);
    ASSERT_NE(screen->refreshButton(), nullptr);
    runTask(screen->refreshButton()->run());
    EXPECT_EQ(authority.requests(kRecentPath).size(), before + 10);
    EXPECT_EQ(screen->refreshCount(), 2);

    QTest::mouseClick(screen->sentCard()->tiles()[2], Qt::LeftButton);
    EXPECT_EQ(router().location(), u"/documents?status=invalid&direction=sent"_s);
}

TEST_F(DashboardScreenTest, ACountErrorWithoutValueShowsTheErrorViewWithRetry)
{
    api.setReply(FakeInvoicingApi::Endpoint::recent, FakeReply::json(500, {{"error", "down"}}));
    DashboardScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    resize(1280, 800);
    EXPECT_TRUE(QTest::qWaitFor([&] { return c().read(services().dashboard.statusCountsProvider).hasError(); }, kBootMs));
    QTest::qWait(20);
    settle();
    ASSERT_NE(screen->sentCard(), nullptr);
    EXPECT_NE(screen->sentCard()->errorView(), nullptr);
    save(u"dashboard-count-error-ar-light"_s);
}

// Every width in each look, with attention items (the incomplete profile and the fake's counts),
// for the eye.
TEST_F(DashboardScreenTest, Screenshots)
{
    if (qEnvironmentVariable("RAVLO_SCREENSHOTS").isEmpty())
        GTEST_SKIP() << "RAVLO_SCREENSHOTS is not set";
    for (const Look &look : {Look{true, false}, Look{true, true}, Look{false, false}, Look{false, true}}) {
        useLook(look);
        DashboardScreen *screen = show();
        ASSERT_NE(screen, nullptr);
        waitForCounts();
        for (int width : {599, 600, 1024, 1025, 1181}) {
            resize(width, 800);
            QTest::qWait(10);
            save(u"dashboard-looks-%1-%2"_s.arg(width).arg(look.suffix()));
        }
    }
}

} // namespace
} // namespace ravlo::test
