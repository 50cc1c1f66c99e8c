/*
 * Checks the bookkeeping that sync keeps in the database: the mark of how far it has come, the
 * capture switch, the outbox of local changes and the known revisions. Each test writes through
 * the store or by direct SQL and reads back by the other way or through the store again.
 */
#include "data/sync/cloud_sync_store.h"

#include "../local/database/database_fixture.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

class CloudSyncStoreTest : public DatabaseTest
{
protected:
    CloudSyncStore store{db()};

    // Replaces the row when the key is already queued, so a key has one row with its latest time.
    void queue(const QString &key, std::int64_t changedAt)
    {
        runTask(db().execute(u"INSERT OR REPLACE INTO sync_outbox VALUES ('products', 'testing', ?, ?)"_s,
                             {key, changedAt}));
    }
};

TEST_F(CloudSyncStoreTest, ReadsOnlyAWellFormedMark)
{
    EXPECT_EQ(runTask(store.mark()), std::nullopt);
    // All three members must be present and of the right kind: a missing cursor, a cursor of 2.5
    // or a numeric session makes the whole mark absent, not partly filled.
    const QList<std::pair<QString, std::optional<CloudSyncMark>>> cases = {
        {u"{\"session\":\"abc\",\"generation\":2,\"cursor\":7}"_s, CloudSyncMark{u"abc"_s, 2, 7}},
        {u"{\"session\":\"abc\",\"generation\":2}"_s, std::nullopt},
        {u"{\"session\":\"abc\",\"generation\":2,\"cursor\":2.5}"_s, std::nullopt},
        {u"{\"session\":5,\"generation\":2,\"cursor\":7}"_s, std::nullopt},
        {u"[1]"_s, std::nullopt},
        {u"not json"_s, std::nullopt},
    };
    for (const auto &[text, expected] : cases) {
        runTask(db().writeValue(u"cloud_sync"_s, text));
        EXPECT_EQ(runTask(store.mark()), expected) << text.toStdString();
    }
    runTask(store.setMark({u"s1"_s, 3, 40}));
    EXPECT_EQ(runTask(db().readValue(u"cloud_sync"_s)), u"{\"session\":\"s1\",\"generation\":3,\"cursor\":40}"_s);
}

TEST_F(CloudSyncStoreTest, CaptureIsOffUntilRowOneSaysOtherwise)
{
    // No row exists yet, and that counts as off.
    EXPECT_FALSE(runTask(store.capturing()));
    runTask(store.setCapture(true));
    EXPECT_TRUE(runTask(store.capturing()));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM sync_control WHERE id = 1"_s), 1);
    runTask(store.setCapture(false));
    EXPECT_FALSE(runTask(store.capturing()));
}

TEST_F(CloudSyncStoreTest, DropsAChangeOnlyUpToItsTime)
{
    // Queued first but changed later, so the expected list, with p2 at 10 before p1 at 20, shows
    // that the outbox is ordered by time and not by insertion.
    queue(u"p1"_s, 20);
    queue(u"p2"_s, 10);
    EXPECT_EQ(runTask(store.outbox(100)),
              (QList<SyncOutboxRow>{{u"products"_s, u"testing"_s, u"p2"_s, 10}, {u"products"_s, u"testing"_s, u"p1"_s, 20}}));
    EXPECT_EQ(runTask(store.outbox(1)).size(), 1);
    // The change is from time 20, so dropping up to 19 must keep it; an edit made after a push
    // began survives in this way.
    runTask(store.dropChangesUpTo(u"products"_s, u"testing"_s, u"p1"_s, 19));
    EXPECT_TRUE(runTask(store.pendingChange(u"products"_s, u"testing"_s, u"p1"_s)));

    // Settling with the row's own time removes the change and stores revision 6 for the record.
    runTask(store.settle({u"products"_s, u"testing"_s, u"p1"_s, 20}, 6));
    EXPECT_FALSE(runTask(store.pendingChange(u"products"_s, u"testing"_s, u"p1"_s)));
    EXPECT_EQ(runTask(store.revision(u"products"_s, u"testing"_s, u"p1"_s)), 6);
    EXPECT_EQ(runTask(store.revision(u"products"_s, u"testing"_s, u"p9"_s)), std::nullopt);
}

TEST_F(CloudSyncStoreTest, WatchesTheOutboxCountAndNewestChange)
{
    // Starts at -1 so that the first delivered count of 0 can be told from no delivery.
    std::pair<std::int64_t, std::int64_t> seen{-1, -1};
    const auto subscription = store.watchPending().listen([&](const auto &value) { seen = value; });
    ASSERT_TRUE(waitUntil([&] { return seen.first == 0; }));
    EXPECT_EQ(seen.second, 0);
    queue(u"p1"_s, 20);
    queue(u"p2"_s, 30);
    ASSERT_TRUE(waitUntil([&] { return seen.first == 2; }));
    EXPECT_EQ(seen.second, 30);
}

TEST_F(CloudSyncStoreTest, ResetEmptiesTheBookkeepingButKeepsCapture)
{
    runTask(store.setCapture(true));
    queue(u"p1"_s, 20);
    runTask(store.setRevision(u"products"_s, u"testing"_s, u"p1"_s, 2));
    runTask(store.setMark({u"s"_s, 1, 5}));
    // The queue, the revisions and the mark go, but capture stays on, so later edits are still
    // recorded.
    runTask(store.reset());
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM sync_outbox"_s), 0);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM sync_records"_s), 0);
    EXPECT_EQ(runTask(store.mark()), std::nullopt);
    EXPECT_TRUE(runTask(store.capturing()));
}

} // namespace
} // namespace ravlo::test
