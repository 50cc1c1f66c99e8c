
/*
 * Runs the notification repository against a database and a fake authority to check syncing,
 * storing and watching. A sync test fills the list the fake endpoint serves, runs a sync, then
 * compares the requests made, the rows stored and the saved sync time. That saved time sets where
 * the next sync starts, so several tests check when it moves and when it must stay. The clock
 * stands at 12:00 UTC on 1 March 2024 until a test advances it, which makes the query windows
 * exact. The watch tests skip the authority and write rows through the repository or by SQL.
 */
#include "core/errors/failure.h"
#include "core/logging/logger.h"
#include "core/utils/eta_dates.h"
#include "data/local/in_memory_secure_store.h"
#include "data/remote/eta_api_client.h"
#include "data/repositories/notification_repository_impl.h"
#include "data/repositories/authority_repository_fixture.h"

#include "support/fake_authority.h"
#include "support/fake_invoicing_api.h"
#include "support/log_capture.h"
#include "support/scoped_time_zone.h"

#include <QUrl>

using namespace Qt::Literals::StringLiterals;
using Json = nlohmann::ordered_json;

namespace ravlo::test {
namespace {

// Also the end of the key under which the sync time is saved, so the repository must be built with
// the same name for the tests to find it.
const QString kNotificationEnv = u"production"_s;

// One notification as the authority sends it.
Json etaNotification(int n, bool withId = true)
{
    // The minute wraps at 60, so notifications 5 and 65 both have 08:05; beyond 60 only the id and
    // the message tell such a pair apart.
    Json j{{"typeId", "7"},
           {"typeName", "Document validated"},
           {"finalMessage", "Document " + std::to_string(n) + " is valid"},
           {"receivedDateTime", "2024-03-01T08:" + QString::number(n % 60).rightJustified(2, u'0').toStdString()
                                    + ":00Z"}};
    // Without this id the repository has to make one that comes out the same on every fetch, or
    // the notification would be stored twice.
    if (withId)
        j["notificationId"] = "N" + std::to_string(n);
    return j;
}

// Every text derives from the id, so a stored row can be compared with a second call for the same
// id.
AppNotification local(const QString &id, const DateTime &createdAt, bool read = false)
{
    AppNotification n;
    n.id = id;
    n.title = u"Title "_s + id;
    n.body = u"Body"_s;
    n.createdAt = createdAt;
    n.read = read;
    n.documentUuid = u"UUID-"_s + id;
    return n;
}

// The repository over a real database and a client of the fake authority, whose notifications
// endpoint serves `served` in pages as the authority does.
class NotificationRepositoryTest : public AuthorityRepositoryTest
{
protected:
    NotificationRepositoryTest()
    {
        // The path is a pattern, hence the escaped dot. The handler reads the list and the delay
        // when a request arrives, so a test may change both between syncs.
        authority.route(u"GET"_s, u"/api/v1\\.0/notifications/taxpayer"_s, [this](const RecordedRequest &request) {
            const int page = request.queryValue(u"pageNo"_s).value_or(u"1"_s).toInt();
            const int size = request.queryValue(u"pageSize"_s).value_or(u"50"_s).toInt();
            Json result = Json::array();
            // For 120 notifications in pages of 50, page 3 runs from 100 to 119 and gives 20; page
            // 4 starts at 150 and gives an empty array.
            for (int i = (page - 1) * size; i < served.size() && i < page * size; ++i)
                result.push_back(served[i]);
            FakeReply reply = FakeReply::json(200, Json{{"result", result}});
            reply.delay = replyDelay;
            return reply;
        });
    }

    // Built on first use, so that a test can prepare the database and the client beforehand.
    NotificationRepositoryImpl &repo()
    {
        if (!m_repo)
            m_repo = std::make_unique<NotificationRepositoryImpl>(db(), client, kNotificationEnv, clock);
        return *m_repo;
    }

    QList<RecordedRequest> notificationRequests() const
    {
        return authority.requests(u"/api/v1.0/notifications/taxpayer"_s);
    }
    std::optional<QString> syncedValue() { return runTask(db().readValue(u"notifications_synced:"_s + kNotificationEnv)); }
    std::int64_t stored() { return count(u"SELECT COUNT(*) FROM notifications"_s); }
    // No value means there is no such row, which keeps a missing notification apart from an unread
    // one.
    std::optional<bool> readFlag(const QString &id)
    {
        return runTask(db().selectOne(u"SELECT read FROM notifications WHERE id = ?"_s, {id},
                                      [](const SqlRow &r) { return r.boolean(0); }));
    }

    QList<Json> served;
    std::chrono::milliseconds replyDelay{0};
    std::unique_ptr<NotificationRepositoryImpl> m_repo;
};

TEST_F(NotificationRepositoryTest, FirstSyncPagesThroughTheLastSevenDaysAndTheNextOverlapsByFiveMinutes)
{
    for (int n = 0; n < 120; ++n)
        served.append(etaNotification(n));

    // The result of a sync is the number of notifications newly stored, not the number received.
    EXPECT_EQ(runTask(repo().sync()), 120);
    EXPECT_EQ(stored(), 120);
    const QList<RecordedRequest> first = notificationRequests();
    ASSERT_EQ(first.size(), 3); // 50, 50, 20
    for (int i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].queryValue(u"pageNo"_s), QString::number(i + 1));
        // Seven days before noon on 1 March is noon on 23 February, 2024 being a leap year. Every
        // page asks for the same window, so the pages fit together.
        EXPECT_EQ(first[i].queryValue(u"dateFrom"_s), formatEtaQueryDateTime(DateTime::utc(2024, 2, 23, 12, 0, 0)));
        EXPECT_EQ(first[i].queryValue(u"dateTo"_s), formatEtaQueryDateTime(DateTime::utc(2024, 3, 1, 12, 0, 0)));
    }
    // The saved time is the end of the window just read.
    EXPECT_EQ(syncedValue(), u"2024-03-01T12:00:00.000Z"_s);

    // Exactly one full page: the next page is asked for and is empty.
    authority.clearRequests();
    clock.advance(std::chrono::hours(1));
    served = served.mid(0, 50);
    EXPECT_EQ(runTask(repo().sync()), 0);
    const QList<RecordedRequest> next = notificationRequests();
    ASSERT_EQ(next.size(), 2);
    // The window opens at 11:55, five minutes before the saved 12:00. What is fetched twice in the
    // overlap is dropped by id, so the total stays at 120.
    EXPECT_EQ(next[0].queryValue(u"dateFrom"_s), formatEtaQueryDateTime(DateTime::utc(2024, 3, 1, 11, 55, 0)));
    EXPECT_EQ(next[0].queryValue(u"dateTo"_s), formatEtaQueryDateTime(DateTime::utc(2024, 3, 1, 13, 0, 0)));
    EXPECT_EQ(syncedValue(), u"2024-03-01T13:00:00.000Z"_s);
    EXPECT_EQ(stored(), 120);
}

TEST_F(NotificationRepositoryTest, PagingStopsAtTheBoundAndTheSyncTimeStillMovesOn)
{
    // One page more than the bound allows: every page read is full, so only the bound can end the
    // paging.
    for (int n = 0; n < 50 * (NotificationRepositoryImpl::maxSyncPages + 1); ++n)
        served.append(etaNotification(n));

    EXPECT_EQ(runTask(repo().sync()), 50 * NotificationRepositoryImpl::maxSyncPages);
    EXPECT_EQ(notificationRequests().size(), NotificationRepositoryImpl::maxSyncPages);
    EXPECT_EQ(syncedValue(), u"2024-03-01T12:00:00.000Z"_s);
}

TEST_F(NotificationRepositoryTest, AReFetchedNotificationIsStoredOnceAndKeepsItsReadFlag)
{
    served = {etaNotification(1), etaNotification(2, false)}; // the second has no authority id
    EXPECT_EQ(runTask(repo().sync()), 2);
    const QList<AppNotification> before = runTask(db().select(
        u"SELECT * FROM notifications ORDER BY id"_s, {}, &NotificationRepositoryImpl::fromRow));
    ASSERT_EQ(before.size(), 2);
    for (const AppNotification &n : before) {
        EXPECT_EQ(n.source, NotificationSource::eta);
        EXPECT_EQ(n.kind, NotificationKind::documentValidated);
        // Marked read so that a second sync which overwrote the rows would show up as unread
        // again.
        runTask(repo().markRead(n.id));
    }

    clock.advance(std::chrono::minutes(2));
    served.append(etaNotification(3));
    // All three are received again, but only the third is new.
    EXPECT_EQ(runTask(repo().sync()), 1);
    EXPECT_EQ(stored(), 3);
    for (const AppNotification &n : before)
        EXPECT_EQ(readFlag(n.id), true) << n.id.toStdString();
    // The stored id is the authority's own with "eta-" in front.
    EXPECT_EQ(readFlag(u"eta-N3"_s), false);
}

TEST_F(NotificationRepositoryTest, AnUnreadableSyncTimeIsTreatedAsAbsentWithAWarning)
{
    runTask(db().writeValue(u"notifications_synced:"_s + kNotificationEnv, u"yesterday"_s));
    LogCapture log(u"NotificationRepository");

    EXPECT_EQ(runTask(repo().sync()), 0);
    ASSERT_EQ(notificationRequests().size(), 1);
    // With no usable time the sync goes back to the first-sync window of seven days, then saves a
    // proper time over the bad one.
    EXPECT_EQ(notificationRequests()[0].queryValue(u"dateFrom"_s),
              formatEtaQueryDateTime(DateTime::utc(2024, 2, 23, 12, 0, 0)));
    EXPECT_EQ(syncedValue(), u"2024-03-01T12:00:00.000Z"_s);
    EXPECT_EQ(log.lines(LogLevel::warning).size(), 1);
}

TEST_F(NotificationRepositoryTest, WithoutAClientSyncFailsBeforeAnyRequestAndLeavesTheSyncTime)
{
    // A repository may be built with no client at all; only a sync needs one.
    NotificationRepositoryImpl unconfigured(db(), nullptr, kNotificationEnv, clock);
    EXPECT_THROW(runTask(unconfigured.sync()), NotConfiguredFailure);
    EXPECT_TRUE(authority.requests().isEmpty());
    EXPECT_EQ(syncedValue(), std::nullopt);
}

TEST_F(NotificationRepositoryTest, AFailedPageLeavesTheSyncTimeUnchanged)
{
    Json fullPage = Json::array();
    for (int n = 0; n < 50; ++n)
        fullPage.push_back(etaNotification(n));
    runTask(db().writeValue(u"notifications_synced:"_s + kNotificationEnv, u"2024-03-01T11:00:00.000Z"_s));
    // Queued replies are used before the route. The first page is full, so a second is asked for,
    // and that one fails.
    authority.enqueue(u"GET"_s, u"/api/v1.0/notifications/taxpayer"_s, FakeReply::json(200, Json{{"result", fullPage}}));
    authority.enqueue(u"GET"_s, u"/api/v1.0/notifications/taxpayer"_s, FakeReply::json(404, Json::object()));

    EXPECT_THROW(runTask(repo().sync()), Failure);
    EXPECT_EQ(notificationRequests().size(), 2);
    EXPECT_EQ(stored(), 50); // kept: the next sync re-reads them and skips them by id
    // Were this moved to 12:00, the next sync would start after the notifications on the page that
    // failed.
    EXPECT_EQ(syncedValue(), u"2024-03-01T11:00:00.000Z"_s);
}

// The shell rebuilds repositories and clients while their operations may be under way.
TEST_F(NotificationRepositoryTest, ASyncUnderWayOutlivesItsRepositoryAndClient)
{
    for (int n = 0; n < 60; ++n)
        served.append(etaNotification(n));
    // Keeps the first reply outstanding while the repository and client are destroyed below.
    replyDelay = std::chrono::milliseconds(100);

    QCoro::Task<int> sync = repo().sync();
    // The request has to be on its way first; otherwise the test would not show a sync caught in
    // the middle.
    ASSERT_TRUE(waitUntil([&] { return !notificationRequests().isEmpty(); }));
    m_repo.reset();
    client.reset();

    EXPECT_EQ(runTask(std::move(sync)), 60);
    // The second page is asked for after both owners are gone, so the task has to keep alive by
    // itself what it uses.
    EXPECT_EQ(notificationRequests().size(), 2);
    EXPECT_EQ(stored(), 60);
    EXPECT_EQ(syncedValue(), u"2024-03-01T12:00:00.000Z"_s);
}

TEST_F(NotificationRepositoryTest, WatchesFollowAddsAndReadMarksOfTheirEnvironmentOnly)
{
    const DateTime t0 = DateTime::utc(2024, 3, 1, 9, 0, 0);
    runTask(repo().add(kNotificationEnv, local(u"a"_s, t0)));
    runTask(repo().add(kNotificationEnv, local(u"b"_s, t0.addSecs(60))));
    runTask(repo().add(u"preprod"_s, local(u"other"_s, t0)));

    QList<QStringList> lists;
    QList<int> counts;
    auto listSubscription = repo().watch(kNotificationEnv).listen([&](const QList<AppNotification> &list) {
        QStringList ids;
        for (const AppNotification &n : list)
            ids << n.id;
        lists.append(ids);
    });
    auto countSubscription = repo().watchUnreadCount(kNotificationEnv).listen([&](int unread) { counts.append(unread); });
    // Each watch delivers its present state once on its own, before any change.
    ASSERT_TRUE(waitUntil([&] { return lists.size() == 1 && counts.size() == 1; }));
    EXPECT_EQ(lists.last(), (QStringList{u"b"_s, u"a"_s}));
    EXPECT_EQ(counts.last(), 2);

    // An existing id is left as it is, read or not.
    AppNotification changed = local(u"a"_s, t0.addSecs(600), true);
    changed.title = u"Changed"_s;
    runTask(repo().add(kNotificationEnv, changed));
    // The copy added under the same id was marked read, yet the stored row stays unread.
    EXPECT_EQ(readFlag(u"a"_s), false);

    runTask(repo().add(kNotificationEnv, local(u"c"_s, t0.addSecs(120))));
    // The latest delivery is checked and not the number of them, since a write that changes
    // nothing may or may not cause another.
    ASSERT_TRUE(waitUntil([&] { return !lists.isEmpty() && lists.last().size() == 3 && counts.last() == 3; }));
    EXPECT_EQ(lists.last(), (QStringList{u"c"_s, u"b"_s, u"a"_s}));

    runTask(repo().markRead(u"b"_s));
    ASSERT_TRUE(waitUntil([&] { return counts.last() == 2; }));
    runTask(repo().markAllRead(kNotificationEnv));
    ASSERT_TRUE(waitUntil([&] { return counts.last() == 0; }));
    // Marking all as read stops at the environment named.
    EXPECT_EQ(readFlag(u"other"_s), false);
    const QList<AppNotification> found = runTask(
        db().select(u"SELECT * FROM notifications WHERE id = 'a'"_s, {}, &NotificationRepositoryImpl::fromRow));
    ASSERT_EQ(found.size(), 1);
    // Title and time are still those of the first add; only the read mark has changed.
    EXPECT_EQ(found[0], local(u"a"_s, t0, true));
}

TEST_F(NotificationRepositoryTest, WatchDeliversTheNewestThreeHundredAndReadsUnknownNamesAsLocalGeneral)
{
    const DateTime t0 = DateTime::utc(2024, 3, 1, 9, 0, 0);
    // Written by SQL because the source and kind here are names the program does not know, which
    // its own add could not produce.
    auto body = [t0](SqlSession &session) {
        for (int i = 0; i < 305; ++i)
            session.execute(u"INSERT INTO notifications (id, env, source, kind, title, created_at, read) "
                            "VALUES (?, ?, 'elsewhere', 'somethingNew', 't', ?, 0)"_s,
                            {u"n"_s + QString::number(i), kNotificationEnv, t0.addSecs(i)});
    };
    runTask(db().transaction(std::move(body)));

    QList<QList<AppNotification>> lists;
    auto subscription = repo().watch(kNotificationEnv).listen([&](const QList<AppNotification> &list) { lists.append(list); });
    ASSERT_TRUE(waitUntil([&] { return lists.size() == 1; }));
    ASSERT_EQ(lists[0].size(), 300);
    EXPECT_EQ(lists[0].first().id, u"n304"_s);
    // Of n0 to n304 the five oldest, n0 to n4, fall outside the limit.
    EXPECT_EQ(lists[0].last().id, u"n5"_s);
    EXPECT_EQ(lists[0].first().source, NotificationSource::local);
    EXPECT_EQ(lists[0].first().kind, NotificationKind::general);
}

// Local times from the clock are stored as UTC instants, so the newest 300 are the newest in time
// whether the local zone is ahead of UTC or behind it.
TEST_F(NotificationRepositoryTest, LocalTimesAreStoredInUtcSoTheNewestThreeHundredAreTheNewestInTime)
{
    // On this date Cairo is two hours ahead of UTC and New York five behind. Stored as local text,
    // 09:59 UTC would read 11:59 in Cairo and rank too new, and 15:00 UTC would read 10:00 in New
    // York and rank too old.
    const char *zones[] = {"Africa/Cairo", "America/New_York"};
    const DateTime t0 = DateTime::utc(2024, 3, 1, 10, 0, 0);
    for (const char *zone : zones) {
        SCOPED_TRACE(zone);
        ScopedTimeZone timeZone(zone);
        // The zone name serves as the environment, so the second round does not see the rows of
        // the first.
        const QString env = QString::fromLatin1(zone);
        auto body = [t0, env](SqlSession &session) {
            for (int i = 0; i < 300; ++i)
                session.execute(u"INSERT INTO notifications (id, env, source, kind, title, created_at, read) "
                                "VALUES (?, ?, 'eta', 'general', 't', ?, 0)"_s,
                                {env + u"-utc"_s + QString::number(i), env, t0.addSecs(60 * i)});
        };
        runTask(db().transaction(std::move(body)));
        runTask(repo().add(env, local(env + u"-older"_s, t0.addSecs(-60).toLocal())));
        runTask(repo().add(env, local(env + u"-newer"_s, t0.addSecs(60 * 300).toLocal())));

        QList<AppNotification> list;
        // Tells a watch that delivered an empty list from one that has not delivered yet.
        bool delivered = false;
        auto subscription = repo().watch(env).listen([&](const QList<AppNotification> &l) {
            list = l;
            delivered = true;
        });
        ASSERT_TRUE(waitUntil([&] { return delivered; }));
        ASSERT_EQ(list.size(), 300);
        EXPECT_EQ(list.first().id, env + u"-newer"_s);
        EXPECT_EQ(list.first().createdAt, t0.addSecs(60 * 300));
        EXPECT_EQ(list[1].id, env + u"-utc299"_s);
        // 302 rows are stored: the newer one and utc299 down to utc1 make 300, which leaves out
        // utc0 and the older one.
        EXPECT_EQ(list.last().id, env + u"-utc1"_s);
        const std::optional<QString> stored = runTask(db().selectOne(
            u"SELECT created_at FROM notifications WHERE id = ?"_s, {env + u"-older"_s},
            [](const SqlRow &r) { return r.text(0); }));
        // The text in the column is compared too, as the order of the list rests on it.
        EXPECT_EQ(stored, t0.addSecs(-60).toIso8601());
    }
}

} // namespace
} // namespace ravlo::test
