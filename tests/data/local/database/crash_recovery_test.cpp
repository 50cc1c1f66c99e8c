#include "database_fixture.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

const char kChildPathVariable[] = "RAVLO_DB_CRASH_CHILD_FILE";
const char kChildCommitMarkerVariable[] = "RAVLO_DB_CRASH_CHILD_MARK_COMMITS";
constexpr int kRowsPerTransaction = 2000;

QString startedMarker(const QString &path)
{
    return path + u".started"_s;
}
QString committingMarker(const QString &path)
{
    return path + u".committing"_s;
}

// Run as a child process by the test below: opens the file (creating or upgrading it), then
// writes transactions of kRowsPerTransaction rows tagged with their number, each also raising the
// "crash-committed" count, until it is killed. Skipped when run on its own.
TEST(DatabaseCrashChild, WritesTransactionsUntilKilled)
{
    const QString path = qEnvironmentVariable(kChildPathVariable);
    if (path.isEmpty())
        GTEST_SKIP() << "only run as a child of KilledWriterLeavesAnIntactFileWithoutPartialTransactions";
    const bool markCommits = qEnvironmentVariableIsSet(kChildCommitMarkerVariable);
    QFile(startedMarker(path)).open(QIODevice::WriteOnly);
    AppDatabase db(path);
    for (;;) {
        runTask(db.transaction([&](SqlSession &s) {
            const std::int64_t number = s.selectInteger(u"SELECT CAST(value AS INTEGER) FROM key_values "
                                                        u"WHERE key = 'crash-committed'"_s)
                                            .value_or(0);
            const QString filler(200, u'x');
            for (int i = 0; i < kRowsPerTransaction; ++i) {
                s.execute(u"INSERT INTO key_values (key, value) VALUES (?, ?)"_s,
                          {u"crash-%1-%2"_s.arg(number).arg(i), filler});
            }
            s.execute(u"INSERT OR REPLACE INTO key_values (key, value) VALUES ('crash-committed', ?)"_s,
                      {QString::number(number + 1)});
            if (markCommits)
                QFile(committingMarker(path)).open(QIODevice::WriteOnly);
        }));
    }
}

enum class KillPoint { firstOpen, insideTransaction, commit };

const char *nameOf(KillPoint point)
{
    switch (point) {
    case KillPoint::firstOpen:
        return "during the first-open migration";
    case KillPoint::insideTransaction:
        return "inside a transaction";
    case KillPoint::commit:
        return "during a commit";
    }
    return "";
}

// What a killed writer left, read straight from the file before the application opens it.
struct Leftover
{
    QString integrity;
    int userVersion = -1;
    int tables = -1;
    std::int64_t committed = 0;
    // Transactions whose row count is not kRowsPerTransaction, or numbered at or past `committed`.
    std::int64_t partial = 0;
};

Leftover inspect(const QString &path)
{
    if (!QFile::exists(path))
        return {u"ok"_s, 0, 0};
    SQLite::Database file(path.toStdString(), SQLite::OPEN_READWRITE);
    Leftover left;
    left.integrity = QString::fromStdString(file.execAndGet("PRAGMA integrity_check").getString());
    left.userVersion = file.execAndGet("PRAGMA user_version").getInt();
    left.tables = file.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'").getInt();
    if (left.userVersion == 0)
        return left;
    left.committed = file.execAndGet("SELECT COALESCE(MAX(CAST(value AS INTEGER)), 0) FROM key_values "
                                     "WHERE key = 'crash-committed'")
                         .getInt64();
    SQLite::Statement groups(file, "SELECT CAST(substr(key, 7, instr(substr(key, 7), '-') - 1) AS INTEGER) AS n, "
                                   "COUNT(*) FROM key_values WHERE key GLOB 'crash-[0-9]*-[0-9]*' GROUP BY n");
    std::int64_t transactions = 0;
    while (groups.executeStep()) {
        ++transactions;
        if (groups.getColumn(1).getInt() != kRowsPerTransaction || groups.getColumn(0).getInt64() >= left.committed)
            ++left.partial;
    }
    left.partial += std::max<std::int64_t>(0, left.committed - transactions);
    return left;
}

using CrashRecoveryTest = DatabaseTest;

// Kills a writer at random points over several rounds, on a new file (so that the kill may land
// in the migration that creates it) and on the file earlier rounds left. After every kill the
// file is intact, at the current schema version or untouched, and holds whole transactions only.
TEST_F(CrashRecoveryTest, KilledWriterLeavesAnIntactFileWithoutPartialTransactions)
{
    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    const KillPoint rounds[] = {KillPoint::firstOpen,         KillPoint::insideTransaction, KillPoint::commit,
                                KillPoint::insideTransaction, KillPoint::firstOpen,         KillPoint::commit,
                                KillPoint::insideTransaction, KillPoint::firstOpen,         KillPoint::commit};
    std::int64_t committedBefore = 0;
    for (const KillPoint point : rounds) {
        SCOPED_TRACE(nameOf(point));
        if (point == KillPoint::firstOpen) {
            QFile::remove(path());
            QFile::remove(path() + u"-journal"_s);
            committedBefore = 0;
        }
        QFile::remove(startedMarker(path()));
        QFile::remove(committingMarker(path()));

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildPathVariable), path());
        if (point == KillPoint::commit)
            env.insert(QString::fromLatin1(kChildCommitMarkerVariable), u"1"_s);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {u"--gtest_filter=DatabaseCrashChild.WritesTransactionsUntilKilled"_s});
        ASSERT_TRUE(child.waitForStarted());

        // Polled without the event loop, so that the kill follows the marker within a millisecond.
        // The rollback journal exists while the migration's transaction is open.
        const QString marker = point == KillPoint::commit      ? committingMarker(path())
                               : point == KillPoint::firstOpen ? path() + u"-journal"_s
                                                               : startedMarker(path());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!QFile::exists(marker) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_TRUE(QFile::exists(marker)) << child.readAll().toStdString();
        const int maxDelayMicros = point == KillPoint::insideTransaction ? 300'000 : 2'000;
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, maxDelayMicros)(random)));
        ASSERT_EQ(child.state(), QProcess::Running) << child.readAll().toStdString();
        child.kill();
        ASSERT_TRUE(child.waitForFinished());

        const Leftover left = inspect(path());
        EXPECT_EQ(left.integrity, u"ok"_s);
        if (left.userVersion == 0) {
            // The migration is one transaction: killed within it, it left no table behind.
            EXPECT_EQ(point, KillPoint::firstOpen);
            EXPECT_EQ(left.tables, 0);
        } else {
            EXPECT_EQ(left.userVersion, AppDatabase::schemaVersion);
            EXPECT_EQ(left.partial, 0);
            EXPECT_GE(left.committed, committedBefore);
            committedBefore = left.committed;
        }

        // The application opens what was left, upgrading an untouched file.
        AppDatabase reopened(path());
        EXPECT_EQ(runTask(reopened.selectOne(u"PRAGMA integrity_check"_s, {}, [](const SqlRow &r) { return r.text(0); })),
                  u"ok"_s);
        EXPECT_EQ(runTask(reopened.selectInteger(u"PRAGMA user_version"_s)), AppDatabase::schemaVersion);
        if (HasFailure())
            return;
    }
}

} // namespace
} // namespace ravlo::test
