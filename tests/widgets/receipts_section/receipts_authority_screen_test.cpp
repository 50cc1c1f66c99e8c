#include "presentation/app/router/app_routes.h"
#include "presentation/app/window/section_host.h"
#include "presentation/features/receipt_list/view/eta_receipt_search.h"
#include "presentation/features/receipt_list/view/receipt_exports_tab.h"
#include "presentation/features/receipts/receipt_providers.h"
#include "presentation/features/receipts/view/receipts_screen.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/state_views.h"

#include "../../domain/receipts/receipt_fixtures.h"
#include "support/fake_authority.h"
#include "support/fake_receipt_api.h"
#include "support/test_secrets.h"
#include "widgets/booted_window.h"
#include "support/time_scale.h"

#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace ravlo::test {
namespace {

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// The receipts screen in the booted window, connected to the fake authority, with this device's
// login stored: the authority tabs have rows to show.
class ReceiptsAuthorityScreenTest : public BootedWindow
{
protected:
    void SetUp() override
    {
        authority.setClientCredentials(u"pos-client"_s, QString::fromLatin1(secrets::posClientSecret));
        api.setHandler(FakeReceiptApi::Endpoint::recent, [](const RecordedRequest &) { return page(); });
        api.setHandler(FakeReceiptApi::Endpoint::search, [](const RecordedRequest &) { return page(); });
        const Json packages = Json::array({
            Json{{"packageId", "p1"}, {"status", "Complete"}, {"type", "Full"}, {"format", "JSON"},
                 {"dateFrom", "2024-02-01T00:00:00Z"}, {"dateTo", "2024-02-28T00:00:00Z"}, {"isExpired", false},
                 {"submissionDate", "2024-03-01T08:30:00Z"}, {"deletionDate", "2024-03-31T08:30:00Z"}},
            Json{{"packageId", "p2"}, {"status", "InProgress"}, {"type", "Summary"}, {"format", "CSV"},
                 {"dateFrom", "2024-03-01T00:00:00Z"}, {"dateTo", "2024-03-15T00:00:00Z"}},
        });
        // The fake's download route takes the list's path too.
        for (const auto endpoint : {FakeReceiptApi::Endpoint::packageRequests, FakeReceiptApi::Endpoint::downloadPackage})
            api.setHandler(endpoint, [packages](const RecordedRequest &) { return FakeReply::json(200, Json{{"result", packages}}); });

        boot(false);
        const QUrl url(authority.url());
        auto connections = c().read(services().data.connectionRepositoryProvider);
        runTask(connections->save(
            ConnectionConfig{EtaEnvironment::testing(url, url), {u"id"_s, QString::fromLatin1(secrets::clientSecret)}, {}}));
        c().invalidate(services().data.connectionProvider);
        loaded(services().data.connectionProvider);
        PosProfile device = receiptProfile();
        device.thisDevice = true;
        runTask(c().read(services().receipts.posRepositoryProvider)
                    ->save(device, PosCredentials{u"pos-client"_s, QString::fromLatin1(secrets::posClientSecret),
                                                  QString::fromLatin1(secrets::posPresharedKey)}));
        EXPECT_TRUE(test::waitUntil([&] {
            const auto v = c().read(services().receipts.posProfilesProvider);
            return v.value && !v.value->isEmpty();
        }, kBootMs));
        router().refresh();
        settle();
    }

    // Three receipts, one page.
    static FakeReply page()
    {
        Json receipts = Json::array();
        const char *buyers[] = {"محمد عبد الله", "Nile Traders", ""};
        for (int i = 0; i < 3; ++i)
            receipts.push_back(Json{{"uuid", QString::number(i + 1).rightJustified(64, u'c').toStdString()},
                                    {"receiptNumber", "R1-00000" + std::to_string(i + 1)},
                                    {"status", i == 2 ? "Invalid" : "Valid"},
                                    {"documentTypeCode", i == 1 ? "r" : "s"},
                                    {"receiverName", buyers[i]},
                                    {"totalAmount", 114.5 * (i + 1)},
                                    {"currency", "EGP"},
                                    {"dateTimeIssued", "2024-02-29T10:0" + std::to_string(i) + ":00Z"}});
        return FakeReply::json(200, Json{{"receipts", receipts}, {"metadata", Json{{"totalPages", 1}}}});
    }

    ReceiptsScreen *go(const QString &location)
    {
        router().go(location);
        settle();
        return qobject_cast<ReceiptsScreen *>(shell()->sections()->activePage());
    }

    qsizetype receiptPageRequests() const { return authority.requestsUnder(u"/api/v1/receipts/"_s).size(); }

    void save(const QString &name)
    {
        const QString folder = qEnvironmentVariable("RAVLO_SCREENSHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            window->grab().save(QDir(folder).filePath(name + u".png"_s));
        }
    }

    // A wide window's dialog is a window of its own: drawn over the main one where it stands.
    void saveWithDialog(QWidget *dialog, const QString &name)
    {
        QPixmap shot = window->grab();
        if (dialog != window.get()) {
            QPainter painter(&shot);
            painter.drawPixmap(window->mapFromGlobal(dialog->mapToGlobal(QPoint(0, 0))), dialog->grab());
        }
        shot.save(QDir(qEnvironmentVariable("RAVLO_SCREENSHOTS")).filePath(name + u".png"_s));
    }

    FakeAuthority authority;
    FakeReceiptApi api{authority};
};

// F5 and Ctrl+R on the authority tab are the screen's refresh (a queue pass); the authority's
// receipts are fetched again only by the tab's own refresh button.
TEST_F(ReceiptsAuthorityScreenTest, TheRefreshKeysOnTheAuthorityTabRunAQueuePassAndFetchNothing)
{
    ReceiptsScreen *s = go(AppRoutes::receiptsTab(u"eta"_s));
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return s->etaSearch()->tiles().size() == 3; }, kBootMs));
    const auto queue = c().read(services().receipts.receiptQueueProvider);
    // The pass every build starts by itself is over first.
    ASSERT_TRUE(test::waitUntil([&] { return queue->state().lastRun.has_value() && !queue->state().running; }, kBootMs));
    const qsizetype fetched = receiptPageRequests();

    for (const QKeySequence &keys : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        SCOPED_TRACE(keys.toString().toStdString());
        const DateTime before = *queue->state().lastRun;
        QTest::keySequence(window.get(), keys);
        EXPECT_TRUE(test::waitUntil([&] { return !queue->state().running && queue->state().lastRun != before; }, kBootMs));
        settle();
        EXPECT_EQ(receiptPageRequests(), fetched);
        EXPECT_EQ(s->etaSearch()->tiles().size(), 3);
    }

    QTest::mouseClick(s->etaSearch()->refreshButton(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return receiptPageRequests() == fetched + 1; }, kBootMs));
    // Its answer is taken in before the window closes, or the request would outlive the client.
    EXPECT_TRUE(test::waitUntil([&] { return !s->etaSearch()->pages()->state(EtaReceiptPageKey{}).isLoading(); }, kBootMs));
}

// The overflow menu's six items are each 48 px high.
TEST_F(ReceiptsAuthorityScreenTest, TheMenuItemsAreFortyEightPixelsHigh)
{
    ReceiptsScreen *s = go(u"/receipts"_s);
    ASSERT_NE(s, nullptr);
    QTest::mouseClick(s->moreButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return s->moreMenu()->isVisible(); }, kBootMs));
    for (QAction *action : s->moreMenu()->actions())
        EXPECT_EQ(s->moreMenu()->actionGeometry(action).height(), 48) << action->text().toStdString();
    const QString folder = qEnvironmentVariable("RAVLO_SCREENSHOTS");
    if (!folder.isEmpty())
        s->moreMenu()->grab().save(QDir(folder).filePath(u"receipts-menu-ar-light.png"_s));
    s->moreMenu()->close();
}

// In a compact window the floating "New receipt" sits 16 px from the bottom and the end side of
// the page, whichever tab shows it and however the page got its size.
TEST_F(ReceiptsAuthorityScreenTest, TheFloatingNewReceiptSitsInTheBottomEndCorner)
{
    resize(599, 760);
    for (const QString &tab : {u"local"_s, u"eta"_s, u"exports"_s}) {
        SCOPED_TRACE(tab.toStdString());
        ReceiptsScreen *s = go(AppRoutes::receiptsTab(tab));
        ASSERT_NE(s, nullptr);
        // What the tab asks the authority for has come, retries included: nothing is left
        // waiting when the host goes.
        if (tab == u"eta"_s) {
            ASSERT_TRUE(test::waitUntil([&] { return s->etaSearch()->tiles().size() == 3; }, kBootMs));
        }
        if (tab == u"exports"_s) {
            ASSERT_TRUE(test::waitUntil([&] { return s->exportsTab()->tiles().size() == 2; }, kBootMs));
        }
        settle();
        QPushButton *button = s->floatingNew();
        if (tab == u"local"_s) {
            // No receipt here yet: the empty list offers its own "New receipt".
            EXPECT_FALSE(button->isVisible());
            continue;
        }
        ASSERT_TRUE(button->isVisible());
        const QWidget *page = button->parentWidget();
        EXPECT_EQ(button->geometry().bottom(), page->height() - 17);
        EXPECT_EQ(button->geometry().left(), 16); // Arabic: the end is on the left
        EXPECT_EQ(button->height(), 48);
    }
}

TEST_F(ReceiptsAuthorityScreenTest, Screenshots)
{
    if (qEnvironmentVariable("RAVLO_SCREENSHOTS").isEmpty())
        GTEST_SKIP() << "RAVLO_SCREENSHOTS is not set";
    const Look looks[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    for (const Look &look : looks) {
        useLook(look);
        for (int width : {599, 1100}) {
            resize(width, 760);
            ReceiptsScreen *s = go(AppRoutes::receiptsTab(u"eta"_s));
            ASSERT_NE(s, nullptr);
            ASSERT_TRUE(test::waitUntil([&] { return s->etaSearch()->tiles().size() == 3; }, kBootMs));
            settle();
            save(u"receipts-eta-rows-%1-%2"_s.arg(width).arg(look.suffix()));

            s = go(AppRoutes::receiptsTab(u"exports"_s));
            ASSERT_NE(s, nullptr);
            // Each showing of the tab asks for the list again; the rows of the last one wait meanwhile.
            ASSERT_TRUE(test::waitUntil([&] {
                return s->exportsTab()->body()->showing() == AsyncValueView::Showing::content && s->exportsTab()->tiles().size() == 2;
            }, kBootMs));
            settle();
            save(u"receipts-exports-rows-%1-%2"_s.arg(width).arg(look.suffix()));

            QTest::mouseClick(s->exportsTab()->requestButton(), Qt::LeftButton);
            RequestPackageForm *form = nullptr;
            ASSERT_TRUE(test::waitUntil([&] { return (form = window->findChild<RequestPackageForm *>()) && form->isVisible(); },
                                        kBootMs));
            QTest::qWait(50); // the modal's own entrance
            settle();
            FormModal *modal = FormModal::enclosing(form);
            ASSERT_NE(modal, nullptr);
            saveWithDialog(modal->window(), u"receipts-request-%1-%2"_s.arg(width).arg(look.suffix()));
            QTest::mouseClick(modal->cancelButton(), Qt::LeftButton);
            ASSERT_TRUE(test::waitUntil([&] { return !window->findChild<RequestPackageForm *>(); }, kBootMs));
        }
    }
}

} // namespace
} // namespace ravlo::test
