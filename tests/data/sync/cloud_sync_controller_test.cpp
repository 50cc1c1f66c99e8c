/*
 * Runs the sync controller against a fake cloud and a database, to see when passes start, what its
 * state shows and what happens when it is destroyed during a pass. Most tests store an account
 * with enable, build the controller with make and wait in synced for the first pass, then cause an
 * edit, a failure or a disposal. The account entry has to be written before the controller is
 * built, as its absence means sync is off. The manual clock, the secret store and the fake belong
 * to the fixture and outlive the controllers.
 */
#include "core/errors/failure.h"
#include "core/logging/log_buffer.h"
#include "core/logging/logging_setup.h"
#include "core/utils/clock.h"
#include "data/local/in_memory_secure_store.h"
#include "data/sync/cloud_sync_controller.h"
#include "support/fake_cloud.h"
#include "support/log_capture.h"
#include "support/time_scale.h"

#include "../local/database/database_fixture.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

using Json = nlohmann::ordered_json;

class CloudSyncControllerTest : public DatabaseTest
{
protected:
    FakeCloud cloud;
    ManualClock clock{DateTime::utc(2024, 3, 1, 12, 0, 0)};
    std::shared_ptr<InMemorySecureStore> secrets = std::make_shared<InMemorySecureStore>();

    // Stores the installation entry that KeyStoreCloudAccount reads. It already has a device id,
    // so none has to be made.
    void enable(const QString &url)
    {
        const Json entry{{"serviceUrl", url.toStdString()},
                         {"credential", cloud.credential().toStdString()},
                         {"deviceId", "device-a"}};
        runTask(secrets->write(u"cloud.installation"_s, QString::fromStdString(entry.dump())));
    }
    std::unique_ptr<CloudSyncController> make()
    {
        CloudSyncController::Options options;
        // An hour keeps the periodic pass out of the tests, so a pass comes from the start, an
        // edit or an explicit call.
        options.period = std::chrono::hours(1);
        options.debounce = std::chrono::milliseconds(150);
        options.clock = &clock;
        return std::make_unique<CloudSyncController>(
            db(), std::make_shared<KeyStoreCloudAccount>(*secrets, CloudSyncStore(db())), options);
    }
    // Waits for a finished pass. The time of an earlier pass also satisfies it, so it is of use
    // only for the first one.
    static bool synced(const CloudSyncController &c)
    {
        return waitUntil([&] { return c.state().lastSyncedAt && !c.state().running; });
    }
    void addCustomer(const QString &id)
    {
        runTask(db().execute(u"INSERT INTO saved_receivers (id, type, name, party_json, created_at, updated_at) "
                             "VALUES (?, 'B', 'Nile', '{}', '2024-01-31T09:05:00.000Z', '2024-01-31T09:05:00.000Z')"_s,
                             {id}));
    }
    // Keeps the event loop running for the scaled time, whatever happens. It serves to show that
    // something does not occur, for which there is no condition to wait on.
    static void settle(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < test::scaled(ms))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

TEST_F(CloudSyncControllerTest, ABurstOfEditsGivesOnePass)
{
    enable(cloud.url());
    const auto controller = make();
    ASSERT_TRUE(synced(*controller));
    EXPECT_TRUE(controller->state().enabled);
    // The first pass has already pulled, so the burst is measured from this count.
    const int pulls = cloud.pulls();
    // Ten separate commits, each seen by the outbox watch.
    runTask(db().run([](SqlSession &s) {
        for (int i = 0; i < 10; ++i)
            s.execute(u"INSERT INTO saved_receivers (id, type, name, party_json, created_at, updated_at) "
                      "VALUES (?, 'B', 'Nile', '{}', '2024-01-31T09:05:00.000Z', '2024-01-31T09:05:00.000Z')"_s,
                      {u"c"_s + QString::number(i)});
    }));
    ASSERT_TRUE(waitUntil([&] { return cloud.record(u"customers"_s, QString(), u"c9"_s).has_value(); }));
    // The pass ends with its pull, however slow the machine; a second pass would start within the
    // debounce after it.
    ASSERT_TRUE(waitUntil([&] {
        // A newer pull is required as well, because an idle controller with nothing pending could
        // also be one that has not yet noticed the edits.
        return cloud.pulls() > pulls && !controller->state().running && controller->state().pending == 0;
    }));
    // Longer than the debounce of 150 milliseconds, so a second pass would have started by now and
    // raised the count to 2.
    settle(400);
    EXPECT_EQ(cloud.pulls() - pulls, 1);
    EXPECT_EQ(controller->state().pending, 0);
}

TEST_F(CloudSyncControllerTest, RefreshRaisesTheKeptFailureUntilAPassSucceeds)
{
    enable(cloud.url());
    const auto controller = make();
    ASSERT_TRUE(synced(*controller));
    const auto firstSync = controller->state().lastSyncedAt;
    // Moves the time on so that a failed pass that wrongly updated lastSyncedAt would show a
    // different value.
    clock.advance(std::chrono::minutes(1));
    // The queued 503 serves one request, so the refresh further down gets the fake's normal answer
    // and succeeds.
    cloud.server().enqueue(u"GET"_s, u"/cloud/changes"_s, FakeReply::empty(503));
    EXPECT_THROW(runTask(controller->refresh()), ServerFailure);
    EXPECT_TRUE(controller->state().failure);
    EXPECT_EQ(controller->state().lastSyncedAt, firstSync);

    clock.advance(std::chrono::minutes(1));
    runTask(controller->refresh());
    EXPECT_FALSE(controller->state().failure);
    // Exact equality works because the manual clock moves only when told to.
    EXPECT_EQ(controller->state().lastSyncedAt, clock.now());
}

TEST_F(CloudSyncControllerTest, WithSyncOffNothingIsQueuedAndClaimsPass)
{
    // Begins with capture on and no account stored, so the controller itself has to turn it off;
    // the wait below needs that before the customer is added.
    runTask(db().execute(u"INSERT INTO sync_control (id, capture) VALUES (1, 1)"_s));
    const auto controller = make();
    ASSERT_TRUE(waitUntil([&] { return count(u"SELECT capture FROM sync_control"_s) == 0; }));
    addCustomer(u"c1"_s);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM sync_outbox"_s), 0);
    // The claim must complete without an account and without sending any request.
    runTask(controller->claim(u"testing"_s, {u"d1"_s}));
    EXPECT_FALSE(controller->state().enabled);
    EXPECT_TRUE(cloud.server().requests().isEmpty());
}

TEST_F(CloudSyncControllerTest, OnlyAPullOfSharedSettingsAsksForReloadingThem)
{
    enable(cloud.url());
    const auto controller = make();
    int reloads = 0;
    // Connected before the first pass is awaited, so the count of zero below covers that pass as
    // well as the pull of a product.
    QObject::connect(controller.get(), &CloudSyncController::settingsPulled, [&] { ++reloads; });
    ASSERT_TRUE(synced(*controller));
    cloud.put(u"products"_s, u"testing"_s, u"p1"_s, u"{\"nameEn\":\"Tea\"}"_s, 1);
    runTask(controller->syncNow());
    EXPECT_EQ(reloads, 0);
    cloud.put(u"settings"_s, QString(), u"defaults"_s, u"{\"defaultTaxType\":\"T3\"}"_s, 1);
    runTask(controller->syncNow());
    EXPECT_EQ(reloads, 1);
}

TEST_F(CloudSyncControllerTest, AFailedStartShowsItsFailureAndRunsNoPass)
{
    LogCapture log(u"CloudSync");
    enable(u"http://cloud.example.com"_s);
    const auto controller = make();
    ASSERT_TRUE(waitUntil([&] { return bool(controller->state().failure); }));
    // After a failed start this returns without a pass, which the missing sync time and the empty
    // request list confirm.
    runTask(controller->syncNow());
    EXPECT_FALSE(controller->state().lastSyncedAt);
    // value(0) gives an empty string when nothing was logged, so the check fails instead of
    // reading past the list.
    EXPECT_TRUE(log.lines(LogLevel::warning).value(0).startsWith(u"Cloud sync could not start: "_s));
    EXPECT_TRUE(cloud.server().requests().isEmpty());
}

TEST_F(CloudSyncControllerTest, APassRunningAtDisposalFinishesWithoutTheController)
{
    enable(cloud.url());
    auto controller = make();
    ASSERT_TRUE(synced(*controller));
    const Json empty{{"generation", 1}};
    // The delay leaves time to destroy the controller while its request is still unanswered.
    cloud.server().enqueue(u"GET"_s, u"/cloud/changes"_s, FakeReply::json(200, empty).after(std::chrono::milliseconds(200)));
    const int requests = int(cloud.server().requests().size());
    // The task is not awaited: the pass begins at once and goes on by itself, and the wait below
    // makes sure that its request has reached the server.
    controller->syncNow();
    ASSERT_TRUE(waitUntil([&] { return cloud.server().requests().size() > requests; }));
    EXPECT_TRUE(controller->state().running);
    controller.reset();
    // Outlasts the 200 milliseconds of the delayed reply, so the pass resumes and ends while the
    // controller is already gone.
    settle(500);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM sync_outbox"_s), 0);
}

// The application's database goes with its controller: a pass under way keeps it open until it ends.
TEST_F(CloudSyncControllerTest, APassOutlivingTheControllerAndItsDatabaseOwnerWritesItsMarks)
{
    enable(cloud.url());
    auto own = std::make_shared<AppDatabase>(path());
    CloudSyncController::Options options;
    options.period = std::chrono::hours(1);
    // Keeps the edit below from starting a pass of its own, so it stays pending until syncNow
    // pushes it.
    options.debounce = std::chrono::hours(1);
    options.clock = &clock;
    // Gives the controller a share in the database, which a running pass can keep after the
    // controller is destroyed.
    options.holdDatabase = own;
    auto controller = std::make_unique<CloudSyncController>(
        *own, std::make_shared<KeyStoreCloudAccount>(*secrets, CloudSyncStore(*own)), options);
    ASSERT_TRUE(synced(*controller));
    runTask(own->execute(u"INSERT INTO saved_receivers (id, type, name, party_json, created_at, updated_at) "
                         "VALUES ('r1', 'B', 'Nile', '{}', '2024-01-31T09:05:00.000Z', '2024-01-31T09:05:00.000Z')"_s));
    ASSERT_TRUE(waitUntil([&] { return controller->state().pending == 1; }));
    const Json empty{{"generation", 1}};
    cloud.server().enqueue(u"GET"_s, u"/cloud/changes"_s, FakeReply::json(200, empty).after(std::chrono::milliseconds(200)));
    const int requests = int(cloud.server().requests().size());
    controller->syncNow();
    ASSERT_TRUE(waitUntil([&] { return cloud.server().requests().size() > requests; }));
    controller.reset();
    // The options still hold a share of the database; it is released here, and the test's own on
    // the next line, so that only the pass can keep the database open.
    options = {};
    own.reset();
    settle(800);
    // Read through the fixture's own database on the same file. The one pending row is gone, so
    // the pass was still able to write after its push.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM sync_outbox"_s), 0);
}

TEST_F(CloudSyncControllerTest, NoLogLineHoldsTheCredential)
{
    auto ring = std::make_shared<LogBuffer>();
    configureLogging(ring, {});
    enable(cloud.url());
    const auto controller = make();
    ASSERT_TRUE(synced(*controller));
    // The service repeats the credential in its message, so logging that message as it came would
    // reveal it.
    const Json echo{{"error", {{"code", "unauthorized"}, {"message", "Unknown installation " + cloud.credential().toStdString()}}}};
    cloud.server().enqueue(u"GET"_s, u"/cloud/changes"_s, FakeReply::json(401, echo));
    EXPECT_THROW(runTask(controller->refresh()), RequestRejectedFailure);
    const QStringList lines = ring->lines();
    // Makes sure the failure was logged at all; without lines the loop below would pass without
    // checking anything.
    EXPECT_TRUE(lines.join(u'\n').contains(u"Cloud sync stopped"_s));
    for (const QString &line : lines)
        EXPECT_FALSE(line.contains(cloud.credential())) << line.toStdString();
}

TEST_F(CloudSyncControllerTest, TheAccountMakesItsDeviceIdOnceAndDerivesTheSession)
{
    // The entry has no device id, so the first state call has to make one: 36 characters, the
    // length of a UUID with hyphens and no braces. The second call returning the same id shows
    // that it was kept.
    runTask(secrets->write(u"cloud.installation"_s, u"{\"serviceUrl\":\"https://cloud.test\",\"credential\":\"secret-credential\"}"_s));
    KeyStoreCloudAccount account(*secrets, CloudSyncStore(db()));
    const CloudAccountState first = runTask(account.state());
    const CloudAccountState second = runTask(account.state());
    EXPECT_TRUE(first.enabled);
    EXPECT_EQ(first.deviceId.size(), 36);
    EXPECT_EQ(second.deviceId, first.deviceId);
    EXPECT_EQ(first.sessionId, KeyStoreCloudAccount::sessionIdFor(u"secret-credential"_s));
    EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{16}$"_s).match(first.sessionId).hasMatch());
    EXPECT_NE(first.sessionId, KeyStoreCloudAccount::sessionIdFor(u"other-credential"_s));
    EXPECT_EQ(first.generation, 0);
    // With no mark stored the generation is 0; a mark written for the same session supplies its
    // own, here 4.
    runTask(CloudSyncStore(db()).setMark({first.sessionId, 4, 0}));
    EXPECT_EQ(runTask(account.state()).generation, 4);
}

} // namespace
} // namespace ravlo::test
