/*
 * Exercises the database layer against real SQLite files: statement order and reuse, transactions,
 * inserts, errors, closing, file permissions and the text form of times. Most tests use the
 * fixture's db(), send it work and wait for the result with runTask. A body given to run or
 * transaction receives a SqlSession and can issue several statements in one go. Errors from SQLite
 * are expected as StorageFailure, while a body's own exception keeps its type unless an outer body
 * swallows it. Tests that check stored state read it back in a separate call after the operation.
 */
#include "database_fixture.h"

#include "core/errors/failure.h"

#include <QCoro/QCoroTask>

#include <stdexcept>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

using AppDatabaseTest = DatabaseTest;

// Returns the row ids sorted by the number that was written, so the caller can compare the order
// of issue with the order of insertion.
QCoro::Task<QList<std::int64_t>> issueManyWrites(AppDatabase &db)
{
    // Issue all statements before awaiting any of them.
    std::vector<QCoro::Task<int>> tasks;
    // The tasks are kept in a vector so that all 200 are outstanding together; awaiting inside
    // this loop would force the order that the test is meant to observe.
    for (int i = 0; i < 200; ++i)
        tasks.push_back(db.execute(u"INSERT INTO key_values (key, value) VALUES (?, ?)"_s,
                                {u"k"_s + QString::number(i), QString::number(i)}));
    for (auto &t : tasks)
        co_await std::move(t);
    // Adding 0 makes SQLite sort by number. As text, "10" would come before "2" and the ids would
    // look out of order.
    co_return co_await db.select(u"SELECT rowid FROM key_values ORDER BY value + 0"_s, {},
                                 [](const SqlRow &r) { return r.integer(0); });
}

// Statements are kept and found again by their text; one still running when its text comes again
// (from a row callback) leaves the new run a statement of its own, and each run binds its own
// values, also when more texts come between than are remembered by their object.
TEST_F(AppDatabaseTest, KeptStatementsRunWithTheirOwnValuesAlsoWhileTheSameTextRuns)
{
    const QString insert = u"INSERT INTO key_values (key, value) VALUES (?, ?)"_s;
    const QString select = u"SELECT value FROM key_values WHERE key >= ? ORDER BY key"_s;
    // The whole sequence runs in one session, so the statements kept from the early queries are
    // still there for the later ones.
    const QString names = runTask(db().run([&](SqlSession &s) {
        for (int i = 0; i < 3; ++i)
            s.execute(insert, {u"k"_s + QString::number(i), u"v"_s + QString::number(i)});
        QString out;
        // The outer query yields v0, v1 and v2. Within each row the first inner query starts at k2
        // and gives v2, the second starts at k1 and gives v1v2, so a row adds for example
        // "v0(v2v1v2)". Sharing one statement would disturb the outer run's position or its bound
        // key.
        s.forEachRow(select, {u"k0"_s}, [&](const SqlRow &outer) {
            out += outer.text(0) + u'(';
            // The same object, then an equal copy of the text, while the outer query runs.
            s.forEachRow(select, {u"k2"_s}, [&](const SqlRow &inner) { out += inner.text(0); });
            // This constructor copies the characters into a new buffer, so the text is equal but
            // the object and its data are different.
            s.forEachRow(QString(select.constData(), select.size()), {u"k1"_s},
                         [&](const SqlRow &inner) { out += inner.text(0); });
            out += u')';
        });
        // Many other texts, then the first ones again with other values.
        for (int i = 0; i < 20; ++i)
            s.execute(u"UPDATE key_values SET value = value WHERE key = '"_s + QString::number(i) + u"'"_s);
        // The twenty updates before this match no row, as the stored keys start with k; they serve
        // just to bring in other texts. The values that follow are empty, long and Arabic, so a
        // binding left over from an earlier run would show in the result.
        s.execute(insert, {u"k3"_s, u""_s});
        s.execute(insert, {u"k4"_s, u"a much longer value than the others"_s});
        s.execute(insert, {u"k5"_s, u"\u0634"_s});
        s.forEachRow(select, {u"k3"_s}, [&](const SqlRow &r) { out += u'[' + r.text(0) + u']'; });
        return out;
    }));
    // The last three brackets are k3, k4 and k5. The empty pair is the empty text of k3, which
    // must come back as a row and not be skipped.
    EXPECT_EQ(names, u"v0(v2v1v2)v1(v2v1v2)v2(v2v1v2)[][a much longer value than the others][\u0634]"_s);
}

TEST_F(AppDatabaseTest, RunsStatementsInIssueOrder)
{
    const QList<std::int64_t> rowIds = runTask(issueManyWrites(db()));
    ASSERT_EQ(rowIds.size(), 200);
    // In a table that starts empty, SQLite hands out row ids from 1 upwards, so value i must sit
    // in row i + 1 if the inserts ran in the order of issue.
    for (int i = 0; i < rowIds.size(); ++i)
        EXPECT_EQ(rowIds[i], i + 1);
}

TEST_F(AppDatabaseTest, SelectMapsRowsByColumnNameWithBoundArguments)
{
    runTask(db().writeValue(u"a"_s, u"first"_s));
    // The key holds a quote and an SQL command. It has to be stored as plain data, and the reads
    // below prove that the table still exists and that the key is found unchanged.
    runTask(db().writeValue(u"b'; DROP TABLE key_values; --"_s, u"second"_s));
    const auto rows = runTask(db().select(u"SELECT key, value FROM key_values WHERE key <> ? ORDER BY key"_s,
                                          {u"a"_s}, [](const SqlRow &r) { return r.text("value"); }));
    EXPECT_EQ(rows, QList<QString>{u"second"_s});
    EXPECT_EQ(runTask(db().readValue(u"b'; DROP TABLE key_values; --"_s)), u"second"_s);
}

// A statement that is still stepping when the same SQL runs again (inside its own row callback)
// keeps its own bound texts; texts of every length and with embedded NUL characters arrive whole.
TEST_F(AppDatabaseTest, BoundTextsSurviveReuseAndNestingOfOneStatement)
{
    static const QString insert = u"INSERT INTO key_values (key, value) VALUES (?, ?)"_s;
    static const QString byKey = u"SELECT value FROM key_values WHERE key = ?"_s;
    // The last value is given with its length of 3, because without it the text would end at the
    // NUL and be just "a". The 5000 characters cover a text far longer than the others.
    const QList<QString> values{u""_s, u"short"_s, QString(5000, u'x'), u"عربي"_s, QString::fromUtf16(u"a\0b", 3)};
    auto body = [&values](SqlSession &s) {
        for (int i = 0; i < values.size(); ++i)
            s.execute(insert, {u"k"_s + QString::number(i), values[i]});
        QList<QString> seen;
        // The outer query stands on k1, "short", while the same SQL runs for k0 to k4, including
        // k1 itself. Reading the outer row again afterwards shows whether its text survived.
        s.forEachRow(byKey, {u"k1"_s}, [&](const SqlRow &outer) {
            // The same SQL again while the outer statement is open, then the outer row once more.
            for (int i = 0; i < values.size(); ++i)
                seen.append(s.select(byKey, {u"k"_s + QString::number(i)}, [](const SqlRow &r) { return r.text(0); })
                                .value(0));
            seen.append(outer.text(0));
        });
        return seen;
    };
    // The five values come from the inner queries in order, and the final "short" is the outer row
    // read after them.
    QList<QString> expected = values;
    expected.append(u"short"_s);
    // The body refers to the local list of values, so it must finish before this function returns;
    // runTask waits for its result.
    EXPECT_EQ(runTask(db().run(std::move(body))), expected);
}

TEST_F(AppDatabaseTest, WriteValueTwiceKeepsOneRowWithTheSecondValue)
{
    runTask(db().writeValue(u"app_settings"_s, u"one"_s));
    runTask(db().writeValue(u"app_settings"_s, u"two"_s));
    EXPECT_EQ(runTask(db().readValue(u"app_settings"_s)), u"two"_s);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM key_values"_s), 1);
    // deleteValue returns the number of rows removed: 1 the first time, then 0, because deleting
    // an absent key is no error.
    EXPECT_EQ(runTask(db().deleteValue(u"app_settings"_s)), 1);
    EXPECT_EQ(runTask(db().deleteValue(u"app_settings"_s)), 0);
    EXPECT_EQ(runTask(db().readValue(u"app_settings"_s)), std::nullopt);
}

TEST_F(AppDatabaseTest, FailingTransactionRollsBackEverything)
{
    EXPECT_THROW(runTask(db().transaction([](SqlSession &s) {
                     s.execute(u"INSERT INTO key_values (key, value) VALUES ('x', '1')"_s);
                     // The inner transaction ends without an error before the conflict below. Its
                     // row must disappear as well, so its end must not commit anything by itself.
                     s.transaction([](SqlSession &inner) {
                         inner.execute(u"INSERT INTO key_values (key, value) VALUES ('y', '2')"_s);
                     });
                     s.execute(u"INSERT INTO key_values (key, value) VALUES ('x', '3')"_s); // key conflict
                 })),
                 StorageFailure);
    // Neither x from the outer body nor y from the inner one is left.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM key_values"_s), 0);

    // An error of the body's own kind reaches the caller unchanged.
    EXPECT_THROW(runTask(db().transaction([](SqlSession &s) {
                     s.execute(u"INSERT INTO key_values (key, value) VALUES ('z', '1')"_s);
                     // Thrown after a successful insert, so the rollback must also happen for
                     // exceptions that don't come from SQLite.
                     throw NotFoundFailure(u"gone"_s);
                 })),
                 NotFoundFailure);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM key_values"_s), 0);
}

TEST_F(AppDatabaseTest, NestedTransactionJoinsTheOuterOne)
{
    const bool innerSawOuter = runTask(db().transaction([](SqlSession &s) {
        s.execute(u"INSERT INTO key_values (key, value) VALUES ('outer', '1')"_s);
        return s.transaction([](SqlSession &inner) {
            inner.execute(u"INSERT INTO key_values (key, value) VALUES ('inner', '2')"_s);
            // The inner body sees the outer row before any commit, which shows that both work in
            // the same transaction on the same connection.
            return inner.inTransaction()
                   && inner.selectInteger(u"SELECT COUNT(*) FROM key_values WHERE key = 'outer'"_s) == 1;
        });
    }));
    EXPECT_TRUE(innerSawOuter);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM key_values"_s), 2);

    // A joined body that failed takes the whole transaction down, even when the outer body goes on.
    EXPECT_THROW(runTask(db().transaction([](SqlSession &s) {
                     s.execute(u"INSERT INTO key_values (key, value) VALUES ('kept?', '1')"_s);
                     try {
                         // The outer body catches this and returns normally, yet the caller gets a
                         // StorageFailure, not the runtime_error. Work of the inner body can't be
                         // undone on its own, so committing the rest could keep half of it.
                         s.transaction([](SqlSession &) { throw std::runtime_error("inner failed"); });
                     } catch (const std::runtime_error &) {
                     }
                 })),
                 StorageFailure);
    // The insert made before the inner failure is rolled back too.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM key_values WHERE key = 'kept?'"_s), 0);
    // The connection is usable afterwards.
    runTask(db().writeValue(u"after"_s, u"ok"_s));
    EXPECT_EQ(runTask(db().readValue(u"after"_s)), u"ok"_s);
}

TEST_F(AppDatabaseTest, SqlErrorsBecomeStorageFailureWithTheSqliteText)
{
    try {
        runTask(db().execute(u"INSERT INTO no_such_table VALUES (1)"_s));
        FAIL() << "no error";
    } catch (const StorageFailure &f) {
        // SQLite's own text is found in detail(), so a caller that wants the cause, here the
        // table's name, must look there and not in the message.
        ASSERT_TRUE(f.detail().has_value());
        EXPECT_TRUE(f.detail()->contains(u"no_such_table"_s)) << f.detail()->toStdString();
    }
    // Two values for a single placeholder are refused rather than the extra one being ignored.
    EXPECT_THROW(runTask(db().execute(u"SELECT ?"_s, {1, 2})), StorageFailure);
}

TEST_F(AppDatabaseTest, InsertRefusesARowWithoutARequiredColumn)
{
    try {
        runTask(db().run([](SqlSession &s) {
            // updated_at is left out. Unlike an SQL error, this failure names the column in
            // message(), and no row is written.
            s.insert(AppDatabase::drafts(), {{u"id"_s, u"d1"_s}, {u"env"_s, u"testing"_s}, {u"document_type"_s, u"i"_s},
                                             {u"status"_s, u"draft"_s}, {u"payload"_s, u"{}"_s},
                                             {u"created_at"_s, DateTime::utc(2024, 1, 1)}});
        }));
        FAIL() << "no error";
    } catch (const StorageFailure &f) {
        EXPECT_TRUE(f.message().contains(u"updated_at"_s)) << f.message().toStdString();
    }
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM drafts"_s), 0);
}

TEST_F(AppDatabaseTest, InsertFillsDefaultsAndUpsertUpdatesOnlyGivenColumns)
{
    const DateTime t = DateTime::utc(2024, 1, 31, 9, 5);
    runTask(db().run([t](SqlSession &s) {
        // Leaves out unit_type, taxes, variants, unit_price and on_till, whose defaults are
        // checked below.
        s.insert(AppDatabase::products(), {{u"id"_s, u"p1"_s}, {u"env"_s, u"testing"_s}, {u"item_code"_s, u"EG-1"_s},
                                           {u"item_type"_s, u"EGS"_s}, {u"name_en"_s, u"Tea"_s},
                                           {u"created_at"_s, t}, {u"updated_at"_s, t}});
        // The id is the same, so this changes the row that was just inserted. It gives a new
        // name_en and a later updated_at, and the columns it doesn't mention must keep what they
        // had.
        s.upsert(AppDatabase::products(), {{u"id"_s, u"p1"_s}, {u"env"_s, u"testing"_s}, {u"item_code"_s, u"EG-1"_s},
                                           {u"item_type"_s, u"EGS"_s}, {u"name_en"_s, u"Green tea"_s},
                                           {u"created_at"_s, t}, {u"updated_at"_s, t.addSecs(60)}});
    }));
    // A local type that carries the columns out of the row callback as ordinary values, so the
    // checks can run after the query has ended.
    struct Product
    {
        QString name, unitType, taxes, variants;
        std::optional<QString> unitPrice;
        bool onTill;
        DateTime updatedAt;
    };
    const auto p = runTask(db().selectOne(u"SELECT * FROM products"_s, {}, [](const SqlRow &r) {
        return Product{r.text("name_en"), r.text("unit_type"), r.text("taxes"), r.text("variants"),
                       r.optText("unit_price"), r.boolean("on_till"), r.dateTime("updated_at")};
    }));
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->name, u"Green tea"_s);
    // From here to on_till the values come from the defaults of the insert: texts for the unit,
    // taxes and variants, no value for the price, and true for the till flag. They also show that
    // the upsert didn't clear them.
    EXPECT_EQ(p->unitType, u"EA"_s);
    EXPECT_EQ(p->taxes, u"[]"_s);
    EXPECT_EQ(p->variants, u"[]"_s);
    EXPECT_EQ(p->unitPrice, std::nullopt);
    EXPECT_TRUE(p->onTill);
    EXPECT_EQ(p->updatedAt, t.addSecs(60));
    // Plain SQL is held to the same rule: the flag column doesn't accept 2, so a boolean read from
    // it has just two stored forms.
    EXPECT_THROW(runTask(db().execute(u"UPDATE products SET on_till = 2"_s)), StorageFailure);
}

TEST_F(AppDatabaseTest, ClearCachesDeletesOnlyTheCachedRowsOfOneEnvironment)
{
    runTask(db().run([](SqlSession &s) {
        // Puts one row per environment into six tables, four of them caches. Drafts and
        // notifications take the environment's name as their id as well, which keeps the two ids
        // distinct. The 'x' times are mere fillers, as this test never reads them as dates.
        for (const QString &env : {u"testing"_s, u"production"_s}) {
            s.execute(u"INSERT INTO cached_documents (env, uuid, status, summary_json, updated_at) VALUES (?, 'u', 'valid', '{}', 'x')"_s, {env});
            s.execute(u"INSERT INTO cached_document_types (env, name, json, fetched_at) VALUES (?, 'i', '{}', 'x')"_s, {env});
            s.execute(u"INSERT INTO cached_schemas (env, type_name, version_name, schema_json, fetched_at) VALUES (?, 'i', '1.0', '{}', 'x')"_s, {env});
            s.execute(u"INSERT INTO cached_codes (env, item_code, status, json, fetched_at) VALUES (?, 'c', 'approved', '{}', 'x')"_s, {env});
            s.execute(u"INSERT INTO drafts (id, env, document_type, status, payload, created_at, updated_at) VALUES (?, ?, 'i', 'draft', '{}', 'x', 'x')"_s, {env, env});
            s.execute(u"INSERT INTO notifications (id, env, source, kind, title, created_at) VALUES (?, ?, 'eta', 'general', 't', 'x')"_s, {env, env});
        }
    }));
    runTask(db().clearCaches(u"testing"_s));
    for (const QString &table : {u"cached_documents"_s, u"cached_document_types"_s, u"cached_schemas"_s, u"cached_codes"_s}) {
        // The cleared environment must have no rows left and the other must still have its one;
        // checking both catches a delete without its env condition.
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM "_s + table + u" WHERE env = 'testing'"_s), 0) << table.toStdString();
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM "_s + table + u" WHERE env = 'production'"_s), 1) << table.toStdString();
    }
    // One row from each environment: user data must survive in the cleared environment too.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM drafts"_s), 2);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM notifications"_s), 2);
}

// Takes the write's task before closing and awaits it afterwards, so a write that close dropped or
// failed would show up as an exception here.
QCoro::Task<std::optional<QString>> writeThenClose(AppDatabase &db)
{
    // Not awaited before close: close must still let it finish.
    auto write = db.writeValue(u"pending"_s, u"written"_s);
    co_await db.close();
    co_await std::move(write);
    co_return std::nullopt;
}

TEST_F(AppDatabaseTest, CloseFinishesPendingWritesAndRefusesLaterStatements)
{
    runTask(writeThenClose(db()));
    // After close the same object must refuse work instead of quietly opening the file again.
    EXPECT_THROW(runTask(db().readValue(u"pending"_s)), StorageFailure);
    reopen();
    // Read through a reopened database, so the value must have reached the file and not just the
    // memory of the closed connection.
    EXPECT_EQ(runTask(db().readValue(u"pending"_s)), u"written"_s);
}

TEST_F(AppDatabaseTest, AnUnopenableFileFailsEveryStatementWithTheSameError)
{
    // SQLite can't open a folder as a database. The read and the write that follow must both fail,
    // so the failed opening isn't forgotten after the first statement.
    QDir(m_dir.path()).mkpath(u"ravlo.sqlite"_s); // a folder where the file should be
    EXPECT_THROW(runTask(db().readValue(u"x"_s)), StorageFailure);
    EXPECT_THROW(runTask(db().writeValue(u"x"_s, u"y"_s)), StorageFailure);
}

#ifndef Q_OS_WIN
// The permission bits of a file or folder; -1 when it does not exist.
int modeOf(const QString &path)
{
    struct stat info;
    // The mask 07777 drops the file type bits and keeps the permission bits with the set-id and
    // sticky ones. No real mode equals -1, so a missing file can't pass a comparison with an
    // expected mode.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The process's umask for the scope's lifetime.
class ScopedUmask
{
public:
    // umask() sets the new mask and returns the old one, which the destructor puts back. The mask
    // belongs to the whole process, so files created by other threads meanwhile are affected as
    // well.
    explicit ScopedUmask(mode_t mask) : m_previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_previous); }
    // A copy would restore the mask a second time, possibly while the first object's scope is
    // still running.
    ScopedUmask(const ScopedUmask &) = delete;
    ScopedUmask &operator=(const ScopedUmask &) = delete;

private:
    mode_t m_previous;
};

// Under the common umask 022, other users could otherwise read the whole database.
TEST(AppDatabaseFilesTest, FolderFileJournalAndWalAreOnlyTheOwners)
{
    // With mask 022 a plain new file gets 0666 less 022, which is 0644, and a folder gets 0755.
    // The modes 0600 and 0700 expected below can therefore come only from the database code.
    const ScopedUmask umask(022);
    struct Case
    {
        const char *name;
        bool fileExists; // an older file, created before with the umask's mode
    };
    for (const Case c : {Case{"new file in new folders", false}, Case{"older file", true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString folder = dir.filePath(u"data/ravlo"_s);
        const QString path = folder + u"/ravlo.sqlite"_s;
        if (c.fileExists) {
            ASSERT_TRUE(QDir().mkpath(folder));
            QFile older(path);
            ASSERT_TRUE(older.open(QIODevice::WriteOnly));
            older.close();
            // Confirms the starting point: the older file is readable by others, so 0600 later
            // means that opening the database narrowed it.
            ASSERT_EQ(modeOf(path), 0644);
        }
        AppDatabase db(path);

        int journalMode = -1;
        runTask(db.transaction([&](SqlSession &session) {
            session.execute(u"INSERT INTO key_values (key, value) VALUES ('k', 'v')"_s);
            // Taken inside the transaction, after a write, because in SQLite's default mode the
            // journal is deleted at commit. If there were no journal the value would be -1 and the
            // check below would fail.
            journalMode = modeOf(path + u"-journal"_s);
        }));
        // In the other case the test made the folders itself, so their modes say nothing about the
        // database code.
        if (!c.fileExists) {
            EXPECT_EQ(modeOf(dir.filePath(u"data"_s)), 0700);
            EXPECT_EQ(modeOf(folder), 0700);
        }
        EXPECT_EQ(modeOf(path), 0600);
        EXPECT_EQ(journalMode, 0600);

        EXPECT_EQ(runTask(db.selectOne(u"PRAGMA journal_mode = WAL"_s, {}, [](const SqlRow &r) { return r.text(0); })),
                  u"wal"_s);
        // This write gives the log some content. Both side files are looked at while db is still
        // open, since SQLite normally removes them when the last connection closes.
        runTask(db.execute(u"UPDATE key_values SET value = 'w'"_s));
        EXPECT_EQ(modeOf(path + u"-wal"_s), 0600);
        EXPECT_EQ(modeOf(path + u"-shm"_s), 0600);
    }
}
#endif

TEST_F(AppDatabaseTest, DateTimesComeBackInTheZoneTheyWereWrittenIn)
{
    const DateTime utc = DateTime::utc(2024, 1, 31, 9, 5, 0, 123456);
    const DateTime local = DateTime::local(2024, 7, 1, 11, 5);
    // Stores a UTC time, a local time and a text without any zone mark. The third is written
    // directly in the SQL, so that it doesn't pass through the conversion from DateTime.
    runTask(db().execute(u"INSERT INTO key_values (key, value) VALUES ('u', ?), ('l', ?), ('bare', '2024-01-31T09:05:00.000')"_s,
                         {utc, local}));
    // Returns the stored text and the time parsed from it, so that the format and the round trip
    // can be checked apart. The key must exist, as the result is dereferenced without a check.
    const auto read = [this](const QString &key) {
        return *runTask(db().selectOne(u"SELECT value FROM key_values WHERE key = ?"_s, {key},
                                       [](const SqlRow &r) { return std::make_pair(r.text(0), r.dateTime(0)); }));
    };
    EXPECT_EQ(read(u"u"_s).first, u"2024-01-31T09:05:00.123456Z"_s);
    EXPECT_EQ(read(u"u"_s).second, utc);
    // Only the start is compared, because the offset after the space depends on the time zone of
    // the machine. The time is written with three decimals here, against six for the UTC value
    // with its microseconds.
    EXPECT_TRUE(read(u"l"_s).first.startsWith(u"2024-07-01T11:05:00.000 "_s)) << read(u"l"_s).first.toStdString();
    EXPECT_EQ(read(u"l"_s).second, local);
    // Without a zone mark, 09:05 is taken as UTC and not as the machine's local time.
    EXPECT_EQ(read(u"bare"_s).second, DateTime::utc(2024, 1, 31, 9, 5));
}

TEST(DateTimeTextTest, ReadsOffsetsAsLocalTimeAndEverythingElseAsUtc)
{
    const DateTime nineFiveUtc = DateTime::utc(2024, 1, 31, 9, 5);
    // 11:05 at +02:00 is 09:05 UTC, expected back as a local time. The next line gives the same
    // offset without the space and the colon.
    EXPECT_EQ(dateTimeFromSql(u"2024-01-31T11:05:00.000 +02:00"), nineFiveUtc.toLocal());
    EXPECT_EQ(dateTimeFromSql(u"2024-01-31T11:05:00.000+0200"), nineFiveUtc.toLocal());
    // A negative offset is added to reach UTC, minutes included: 06:35 plus 2:30 is 09:05.
    EXPECT_EQ(dateTimeFromSql(u"2024-01-31T06:35:00.000 -02:30"), nineFiveUtc.toLocal());
    EXPECT_EQ(dateTimeFromSql(u"2024-01-31T09:05:00.000Z"), nineFiveUtc);
    // Neither the fraction nor the zone mark is required when reading.
    EXPECT_EQ(dateTimeFromSql(u"2024-01-31T09:05:00"), nineFiveUtc);
    // The sixth decimal counts as one microsecond and must not be cut off to milliseconds.
    EXPECT_EQ(dateTimeFromSql(u"2024-01-31T09:05:00.000001Z"), nineFiveUtc.addMicros(1));
    EXPECT_EQ(dateTimeToSql(nineFiveUtc), u"2024-01-31T09:05:00.000Z"_s);
    // Text that is no date raises StorageFailure, so a damaged column can't turn into an invalid
    // time unnoticed.
    EXPECT_THROW(dateTimeFromSql(u"yesterday"), StorageFailure);
}

} // namespace
} // namespace ravlo::test
