/*
 * Checks the live queries of the database: a watch runs its query once when listened to and again
 * after commits that change a table it reads, and delivers results through the Qt event loop. The
 * tests therefore wait with waitUntil for each expected delivery before making the next write;
 * otherwise two changes could be covered by one run and the counts would not hold. To show that
 * nothing more arrives, they run a harmless statement, process the pending events and then compare
 * the exact number of deliveries.
 */
#include "database_fixture.h"

#include "core/errors/failure.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

using WatchTest = DatabaseTest;

// Reads by position, so a query used with it must select the key as its first column.
QString keyOf(const SqlRow &r)
{
    return r.text(0);
}

TEST_F(WatchTest, EmitsAtOnceAndAfterEachCommitThatTouchesItsTable)
{
    runTask(db().writeValue(u"a"_s, u"1"_s));
    QList<QList<QString>> seen;
    auto subscription = db().watch(u"SELECT key FROM key_values ORDER BY key"_s, {}, keyOf)
                            .listen([&](const QList<QString> &keys) { seen.append(keys); });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0], QList<QString>{u"a"_s});

    runTask(db().writeValue(u"b"_s, u"2"_s));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1], (QList<QString>{u"a"_s, u"b"_s}));

    // A write to another table wakes nobody here.
    runTask(db().execute(u"INSERT INTO sync_control (id, capture) VALUES (1, 0)"_s));
    // A transaction wakes the watch once, after its commit.
    runTask(db().transaction([](SqlSession &s) {
        // Two statements in one transaction: a run between them would deliver a, b and c, a list
        // that must not appear.
        s.execute(u"INSERT INTO key_values (key, value) VALUES ('c', '3')"_s);
        s.execute(u"DELETE FROM key_values WHERE key = 'a'"_s);
    }));
    // Accepts more than three so that a surplus delivery fails the exact check below rather than
    // running into the time limit.
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 3; }));
    runTask(db().execute(u"SELECT 1"_s)); // anything posted before this has arrived
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.size(), 3);
    EXPECT_EQ(seen.last(), (QList<QString>{u"b"_s, u"c"_s}));
}

TEST_F(WatchTest, ARolledBackTransactionWakesNobody)
{
    int emissions = 0;
    auto subscription = db().watch(u"SELECT key FROM key_values"_s, {}, keyOf)
                            .listen([&](const QList<QString> &) { ++emissions; });
    ASSERT_TRUE(waitUntil([&] { return emissions == 1; }));

    // The exception thrown in the body rolls the insert back and still reaches the caller through
    // runTask.
    EXPECT_THROW(runTask(db().transaction([](SqlSession &s) {
                     s.execute(u"INSERT INTO key_values (key, value) VALUES ('x', '1')"_s);
                     throw StorageFailure(u"give up"_s);
                 })),
                 StorageFailure);
    // A failing statement outside a transaction neither.
    EXPECT_THROW(runTask(db().execute(u"INSERT INTO key_values (key, value) VALUES ('y', '1'), ('y', '2')"_s)),
                 StorageFailure);
    runTask(db().execute(u"SELECT 1"_s));
    QCoreApplication::processEvents();
    EXPECT_EQ(emissions, 1);
}

TEST_F(WatchTest, TriggerWritesWakeWatchersOfTheOutbox)
{
    // With capture on, the insert into drafts below also writes to sync_outbox. That statement
    // never names the outbox, so the watch can only wake if trigger writes are noticed.
    runTask(db().execute(u"INSERT INTO sync_control (id, capture) VALUES (1, 1)"_s));
    QList<std::optional<std::int64_t>> counts;
    // watchOne delivers an optional because a query may return no row. COUNT(*) has exactly one
    // row, so the -1 would only show up in a failure.
    auto subscription = db().watchOne(u"SELECT COUNT(*) FROM sync_outbox"_s, {}, [](const SqlRow &r) { return r.integer(0); })
                            .listen([&](const std::optional<std::int64_t> &n) { counts.append(n ? *n : -1); });
    ASSERT_TRUE(waitUntil([&] { return counts.size() == 1; }));
    runTask(db().execute(u"INSERT INTO drafts (id, env, document_type, status, payload, created_at, updated_at) VALUES ('d', 'e', 'i', 'draft', '{}', 'x', 'x')"_s));
    ASSERT_TRUE(waitUntil([&] { return counts.size() == 2; }));
    EXPECT_EQ(counts, (QList<std::optional<std::int64_t>>{0, 1}));

    // Deleting every row at once still counts as a change.
    runTask(db().execute(u"DELETE FROM sync_outbox"_s));
    // SQLite can empty a table without visiting its rows and then makes no update callback for
    // them, so tracking by row callbacks alone would miss this delete.
    ASSERT_TRUE(waitUntil([&] { return counts.size() == 3; }));
    EXPECT_EQ(counts.last(), 0);
}

// A run after a commit learns which rows of a table this connection changed since the last run:
// nothing is known on the first run, a rolled-back change is not listed, an untouched table lists
// none, and a list too long to keep says that anything may have changed.
TEST_F(WatchTest, RunsAfterACommitAreToldTheChangedRowsOfEachTable)
{
    // Keeps the two cases apart: a null pointer means the changes are unknown and gives "any", an
    // empty set means no row changed and gives "[]". QSet has no fixed order, hence the sorting:
    // rows 7 and 3 give "[3,7]".
    const auto describe = [](const QSet<std::int64_t> *rows) -> QString {
        if (!rows)
            return u"any"_s;
        QList<std::int64_t> sorted(rows->cbegin(), rows->cend());
        std::sort(sorted.begin(), sorted.end());
        QStringList texts;
        for (const std::int64_t row : sorted)
            texts << QString::number(row);
        return u"["_s + texts.join(u',') + u"]"_s;
    };
    const QString sql = u"SELECT key FROM key_values"_s;
    // Reports key_values first and drafts second. No test step writes to drafts, so after the
    // first run its part must stay "[]".
    auto body = [describe, sql](SqlSession &s) -> QString {
        s.select(sql, {}, keyOf);
        return describe(s.changedRows(u"key_values"_s)) + u" "_s + describe(s.changedRows(u"drafts"_s));
    };
    QStringList seen;
    auto subscription = db().watchWith(sql, body).listen([&](const QString &rows) { seen.append(rows); });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));

    // count() returns whatever integer the query selects, here a rowid, or -1 if the key is
    // absent.
    const auto rowIdOf = [&](const QString &key) { return count(u"SELECT rowid FROM key_values WHERE key = ?"_s, {key}); };
    runTask(db().writeValue(u"a"_s, u"1"_s));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    runTask(db().writeValue(u"b"_s, u"2"_s));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 3; }));
    const std::int64_t a = rowIdOf(u"a"_s);
    // Has to be read now, because the row is deleted further down while its rowid is still needed
    // for the expected list.
    const std::int64_t b = rowIdOf(u"b"_s);

    // Touches b on purpose: if the rolled-back change were remembered, b would turn up in the next
    // list beside a and c.
    EXPECT_THROW(runTask(db().transaction([](SqlSession &s) {
                     s.execute(u"UPDATE key_values SET value = 'x' WHERE key = 'b'"_s);
                     throw StorageFailure(u"give up"_s);
                 })),
                 StorageFailure);
    runTask(db().transaction([](SqlSession &s) {
        s.execute(u"UPDATE key_values SET value = '3' WHERE key = 'a'"_s);
        s.execute(u"INSERT INTO key_values (key, value) VALUES ('c', '4')"_s);
    }));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 4; }));
    const std::int64_t c = rowIdOf(u"c"_s);

    runTask(db().execute(u"DELETE FROM key_values WHERE key = 'b'"_s));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 5; }));

    // One transaction, so that a single run is faced with all 600 rows, more than the list keeps.
    runTask(db().transaction([](SqlSession &s) {
        for (int i = 0; i < 600; ++i)
            s.execute(u"INSERT INTO key_values (key, value) VALUES (?, '1')"_s, {u"k"_s + QString::number(i)});
    }));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 6; }));

    // Does not sort, unlike describe, so rows must be passed in ascending order; that is why a and
    // c go through min and max.
    const auto listed = [](std::initializer_list<std::int64_t> rows) -> QString {
        QStringList texts;
        for (const std::int64_t row : rows)
            texts << QString::number(row);
        return u"["_s + texts.join(u',') + u"] []"_s;
    };
    // With rowids a = 1, b = 2 and c = 3 this reads "any any", "[1] []", "[2] []", "[1,3] []",
    // "[2] []", "any []". The last one shows that an overlong list for one table leaves the other
    // table's list intact.
    EXPECT_EQ(seen, (QStringList{u"any any"_s, listed({a}), listed({b}), listed({std::min(a, c), std::max(a, c)}),
                                 listed({b}), u"any []"_s}));
}

TEST_F(WatchTest, DroppingTheSubscriptionStopsDeliveriesAndMapTransformsValues)
{
    QList<qsizetype> sizes;
    // An optional, so that the subscription can be destroyed in the middle of the test.
    std::optional<WatchSubscription> subscription;
    subscription.emplace(db().watch(u"SELECT key FROM key_values"_s, {}, keyOf)
                             .map([](const QList<QString> &keys) { return keys.size(); })
                             .listen([&](const qsizetype &n) { sizes.append(n); }));
    ASSERT_TRUE(waitUntil([&] { return sizes.size() == 1; }));
    runTask(db().writeValue(u"a"_s, u"1"_s));
    ASSERT_TRUE(waitUntil([&] { return sizes.size() == 2; }));
    subscription.reset();
    runTask(db().writeValue(u"b"_s, u"1"_s));
    runTask(db().execute(u"SELECT 1"_s));
    QCoreApplication::processEvents();
    // The sizes before and after the write of a; a 2 at the end would mean that the write of b was
    // still delivered.
    EXPECT_EQ(sizes, (QList<qsizetype>{0, 1}));
}

TEST_F(WatchTest, ErrorsGoToTheErrorHandler)
{
    std::optional<QString> error;
    // The missing table makes the query itself fail. watch() and listen() do not throw for it; the
    // failure arrives later through the event loop, so the test has to wait.
    auto subscription = db().watch(u"SELECT nothing FROM no_such_table"_s, {}, keyOf)
                            .listen([](const QList<QString> &) {}, [&](const Failure &f) { error = f.typeName(); });
    ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
    EXPECT_EQ(*error, u"StorageFailure"_s);
}

TEST_F(WatchTest, ClosingTheDatabaseWhileWatchedIsSafe)
{
    int emissions = 0;
    auto subscription = db().watch(u"SELECT key FROM key_values"_s, {}, keyOf)
                            .listen([&](const QList<QString> &) { ++emissions; });
    ASSERT_TRUE(waitUntil([&] { return emissions == 1; }));
    // The subscription outlives the database here and is destroyed only at the end of the test.
    m_db.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(emissions, 1);
}

} // namespace
} // namespace ravlo::test
