// What the database reports when its file, its folder or its disk fails, and how it meets
// another holder of the file's lock.
#include "database_fixture.h"

#include "core/errors/failure.h"
#include "support/file_lock_holder.h"

#include <QElapsedTimer>
#include <QFile>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>


using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

using DatabaseFailuresTest = DatabaseTest;

// The StorageFailure a task ends with; fails the test when it ends without one.
template<typename T>
std::optional<StorageFailure> storageFailureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const StorageFailure &failure) {
        return failure;
    }
    ADD_FAILURE() << "no StorageFailure";
    return std::nullopt;
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(DatabaseFailuresTest, AFolderThatCannotBeMadeIsNamed)
{
    // A plain file where a folder of the path should be.
    QFile blocker(QDir(m_dir.path()).filePath(u"blocked"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AppDatabase database(QDir(m_dir.path()).filePath(u"blocked/data/ravlo.sqlite"_s));

    const auto failure = storageFailureOf(database.readValue(u"k"_s));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->problem(), StorageProblem::folderNotCreated);
    EXPECT_EQ(failure->path(), QDir::toNativeSeparators(QDir(m_dir.path()).filePath(u"blocked/data"_s)));
}

TEST_F(DatabaseFailuresTest, AFileThatIsNotADatabaseIsNamedAndLeftUntouched)
{
    const QByteArray notADatabase = QByteArray("Quarterly figures, not a database.\n").repeated(200);
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(notADatabase);
    file.close();

    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto failure = storageFailureOf(db().writeValue(u"k"_s, u"v"_s));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->problem(), StorageProblem::damaged);
        EXPECT_EQ(failure->path(), QDir::toNativeSeparators(path()));
    }
    EXPECT_EQ(contentsOf(path()), notADatabase);
    EXPECT_FALSE(QFile::exists(path() + u"-journal"_s));
}

TEST_F(DatabaseFailuresTest, ADamagedPageIsReportedAsDamage)
{
    runTask(db().transaction([](SqlSession &s) {
        for (int i = 0; i < 400; ++i)
            s.execute(u"INSERT INTO key_values (key, value) VALUES (?, ?)"_s,
                      {u"key"_s + QString::number(i), QString(300, u'x')});
    }));
    const std::int64_t pageSize = count(u"PRAGMA page_size"_s);
    const std::int64_t rootPage = count(u"SELECT rootpage FROM sqlite_schema WHERE name = 'key_values'"_s);
    m_db.reset();

    // Overwrite the table's first page with garbage.
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek((rootPage - 1) * pageSize));
    file.write(QByteArray(int(pageSize), '\xA5'));
    file.close();

    const auto failure = storageFailureOf(db().readValue(u"key7"_s));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->problem(), StorageProblem::damaged);
    EXPECT_EQ(failure->path(), QDir::toNativeSeparators(path()));
}

TEST_F(DatabaseFailuresTest, AFullDiskAndAReadOnlyFileHaveTheirProblems)
{
    runTask(db().writeValue(u"first"_s, u"v"_s));
    // The connection's own limits stand in for a full disk and a write-protected file.
    const std::int64_t pages = count(u"PRAGMA page_count"_s);
    count(u"PRAGMA max_page_count = "_s + QString::number(pages));
    const auto full = storageFailureOf(db().transaction([](SqlSession &s) {
        for (int i = 0; i < 200; ++i)
            s.execute(u"INSERT INTO key_values (key, value) VALUES (?, ?)"_s, {QString::number(i), QString(500, u'y')});
    }));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->problem(), StorageProblem::diskFull);

    runTask(db().execute(u"PRAGMA query_only = 1"_s));
    const auto readOnly = storageFailureOf(db().writeValue(u"second"_s, u"v"_s));
    ASSERT_TRUE(readOnly);
    EXPECT_EQ(readOnly->problem(), StorageProblem::readOnly);

    // A statement that is merely wrong is about no file.
    const auto wrong = storageFailureOf(db().execute(u"INSERT INTO no_such_table VALUES (1)"_s));
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->problem(), StorageProblem::other);
}

TEST_F(DatabaseFailuresTest, AStatementWaitsForAnotherHoldersLock)
{
    runTask(db().writeValue(u"mine"_s, u"1"_s));
    QElapsedTimer timer;
    {
        FileLockHolder holder(path(), "BEGIN IMMEDIATE", 700);
        timer.start();
        // A transaction that reads before it writes, as issuing a receipt does.
        runTask(db().transaction([](SqlSession &s) {
            const auto n = s.selectInteger(u"SELECT COUNT(*) FROM key_values"_s);
            s.execute(u"INSERT INTO key_values (key, value) VALUES ('count', ?)"_s, {QString::number(n.value_or(0))});
        }));
        runTask(db().writeValue(u"mine"_s, u"2"_s));
    }
    EXPECT_GE(timer.elapsed(), 500);
    EXPECT_EQ(text(u"SELECT value FROM key_values WHERE key = 'other'"_s), u"program"_s);
    EXPECT_EQ(text(u"SELECT value FROM key_values WHERE key = 'count'"_s), u"2"_s);
    EXPECT_EQ(text(u"SELECT value FROM key_values WHERE key = 'mine'"_s), u"2"_s);
}

// A file another run of the program left, with one value in it.
void storeMade(const QString &file)
{
    AppDatabase first(file);
    runTask(first.writeValue(u"made"_s, u"yes"_s));
}

// Opening the file (at the start, or again after a failure) waits for another holder's lock as a
// statement does: a lock held for less than the wait lets the open through.
TEST_F(DatabaseFailuresTest, AnOpenWaitsForAnotherHoldersLock)
{
    storeMade(path());
    std::optional<QString> made;
    {
        FileLockHolder holder(path(), "BEGIN EXCLUSIVE", 700);
        made = runTask(db().readValue(u"made"_s));
    }
    EXPECT_EQ(made, u"yes"_s);
    EXPECT_EQ(runTask(db().readValue(u"other"_s)), u"program"_s);
}

TEST_F(DatabaseFailuresTest, AnOpenThatMetALockIsTriedAgainByTheNextStatement)
{
    storeMade(path());
    std::optional<StorageFailure> failure;
    {
        FileLockHolder holder(path(), "BEGIN EXCLUSIVE", 6500);
        failure = storageFailureOf(db().readValue(u"made"_s));
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->problem(), StorageProblem::inUse);
    EXPECT_EQ(runTask(db().readValue(u"made"_s)), u"yes"_s);
    EXPECT_EQ(runTask(db().readValue(u"other"_s)), u"program"_s);
}

} // namespace
} // namespace ravlo::test
