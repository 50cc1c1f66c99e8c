#include "presentation/app/services/app_services.h"

#include "../../../domain/receipts/receipt_fixtures.h"
#include "data/local/in_memory_secure_store.h"
#include "support/fake_authority.h"
#include "support/fake_cloud.h"
#include "support/fake_receipt_api.h"
#include "support/run_task.h"
#include "support/test_secrets.h"
#include "support/time_scale.h"

#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <nlohmann/json.hpp>
#include <QTest>

#include <gtest/gtest.h>

namespace ravlo {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using test::FakeAuthority;
using test::FakeReceiptApi;
using test::runTask;

// The whole container over a real SQLite file, an in-memory key store, a manual clock and timers,
// and the fake authority's receipt API.
class ReceiptEntriesTest : public ::testing::Test
{
protected:
    ReceiptEntriesTest()
    {
        authority.setClientCredentials(u"pos-client"_s, QString::fromLatin1(test::secrets::posClientSecret));
        database = std::make_shared<AppDatabase>(dir.filePath(u"app.db"_s));
        start();
    }

    // The program started (again) over the same file and key store, its timers from zero.
    void start()
    {
        services.reset();
        time = std::make_shared<ManualTimeSource>();
        services = std::make_unique<AppServices>(
            AppOverrides{.database = database,
                         .codeTables = std::make_shared<const CodeTables>(test::invoiceCodeTables()),
                         .secureStore = secrets,
                         .clock = &clock,
                         .timeSource = time});
    }

    // This device with complete credentials, once the entries see it.
    PosProfile addThisDevice()
    {
        PosProfile device = test::receiptProfile();
        device.serial = u"POS-1"_s;
        device.thisDevice = true;
        auto pos = c().read(r().posRepositoryProvider);
        runTask(pos->save(device, PosCredentials{u"pos-client"_s, QString::fromLatin1(test::secrets::posClientSecret),
                                                 QString::fromLatin1(test::secrets::posPresharedKey)}));
        EXPECT_TRUE(test::waitUntil([&] { return c().read(r().thisPosProvider).has_value(); }, 5000));
        return *c().read(r().thisPosProvider);
    }

    Container &c() { return services->container(); }
    ReceiptEntries &r() { return services->receipts; }

    template<typename E>
    auto loaded(const E &entry)
    {
        EXPECT_TRUE(test::waitUntil([&] { return !c().read(entry).isLoading(); }, 5000));
        return c().read(entry);
    }

    void saveConnection(const EtaEnvironment &environment, const QString &clientId = u"id"_s)
    {
        auto repository = c().read(services->data.connectionRepositoryProvider);
        runTask(repository->save(
            ConnectionConfig{environment, {clientId, QString::fromLatin1(test::secrets::clientSecret)}, {}}));
        c().invalidate(services->data.connectionProvider);
        loaded(services->data.connectionProvider);
    }

    EtaEnvironment fake() const { return EtaEnvironment::testing(QUrl(authority.url()), QUrl(authority.url())); }

    FakeAuthority authority;
    FakeReceiptApi api{authority};
    ManualClock clock{DateTime::utc(2024, 3, 1, 12, 0, 0)};
    std::shared_ptr<ManualTimeSource> time;
    std::shared_ptr<InMemorySecureStore> secrets = std::make_shared<InMemorySecureStore>();
    QTemporaryDir dir;
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<AppServices> services;
};

// A page may keep the tester past a restore: the container it would read is gone.
TEST_F(ReceiptEntriesTest, ALoginTesterKeptPastItsContainerFailsWithoutTouchingIt)
{
    const PosLoginTester tester = c().read(r().posLoginTesterProvider);
    services.reset();
    EXPECT_THROW(runTask(tester(test::receiptProfile(), PosCredentials{u"id"_s, u"secret"_s, u"pre-shared"_s})),
                 UnexpectedFailure);
    EXPECT_TRUE(authority.requests().isEmpty());
}

TEST_F(ReceiptEntriesTest, WithoutAConnectionEveryReceiptEntryWorksOnPreproduction)
{
    loaded(services->data.connectionProvider);
    EXPECT_EQ(c().read(r().receiptEnvironmentProvider), EtaEnvironment::preprod());
    EXPECT_EQ(loaded(r().posProfilesProvider).value, QList<PosProfile>{});
    EXPECT_EQ(c().read(r().thisPosProvider), std::nullopt);
    EXPECT_EQ(c().read(r().receiptBacklogProvider), ReceiptBacklog{});
    EXPECT_EQ(loaded(r().receiptDraftsProvider).value, QList<SavedReceiptDraft>{});
    EXPECT_EQ(c().read(r().starterProductCountProvider), 0);
    EXPECT_EQ(c().read(r().newItemCodesProvider), QList<EgsCodeRequest>{});
}

// Issuing, counting and sending one receipt through the entries; the queue outlives rebuilds of
// the repository and another connection in the same environment rebuilds nothing.
TEST_F(ReceiptEntriesTest, AReceiptIssuedHereIsCountedAndSentByTheQueue)
{
    saveConnection(fake());
    EXPECT_EQ(c().read(r().receiptEnvironmentProvider), fake());
    auto repository = c().read(r().receiptRepositoryProvider);
    auto queue = c().read(r().receiptQueueProvider);
    auto heard = std::make_shared<int>(0);
    auto states = c().listen<ReceiptQueueState>(r().receiptQueueStateProvider, [heard](const auto &) { ++*heard; });

    saveConnection(fake(), u"other-id"_s);
    EXPECT_EQ(c().read(r().receiptRepositoryProvider), repository);
    EXPECT_EQ(c().read(r().receiptQueueProvider), queue);

    PosProfile device = test::receiptProfile();
    device.serial = u"POS-1"_s;
    device.thisDevice = true;
    auto pos = c().read(r().posRepositoryProvider);
    runTask(pos->save(device, PosCredentials{u"pos-client"_s, QString::fromLatin1(test::secrets::posClientSecret),
                                             QString::fromLatin1(test::secrets::posPresharedKey)}));
    ASSERT_TRUE(test::waitUntil([&] { return c().read(r().thisPosProvider).has_value(); }, 5000));
    EXPECT_EQ(c().read(r().thisPosProvider)->serial, u"POS-1"_s);

    auto issuing = c().read(r().issueReceiptProvider);
    const LocalReceipt issued = runTask(issuing->issue(test::saleReceipt(), *c().read(r().thisPosProvider), std::nullopt));
    ASSERT_TRUE(test::waitUntil([&] { return c().read(r().receiptBacklogProvider).waiting == 1; }, 5000));
    EXPECT_EQ(c().read(r().localReceiptProvider(issued.uuid))->uuid, issued.uuid);
    EXPECT_EQ(&r().localReceiptProvider(issued.uuid), &r().localReceiptProvider(issued.uuid));
    // The recent items are read off the UI thread.
    EXPECT_TRUE(test::waitUntil(
        [&] { return c().read(r().recentReceiptItemsProvider).size() == test::saleReceipt().lines.size(); }, 5000));

    // Nothing is sent before the first pass, two seconds after the queue was built.
    time->advance(1900ms);
    QTest::qWait(50);
    EXPECT_EQ(api.submissions(), 0);
    time->advance(100ms);
    ASSERT_TRUE(test::waitUntil([&] { return c().read(r().receiptQueueStateProvider).lastRun.has_value(); }, 10000));
    EXPECT_EQ(api.submissions(), 1);
    const auto report = c().read(r().receiptQueueStateProvider).lastReport;
    ASSERT_TRUE(report);
    EXPECT_EQ(report->accepted, 1);
    EXPECT_EQ(report->failure, nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return c().read(r().receiptBacklogProvider).waiting == 0; }, 5000));

    // Another environment: a new repository, the same queue, idle again at once.
    const int before = *heard;
    saveConnection(EtaEnvironment::production());
    EXPECT_NE(c().read(r().receiptRepositoryProvider), repository);
    EXPECT_EQ(c().read(r().receiptQueueProvider), queue);
    EXPECT_FALSE(c().read(r().receiptQueueStateProvider).lastRun);
    EXPECT_GT(*heard, before);
    // Devices are per environment; the old list stands until the new one arrives.
    EXPECT_TRUE(test::waitUntil([&] { return !c().read(r().thisPosProvider); }, 5000));
}

// A kill while sending left a batch submitting, without a submission id; the authority received
// some of it. The first pass after the next start, two seconds in, settles them before it sends
// anything: what the authority has is taken as it has it and never sent again, the rest is sent
// once.
TEST_F(ReceiptEntriesTest, TheFirstPassAfterAStartSettlesTheReceiptsAKillLeftSubmitting)
{
    saveConnection(fake());
    const PosProfile device = addThisDevice();
    auto issuing = c().read(r().issueReceiptProvider);
    QList<LocalReceipt> issued;
    for (int i = 0; i < 3; ++i)
        issued.append(runTask(issuing->issue(test::saleReceipt(), device, std::nullopt)));
    runTask(database->execute(u"UPDATE pos_receipts SET status = 'submitting'"_s));
    api.markReceived(issued[0].uuid);
    api.markReceived(issued[1].uuid);

    start();
    // The frame builds the queue as it first shows.
    auto queue = c().read(r().receiptQueueProvider);
    time->advance(1900ms);
    QTest::qWait(50);
    EXPECT_TRUE(authority.requestsUnder(u"/api/v1/receipts"_s).isEmpty());
    time->advance(100ms);
    // The authority's rate limits run on the manual time.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            time->advance(50ms);
            return c().read(r().receiptQueueStateProvider).lastRun.has_value();
        },
        20000));
    auto repository = c().read(r().receiptRepositoryProvider);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(runTask(repository->find(issued[i].uuid))->status, LocalReceiptStatus::valid) << i;
    EXPECT_EQ(runTask(repository->find(issued[2].uuid))->status, LocalReceiptStatus::submitted);
    ASSERT_EQ(api.submissions(), 1);
    const QList<test::RecordedRequest> sent = authority.requests(u"/api/v1/receiptsubmissions"_s);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(FakeReceiptApi::uuidsOf(sent.first()), QStringList{issued[2].uuid});
}

// Closing right after a sale: the recent items still being read on the pool when the container
// goes are dropped with it.
TEST_F(ReceiptEntriesTest, RecentItemsReadPastTheirContainerAreDropped)
{
    saveConnection(fake());
    PosProfile device = test::receiptProfile();
    device.thisDevice = true;
    auto pos = c().read(r().posRepositoryProvider);
    runTask(pos->save(device, PosCredentials{u"pos-client"_s, QString::fromLatin1(test::secrets::posClientSecret),
                                             QString::fromLatin1(test::secrets::posPresharedKey)}));
    ASSERT_TRUE(test::waitUntil([&] { return c().read(r().thisPosProvider).has_value(); }, 5000));
    auto issuing = c().read(r().issueReceiptProvider);
    runTask(issuing->issue(test::saleReceipt(), *c().read(r().thisPosProvider), std::nullopt));
    ASSERT_TRUE(test::waitUntil([&] { return loaded(r().localReceiptsProvider).value.value_or(QList<LocalReceipt>()).size() == 1; }, 5000));

    // Every pool thread is held, so the read waits until the container is gone.
    QThreadPool *pool = QThreadPool::globalInstance();
    QSemaphore held;
    QSemaphore started;
    const int threads = pool->maxThreadCount();
    for (int i = 0; i < threads; ++i)
        pool->start([&] {
            started.release();
            held.acquire();
        });
    started.acquire(threads);
    c().invalidate(r().recentReceiptItemsProvider);
    c().read(r().recentReceiptItemsProvider);
    services.reset();
    held.release(threads);
    pool->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ReceiptEntriesTest, ALanguageChangeKeepsTheDeviceClients)
{
    saveConnection(fake());
    auto clients = c().read(r().receiptClientsProvider);
    auto settings = c().read(services->settings.appSettingsProvider.holder());
    loaded(services->settings.appSettingsProvider);
    runTask(settings->setLanguage(AppLanguage::en));
    QTest::qWait(20);
    EXPECT_EQ(c().read(r().receiptClientsProvider), clients);
}

TEST_F(ReceiptEntriesTest, WithoutACloudAccountSyncIsOffAndDraftsAreClaimedAtOnce)
{
    auto sync = c().read(services->cloud.cloudSyncProvider);
    runTask(sync->refresh());
    EXPECT_FALSE(sync->state().enabled);
    EXPECT_FALSE(sync->state().failure);
    auto claims = c().read(services->signing.draftClaimsProvider);
    EXPECT_EQ(claims.get(), static_cast<DraftClaims *>(sync.get()));
    auto claiming = claims->claim(u"preprod"_s, {u"D1"_s});
    EXPECT_TRUE(claiming.isReady());
}

TEST_F(ReceiptEntriesTest, APassThatPullsTheSharedSettingsReloadsThem)
{
    test::FakeCloud cloud;
    const nlohmann::ordered_json account{{"serviceUrl", cloud.url().toStdString()},
                                         {"credential", cloud.credential().toStdString()},
                                         {"deviceId", "device-a"}};
    runTask(secrets->write(u"cloud.installation"_s, QString::fromStdString(account.dump())));
    EXPECT_EQ(loaded(services->settings.appSettingsProvider).value->defaultTaxType, u"T1"_s);
    auto subscription =
        c().listen<AsyncValue<AppSettings>>(services->settings.appSettingsProvider, [](const auto &) {});

    auto sync = c().read(services->cloud.cloudSyncProvider);
    ASSERT_TRUE(test::waitUntil([&] { return sync->state().lastSyncedAt && !sync->state().running; }, 10000));
    EXPECT_TRUE(sync->state().enabled);
    cloud.put(u"settings"_s, QString(), u"defaults"_s, u"{\"defaultTaxType\":\"T3\"}"_s, 1);
    runTask(sync->syncNow());
    EXPECT_TRUE(test::waitUntil(
        [&] {
            const auto state = c().read(services->settings.appSettingsProvider);
            return state.value && state.value->defaultTaxType == u"T3"_s;
        },
        5000));
    services.reset(); // before the fake cloud it talks to
}

} // namespace
} // namespace ravlo
