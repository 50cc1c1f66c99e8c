/*
 * Drives the receipts screen inside the booted window and checks that the route, the picked tab or
 * chip, the open receipt and the "New receipt" buttons agree. A test moves with go(), which sets
 * the router's location, lets the window settle and hands back the active page; the results are
 * then read from the screen and from the router. Window width is the other input, since the layout
 * changes at 600 px. Tests that make several moves use one window throughout, so each step starts
 * from the state the last one left.
 */
#include "presentation/app/commands/screen_command_registry.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/window/section_host.h"
#include "presentation/features/receipt_list/view/local_receipt_list.h"
#include "presentation/features/receipts/view/receipts_screen.h"
#include "presentation/layout/master_detail.h"
#include "presentation/widgets/state_views.h"
#include "widgets/booted_window.h"
#include "support/time_scale.h"

#include <QDir>
#include <QSignalSpy>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

namespace ravlo::test {
namespace {

using namespace Qt::StringLiterals;

// 64 characters long. No test here issues a receipt with this uuid: the route alone has to open
// the detail.
const QString kUuid = u"0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9"_s;

// The receipts screen as a user reaches it: in the booted window, through the router.
class ReceiptsScreenTest : public BootedWindow
{
protected:
    // Waits for the dashboard so that the start-up navigation is over before a test sets its own
    // location.
    void SetUp() override
    {
        boot(true);
        EXPECT_TRUE(test::waitUntil([&] { return (router().location()) == (u"/dashboard"_s); }, kBootMs));
    }

    // Returns null if the location led to a page of another type, so callers assert before using
    // it. Moving within the section may return the same object as before.
    ReceiptsScreen *go(const QString &location)
    {
        router().go(location);
        settle();
        return screen();
    }

    ReceiptsScreen *screen() { return qobject_cast<ReceiptsScreen *>(shell()->sections()->activePage()); }

    // Does nothing unless RAVLO_SCREENSHOTS names a folder, which is created if needed.
    void save(const QString &name)
    {
        const QString folder = qEnvironmentVariable("RAVLO_SCREENSHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            window->grab().save(QDir(folder).filePath(name + u".png"_s));
        }
    }
};

// Tabs are numbered 0 local, 1 drafts, 2 ETA and 3 exports. The cases run in order in one window:
// the unknown tab name comes right after drafts, so it passes only if the screen really goes back
// to 0 and does not just stay put.
TEST_F(ReceiptsScreenTest, TheRouteChoosesTheTab)
{
    struct Case
    {
        QString location;
        int tab;
    };
    // An open receipt outranks the tab in the query: receipt= leads to 0 even with tab=drafts,
    // eta= leads to 2 even with tab=exports, and with both given receipt= wins.
    const Case cases[] = {
        {u"/receipts"_s, 0},
        {AppRoutes::receiptsTab(u"drafts"_s), 1},
        {AppRoutes::receiptsTab(u"nonsense"_s), 0},
        {u"/receipts?tab=drafts&receipt=%1"_s.arg(kUuid), 0},
        {AppRoutes::receiptsTab(u"local"_s), 0},
        {AppRoutes::receiptsTab(u"drafts"_s), 1},
        {AppRoutes::etaReceipt(kUuid), 2},
        {u"/receipts?eta=%1"_s.arg(kUuid), 2},
        {u"/receipts?tab=exports&eta=%1"_s.arg(kUuid), 2},
        {u"/receipts?eta=%1&receipt=%1"_s.arg(kUuid), 0},
        {AppRoutes::receiptsTab(u"exports"_s), 3},
    };
    for (const Case &c : cases) {
        ReceiptsScreen *s = go(c.location);
        ASSERT_NE(s, nullptr) << c.location.toStdString();
        EXPECT_EQ(s->tabBar()->currentIndex(), c.tab) << c.location.toStdString();
        EXPECT_EQ(s->tabBar()->count(), 4);
    }
}

// The dashboard's "Open" for rejected receipts: the list opens on "Rejected"; a chip picked
// afterwards stays while the route only moves within the section.
TEST_F(ReceiptsScreenTest, AFilterInTheRoutePicksItsChip)
{
    // Gives the first checked chip. The value -1 equals none of the filters, so having no chip
    // checked fails the comparison instead of passing as some filter.
    const auto picked = [this] {
        for (ReceiptFilter f : {ReceiptFilter::all, ReceiptFilter::unsent, ReceiptFilter::rejected, ReceiptFilter::valid})
            if (screen()->localList()->chip(f)->isChecked())
                return f;
        return ReceiptFilter(-1);
    };
    ReceiptsScreen *s = go(AppRoutes::receiptsFiltered(u"rejected"_s));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->tabBar()->currentIndex(), 0);
    EXPECT_EQ(picked(), ReceiptFilter::rejected);

    QTest::mouseClick(s->localList()->chip(ReceiptFilter::all), Qt::LeftButton);
    EXPECT_EQ(picked(), ReceiptFilter::all);
    // Neither location names a filter, so coming back must keep the user's "all" and not bring
    // back "rejected" from the first route.
    go(AppRoutes::receiptsTab(u"drafts"_s));
    go(AppRoutes::receipts);
    EXPECT_EQ(picked(), ReceiptFilter::all);

    go(AppRoutes::receiptsFiltered(u"valid"_s));
    EXPECT_EQ(picked(), ReceiptFilter::valid);
    // An unknown filter name leaves the chip alone: it stays on valid and does not fall back to
    // all.
    go(AppRoutes::receiptsFiltered(u"nonsense"_s));
    EXPECT_EQ(picked(), ReceiptFilter::valid);
    go(AppRoutes::receiptsFiltered(u"rejected"_s));
    EXPECT_EQ(picked(), ReceiptFilter::rejected);
}

// Picking a tab changes the route, and the route in turn sets the tab. The count of moves shows
// that this loop stops after one navigation.
TEST_F(ReceiptsScreenTest, APickedTabNavigatesOnceAndDropsTheOpenReceipt)
{
    ReceiptsScreen *s = go(AppRoutes::receipt(kUuid));
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->detail(), nullptr);
    EXPECT_FALSE(s->detailAlone());
    // Created after go(), so opening the receipt is not counted. The count runs on over both
    // picks: 1, then 2.
    QSignalSpy moves(&router(), &Router::locationChanged);
    s->tabBar()->setCurrentIndex(1);
    settle();
    EXPECT_EQ(moves.count(), 1);
    EXPECT_EQ(router().location(), AppRoutes::receiptsTab(u"drafts"_s));
    EXPECT_EQ(screen(), s); // the same screen, given the new query
    EXPECT_EQ(s->detail(), nullptr);

    s->tabBar()->setCurrentIndex(0);
    settle();
    EXPECT_EQ(moves.count(), 2);
    EXPECT_EQ(router().location(), AppRoutes::receiptsTab(u"local"_s));
}

TEST_F(ReceiptsScreenTest, BelowSixHundredPixelsAnOpenReceiptFillsTheScreenAndEscapeClosesIt)
{
    // One pixel under the limit, where the detail takes the place of the tabs.
    resize(599);
    ReceiptsScreen *s = go(AppRoutes::receipt(kUuid));
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->detail(), nullptr);
    EXPECT_TRUE(s->detailAlone());
    EXPECT_FALSE(s->tabBar()->isVisible());

    // Widening with the receipt open must keep it and bring the tabs back beside it. The detail is
    // asked for again and not held from before the resize.
    resize(1100);
    ASSERT_NE(s->detail(), nullptr);
    EXPECT_FALSE(s->detailAlone());
    EXPECT_TRUE(s->tabBar()->isVisible());
    EXPECT_TRUE(s->detail()->isVisible());

    // Esc is run through the registry's active commands and not as a key press. The handlers may
    // be unset, so they are tested before the call.
    const auto commands = c().read(services().shell.screenCommandRegistryProvider)->active();
    ASSERT_TRUE(commands && commands->escape && commands->refresh);
    EXPECT_TRUE(commands->escape());
    settle();
    EXPECT_EQ(router().location(), AppRoutes::receipts);
    EXPECT_EQ(s->detail(), nullptr);
    // Read again because closing the receipt changes the commands: refresh stays, escape must now
    // be unset.
    const auto after = c().read(services().shell.screenCommandRegistryProvider)->active();
    ASSERT_TRUE(after && after->refresh);
    EXPECT_FALSE(after->escape); // Esc is the window's again
}

// A language switch re-texts the open screen, the empty lists and the pane's placeholder
// included, without building it again.
TEST_F(ReceiptsScreenTest, ALanguageSwitchRetextsTheOpenScreen)
{
    useLook(Look{true, false});
    ReceiptsScreen *s = go(u"/receipts"_s);
    ASSERT_NE(s, nullptr);
    // The stored receipts have to be loaded before the switch, so that the texts under test are
    // those of a finished list.
    EXPECT_TRUE(test::waitUntil([&] { return !c().read(services().receipts.localReceiptsProvider).isLoading(); }, kBootMs));
    settle();
    useLook(Look{false, false});
    // The same pointer shows that the texts changed in place.
    EXPECT_EQ(screen(), s);
    QStringList titles;
    // findChildren() also returns hidden views, so texts for states not on show, such as "No
    // receipts match", are checked too.
    for (const EmptyView *view : s->findChildren<EmptyView *>())
        titles << view->title();
    for (const QString &expected : {u"Select a receipt"_s, u"No receipts yet"_s, u"No receipts match"_s, u"No saved receipts"_s})
        EXPECT_TRUE(titles.contains(expected)) << expected.toStdString() << " not in " << titles.join(u" | "_s).toStdString();
    EXPECT_EQ(s->tabBar()->tabText(1), u"Drafts"_s);
}

// An authority receipt opens on the "On ETA" tab; below 600 px it fills the screen and Esc goes
// back to that tab.
TEST_F(ReceiptsScreenTest, AnAuthorityReceiptClosesToItsTab)
{
    resize(599);
    ReceiptsScreen *s = go(AppRoutes::etaReceipt(kUuid));
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->detail(), nullptr);
    EXPECT_TRUE(s->detailAlone());
    EXPECT_FALSE(s->floatingNew()->isVisible());
    const auto commands = c().read(services().shell.screenCommandRegistryProvider)->active();
    ASSERT_TRUE(commands && commands->escape);
    EXPECT_TRUE(commands->escape());
    settle();
    // A stored receipt closes to the plain receipts location; this one has to name its tab, or the
    // screen would land on the local list.
    EXPECT_EQ(router().location(), AppRoutes::receiptsTab(u"eta"_s));
    EXPECT_EQ(s->detail(), nullptr);
    EXPECT_EQ(s->tabBar()->currentIndex(), 2);
    // Compact without a detail: the floating "New receipt" instead of the bar's.
    EXPECT_TRUE(s->floatingNew()->isVisible());
    QTest::mouseClick(s->floatingNew(), Qt::LeftButton);
    settle();
    EXPECT_EQ(router().location(), AppRoutes::receiptEditor);
}

// The bar's "New receipt" is the filled button; in a compact window the floating one stands in
// for it, except over the empty list, which offers its own.
TEST_F(ReceiptsScreenTest, NewReceiptIsFilledAndNeverShownTwice)
{
    resize(1300);
    ReceiptsScreen *s = go(u"/receipts"_s);
    ASSERT_NE(s, nullptr);
    auto *bar = s->findChild<QPushButton *>(u"newReceipt"_s);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    // The property is read because the look cannot be told from the button's type.
    EXPECT_EQ(bar->property("variant").toString(), u"filled"_s);
    EXPECT_FALSE(s->floatingNew()->isVisible());
    // The compact checks below depend on the empty list being shown, so loading must finish first.
    EXPECT_TRUE(test::waitUntil([&] { return s->localList()->emptyShown(); }, kBootMs));

    resize(500);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(s->floatingNew()->isVisible()) << "the empty list's own button is there";
    int offered = 0;
    // Counts visible buttons with the same label as the bar's, whose text stays readable while it
    // is hidden. Exactly one may be offered.
    for (QPushButton *b : s->localList()->findChildren<QPushButton *>())
        offered += b->isVisible() && b->text() == bar->text() ? 1 : 0;
    EXPECT_EQ(offered, 1);
    save(u"receipts-empty-500"_s);

    // The rule follows the tab: the floating button appears on drafts and goes again on returning
    // to the empty local list.
    s = go(AppRoutes::receiptsTab(u"drafts"_s));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->floatingNew()->isVisible());
    s = go(AppRoutes::receiptsTab(u"local"_s));
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->floatingNew()->isVisible());
}

TEST_F(ReceiptsScreenTest, TheMenuOffersSixItemsAndLeadsToThePointsOfSale)
{
    useLook(Look{false, false});
    ReceiptsScreen *s = go(u"/receipts"_s);
    ASSERT_NE(s, nullptr);
    QStringList texts;
    for (QAction *a : s->moreMenu()->actions())
        texts << a->text();
    // Comparing the whole list fixes order and number. A separator would be an action with an
    // empty text and would fail it too.
    EXPECT_EQ(texts, (QStringList{u"Return without reference"_s, u"Import CSV…"_s, u"Import JSON…"_s, u"Export CSV"_s,
                                  u"CSV template"_s, u"Points of sale"_s}));
    // Items are run by their id, which does not change with the language.
    s->runMenuItem(u"rwr"_s);
    settle();
    EXPECT_EQ(router().location(), u"/receipts/new?rwr=1"_s);
    // The editor's location left the screen, so it is fetched again before the next item is run.
    s = go(u"/receipts"_s);
    ASSERT_NE(s, nullptr);
    s->runMenuItem(u"pos"_s);
    settle();
    EXPECT_EQ(router().location(), u"/settings?section=pos"_s);
}

// Without a screenshot folder this still checks that each location gives a receipts screen. With
// one it writes 4 looks x 3 widths x 5 views = 60 pictures.
TEST_F(ReceiptsScreenTest, Screenshots)
{
    const Look looks[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    for (const Look &look : looks) {
        useLook(look);
        // 599 and 600 lie on either side of the layout limit; 1100 is a roomy window.
        for (int width : {599, 600, 1100}) {
            resize(width, 760);
            for (const QString &tab : {u"local"_s, u"drafts"_s, u"eta"_s, u"exports"_s}) {
                ASSERT_NE(go(AppRoutes::receiptsTab(tab)), nullptr);
                QTest::qWait(50);
                save(u"receipts-%1-%2-%3"_s.arg(tab).arg(width).arg(look.suffix()));
            }
            ASSERT_NE(go(AppRoutes::receipt(kUuid)), nullptr);
            QTest::qWait(200);
            save(u"receipts-open-%1-%2"_s.arg(width).arg(look.suffix()));
        }
    }
}

} // namespace
} // namespace ravlo::test
