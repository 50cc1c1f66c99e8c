/*
 * Places the cloud sync panel in a small page and compares what it shows with the state of the
 * sync controller. A test has no account, stores one whose service cannot be reached, or uses the
 * fixture's fake server, where a queued reply decides how the next pass ends. Waiting changes are
 * rows written straight into the outbox table. Passes run asynchronously, so the tests poll for a
 * state with a time limit before they look at the panel.
 */
#include "widgets/signing/signing_fixture.h"

#include "data/sync/cloud_sync_controller.h"
#include "presentation/app/host/startup.h"
#include "presentation/features/cloud_sync/view/cloud_sync_panel.h"
#include "support/time_scale.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

// The panel between two labels of a page, as the connection page places it.
class CloudSyncPanelTest : public ServicesFixture
{
protected:
    // The page's widget tree owns the returned panel, and the page itself goes to the fixture, so
    // the pointer is good only while that page is hosted.
    CloudSyncPanel *open()
    {
        auto page = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(page.get());
        layout->setSpacing(12);
        layout->addWidget(new QLabel(u"Above"_s));
        auto *panel = new CloudSyncPanel(*services);
        layout->addWidget(panel);
        layout->addWidget(new QLabel(u"Below"_s));
        layout->addStretch();
        host(std::move(page), 700);
        return panel;
    }

    // Looked up at each call, so a poll sees whichever controller the container holds at that
    // moment.
    std::shared_ptr<CloudSyncController> sync() { return c().read(services->cloud.cloudSyncProvider); }

    // Needs both a recorded success and no pass running. It returns false after ten seconds, so
    // the caller has to assert the result.
    bool synced()
    {
        return test::waitUntil([&] { return sync()->state().lastSyncedAt && !sync()->state().running; }, 10000);
    }

    // Local changes waiting in the outbox: the service is unreachable, so they stay.
    void addChanges(int from, int to)
    {
        // The range is half open: addChanges(2, 15) adds c2 to c14, thirteen rows. Ranges that
        // adjoin keep the keys distinct, and equal bounds add nothing.
        for (int i = from; i < to; ++i)
            runTask(database->execute(u"INSERT INTO sync_outbox (collection, scope, record_key, changed_at) "
                                      "VALUES ('customers', '', ?, ?)"_s,
                                      {u"c%1"_s.arg(i), i + 1}));
    }

    void addUnreachableAccount()
    {
        // The address is a loopback port, so a pass fails without leaving the machine. The account
        // is written before the provider is invalidated, or the provider could read the store
        // again too early.
        const Json account{{"serviceUrl", "http://127.0.0.1:9"}, {"credential", "unused"}, {"deviceId", "device-a"}};
        runTask(secrets->write(u"cloud.installation"_s, QString::fromStdString(account.dump())));
        c().invalidate(services->cloud.cloudAccountProvider);
    }
};

TEST_F(CloudSyncPanelTest, WithSyncOffThePageShowsNoTraceOfIt)
{
    auto *panel = open();
    const int withoutSync = hosted->sizeHint().height();
    EXPECT_FALSE(panel->isVisible());
    auto bare = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(bare.get());
    layout->setSpacing(12);
    layout->addWidget(new QLabel(u"Above"_s));
    layout->addWidget(new QLabel(u"Below"_s));
    layout->addStretch();
    // A hidden widget takes neither height nor spacing in a box layout. A panel that was merely
    // empty but still shown would make the page 12 pixels taller than this one.
    EXPECT_EQ(withoutSync, bare->sizeHint().height());
}

TEST_F(CloudSyncPanelTest, TheStatusLineCountsWhatWaitsInEachLanguage)
{
    addUnreachableAccount();
    auto *panel = open();
    ASSERT_TRUE(test::waitUntil([&] { return panel->isVisible(); }, 20000));
    // The whole line is compared next, so the first pass has to have failed and ended.
    ASSERT_TRUE(test::waitUntil([&] { return !sync()->state().running && sync()->state().failure; }, 10000));
    EXPECT_EQ(panel->statusText(), u"Not synced yet · Nothing waiting to upload"_s);

    // Rows are only ever added, so the counts must not fall from one case to the next. Arabic
    // words zero, two and fifteen differently: two is a dual without a numeral, fifteen a numeral
    // with a singular noun.
    const struct
    {
        int pending;
        bool arabic;
        const char16_t *ending;
    } cases[] = {
        {0, false, u"Nothing waiting to upload"},
        {0, true, u"لا شيء في انتظار الرفع"},
        {2, true, u"تغييران في انتظار الرفع"},
        {2, false, u"2 changes waiting to upload"},
        {15, true, u"15 تغييرًا في انتظار الرفع"},
    };
    int added = 0;
    for (const auto &c : cases) {
        // Adds just the difference: 0, 0, 2, 0 and then 13 rows over the five cases.
        addChanges(added, c.pending);
        added = c.pending;
        applyLook(Look{c.arabic, false}, hosted.get());
        const QString ending = QString::fromUtf16(c.ending);
        EXPECT_TRUE(test::waitUntil([&] { return panel->statusText().endsWith(ending); }, 20000))
            << panel->statusText().toStdString() << " / " << ending.toStdString();
    }
}

TEST_F(CloudSyncPanelTest, APassRunningCannotBeStartedAgainAndAFailureStaysUntilAPassSucceeds)
{
    addAccount();
    auto *panel = open();
    ASSERT_TRUE(synced());
    EXPECT_TRUE(panel->statusText().startsWith(u"Last synced "_s));
    EXPECT_TRUE(panel->failureText().isEmpty());

    cloud.server().enqueue(u"GET"_s, u"/cloud/changes"_s, FakeReply::empty(503));
    QTest::mouseClick(panel->syncButton(), Qt::LeftButton);
    // No failure stood after the first pass, so this wait cannot be met before the clicked pass
    // has ended.
    EXPECT_TRUE(test::waitUntil([&] { return !sync()->state().running && sync()->state().failure; }, 10000));
    EXPECT_FALSE(panel->failureText().isEmpty());
    EXPECT_TRUE(panel->syncButton()->isEnabled());

    // While the next pass runs the button is disabled and says so.
    cloud.server().enqueue(u"GET"_s, u"/cloud/changes"_s, FakeReply::empty(503).after(std::chrono::milliseconds(400)));
    // Counted before two clicks, of which only the first may start a pass. The reply's 400 ms
    // delay keeps that pass running during the checks in between.
    const int requests = int(cloud.server().requests(u"/cloud/changes"_s).size());
    QTest::mouseClick(panel->syncButton(), Qt::LeftButton);
    // The earlier failure still stands, so waiting for a failure would be met at once. The start
    // of the pass is awaited instead, and its end further down.
    EXPECT_TRUE(test::waitUntil([&] { return sync()->state().running; }, 20000));
    EXPECT_FALSE(panel->syncButton()->isEnabled());
    EXPECT_EQ(panel->syncButton()->text(), u"Syncing…"_s);
    EXPECT_FALSE(panel->failureText().isEmpty()) << "kept while the next pass runs";
    QTest::mouseClick(panel->syncButton(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return !sync()->state().running; }, 10000));
    EXPECT_EQ(cloud.server().requests(u"/cloud/changes"_s).size(), requests + 1);
    EXPECT_FALSE(panel->failureText().isEmpty());
    EXPECT_EQ(panel->syncButton()->text(), u"Sync now"_s);

    // A pass that succeeds takes the banner away.
    QTest::mouseClick(panel->syncButton(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return panel->failureText().isEmpty() && !sync()->state().running; }, 10000));
}

TEST_F(CloudSyncPanelTest, Screenshots)
{
    if (qEnvironmentVariableIsEmpty("RAVLO_SCREENSHOTS"))
        GTEST_SKIP() << "RAVLO_SCREENSHOTS is not set";
    const auto make = [&]() -> std::unique_ptr<QWidget> { return std::make_unique<CloudSyncPanel>(*services); };
    // Never synced, 15 changes waiting and the last pass failed.
    addUnreachableAccount();
    addChanges(0, 15);
    ASSERT_TRUE(test::waitUntil([&] { return sync()->state().failure && sync()->state().pending == 15; }, 10000));
    saveScreenshots(u"cloud-sync-failed-15"_s, QSize(640, 300), make);

    // A pass running.
    addAccount();
    // A pass already running ends first, or it could take the delayed reply meant for the one
    // started below.
    ASSERT_TRUE(test::waitUntil([&] { return !sync()->state().running; }, 10000));
    cloud.server().enqueue(u"GET"_s, u"/cloud/changes"_s, FakeReply::empty(503).after(std::chrono::milliseconds(3000)));
    // Started without being awaited: awaiting it would return only once the pass was over, with
    // nothing running left to picture.
    detach(sync()->syncNow(), Logger::get(u"Test"));
    ASSERT_TRUE(test::waitUntil([&] { return sync()->state().running; }, 20000));
    saveScreenshots(u"cloud-sync-running"_s, QSize(640, 240), make);
}

} // namespace
} // namespace ravlo::test
