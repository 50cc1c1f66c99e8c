/*
 * Runs the status counts from the provider down to HTTP and SQLite, with a fake server and a clock
 * the test moves by hand. A test saves a connection, listens to the entry so that it builds and
 * stays alive, waits for it to settle and then looks at both the counts and the requests the
 * server recorded. The connection has to be saved before the entry is first watched, since without
 * one the entry fails. Between them the tests cover reuse, forced refresh, a failed refresh and
 * the offline fallback to saved documents.
 */
#include "presentation/app/services/app_services.h"

#include "data/local/in_memory_secure_store.h"
#include "core/errors/failure.h"
#include "support/fake_authority.h"
#include "support/fake_invoicing_api.h"
#include "support/run_task.h"
#include "support/test_secrets.h"
#include "support/time_scale.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace ravlo {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using test::FakeAuthority;
using test::FakeReply;
using test::runTask;

// The counts entry over the whole container, a real SQLite file and the fake authority, which
// answers each status with its own total.
class StatusCountsTest : public ::testing::Test
{
protected:
    StatusCountsTest()
    {
        authority.setClientCredentials(u"id"_s, QString::fromLatin1(test::secrets::clientSecret));
        // The path is a regular expression, hence the escaped dot. The handler reads `totals` at
        // each request, so a test can change a number later without setting the route again.
        authority.route(u"GET"_s, u"/api/v1\\.0/documents/recent"_s, [this](const test::RecordedRequest &r) {
            const QString status = r.queryValue(u"status"_s).value_or(QString());
            return FakeReply::json(200, {{"result", nlohmann::ordered_json::array()},
                                         {"metadata", {{"totalCount", totals.value(status)}}}});
        });
        database = std::make_shared<AppDatabase>(dir.filePath(u"app.db"_s));
        services = std::make_unique<AppServices>(AppOverrides{.database = database,
                                                              .secureStore = secrets,
                                                              .clock = &clock});
    }

    Container &c() { return services->container(); }
    const StateEntry<StatusCountsController> &entry() { return services->dashboard.statusCountsProvider; }

    // Uses the same address for both URLs of the environment, then invalidates the connection
    // provider so that it reads the saved row, and waits until it has loaded. Returning earlier
    // would let an entry start without a connection.
    void saveConnection(const QString &url)
    {
        auto repository = c().read(services->data.connectionRepositoryProvider);
        runTask(repository->save(ConnectionConfig{EtaEnvironment::testing(QUrl(url), QUrl(url)),
                                                  {u"id"_s, QString::fromLatin1(test::secrets::clientSecret)},
                                                  {}}));
        c().invalidate(services->data.connectionProvider);
        EXPECT_TRUE(test::waitUntil([&] { return !c().read(services->data.connectionProvider).isLoading(); }, 5000));
    }

    // Watches the entry until it settles.
    AsyncValue<StatusCounts> settled()
    {
        EXPECT_TRUE(test::waitUntil([&] { return !c().read(entry()).isLoading(); }, 5000));
        return c().read(entry());
    }

    // Lists the statuses in the order the requests were recorded, so comparing with a list checks
    // number, order and absence of repeats together.
    QStringList askedStatuses() const
    {
        QStringList statuses;
        for (const auto &r : authority.requests(u"/api/v1.0/documents/recent"_s))
            statuses.append(r.queryValue(u"status"_s).value_or(QString()));
        return statuses;
    }

    // Members are destroyed in reverse order, so `services` goes first, while the database, the
    // store, the clock and the fake server it was given still exist.
    QHash<QString, int> totals{{u"Valid"_s, 7}, {u"Invalid"_s, 1}, {u"Submitted"_s, 2}, {u"Cancelled"_s, 0},
                               {u"Rejected"_s, 3}};
    FakeAuthority authority;
    test::FakeInvoicingApi api{authority};
    ManualClock clock{DateTime::utc(2024, 3, 1, 12, 0, 0)};
    std::shared_ptr<InMemorySecureStore> secrets = std::make_shared<InMemorySecureStore>();
    QTemporaryDir dir;
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<AppServices> services;
};

const QStringList kOrder{u"Valid"_s, u"Invalid"_s, u"Submitted"_s, u"Cancelled"_s, u"Rejected"_s};

TEST_F(StatusCountsTest, FetchesOncePerStatusAndKeepsTheCountsForARevisit)
{
    saveConnection(authority.url());
    {
        // The inner block ends this subscription, which is how the test leaves the screen; the
        // counts must outlive it.
        auto watch = c().listen<AsyncValue<StatusCounts>>(entry(), [](const auto &) {});
        const auto state = settled();
        ASSERT_TRUE(state.hasValue());
        EXPECT_FALSE(state.value->offline);
        EXPECT_EQ((*state.value)[DocumentStatus::valid], 7);
        EXPECT_EQ((*state.value)[DocumentStatus::rejected], 3);
        EXPECT_EQ(askedStatuses(), kOrder);
        for (const auto &r : authority.requests(u"/api/v1.0/documents/recent"_s)) {
            EXPECT_EQ(r.queryValue(u"pageSize"_s), u"1"_s);
            EXPECT_EQ(r.queryValue(u"direction"_s), u"Sent"_s);
        }
    }
    // Left and entered again within the reuse time: nothing is asked.
    QTest::qWait(10);
    // Four minutes is still within the reuse time. The recorded requests are cleared so that the
    // check below sees only what the second visit asks.
    clock.advance(4min);
    authority.clearRequests();
    auto watch = c().listen<AsyncValue<StatusCounts>>(entry(), [](const auto &) {});
    EXPECT_EQ((*settled().value)[DocumentStatus::valid], 7);
    // A request could still start after the value is shown, so the emptiness is checked only after
    // a pause.
    QTest::qWait(50);
    EXPECT_TRUE(askedStatuses().isEmpty());

    // A refresh asks again although the counts are young, and only that once.
    totals[u"Valid"_s] = 8;
    auto controller = c().read(entry().holder());
    runTask(controller->refresh());
    EXPECT_EQ(askedStatuses(), kOrder);
    EXPECT_EQ((*c().read(entry()).value)[DocumentStatus::valid], 8);
    authority.clearRequests();
    // A plain invalidation builds the entry again, but the counts are young, so it has to reuse
    // them. If the force flag were still set, five more requests would show up here.
    c().invalidate(entry());
    settled();
    EXPECT_TRUE(askedStatuses().isEmpty()); // the force flag was spent by that one build
}

TEST_F(StatusCountsTest, AFailedRefreshKeepsTheCountsBesideItsError)
{
    saveConnection(authority.url());
    auto watch = c().listen<AsyncValue<StatusCounts>>(entry(), [](const auto &) {});
    ASSERT_TRUE(settled().hasValue());
    // Set again for the same path, the route now answers 500, so the first load succeeds and only
    // the refresh fails.
    authority.route(u"GET"_s, u"/api/v1\\.0/documents/recent"_s,
                    [](const auto &) { return FakeReply::json(500, {{"error", "boom"}}); });
    auto controller = c().read(entry().holder());
    runTask(controller->refresh()); // never throws
    // After the failure the state holds an error and a value at once; the 7 is from the first
    // load.
    const auto state = c().read(entry());
    EXPECT_TRUE(state.hasError());
    ASSERT_TRUE(state.hasValue());
    EXPECT_EQ((*state.value)[DocumentStatus::valid], 7);
}

TEST_F(StatusCountsTest, WithoutAConnectionTheEntryFailsWithoutAValue)
{
    auto watch = c().listen<AsyncValue<StatusCounts>>(entry(), [](const auto &) {});
    const auto state = settled();
    EXPECT_FALSE(state.hasValue());
    ASSERT_TRUE(state.hasError());
    EXPECT_THROW(std::rethrow_exception(state.error), NotConfiguredFailure);
}

TEST_F(StatusCountsTest, ARefusedConnectionCountsTheSavedDocumentsOffline)
{
    // Listening on a free port and closing it again yields an address where connecting is refused
    // at once, so the test need not wait for a timeout.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString closed = u"http://127.0.0.1:"_s + QString::number(probe.serverPort());
    probe.close();
    saveConnection(closed);
    // Read after the connection is saved, as the rows must carry the key of that environment to be
    // counted.
    const QString env = c().read(services->data.environmentKeyProvider);
    const DateTime now = clock.nowUtc();
    const auto insert = [&](const QString &uuid, const QString &status, DateTime received) {
        runTask(database->execute(u"INSERT INTO cached_documents (env, uuid, status, date_time_received, "
                                  "summary_json, updated_at) VALUES (?, ?, ?, ?, '{}', ?)"_s,
                                  SqlArgs{env, uuid, status, received, now}));
    };
    // Ages of an hour, 29 days and a minute count, giving 2 valid and 1 invalid. The row of 31
    // days would make it 3 valid.
    insert(u"a"_s, u"valid"_s, now.addSecs(-3600));
    insert(u"b"_s, u"valid"_s, now.addSecs(-29 * 86'400));
    insert(u"c"_s, u"invalid"_s, now.addSecs(-60));
    insert(u"old"_s, u"valid"_s, now.addSecs(-31 * 86'400)); // older than the 30 days

    auto watch = c().listen<AsyncValue<StatusCounts>>(entry(), [](const auto &) {});
    const auto state = settled();
    ASSERT_TRUE(state.hasValue()) << "no counts";
    EXPECT_TRUE(state.value->offline);
    EXPECT_EQ((*state.value)[DocumentStatus::valid], 2);
    EXPECT_EQ((*state.value)[DocumentStatus::invalid], 1);
}

} // namespace
} // namespace ravlo
