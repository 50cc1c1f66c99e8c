// Backups and restores killed at random: a child process runs one of the two flows over and over
// in a data folder, holding the folder's lock as the program does, until the parent kills it.
// The parent then starts as the program starts (the folder's lock, the clean-up of leftovers,
// the database opened) and finds only the data file and its lock, the data file sound.
// RAVLO_BACKUP_KILLS sets the number of kills per flow (5 by default).
#include "backup_rows.h"
#include "backup_test_support.h"

#include "data/backup/backup_leftovers.h"
#include "data/backup/backup_maker.h"
#include "data/backup/backup_restorer.h"
#include "data/local/database/app_database.h"
#include "data/local/in_memory_secure_store.h"
#include "data/local/instance_lock.h"
#include "support/run_task.h"
#include "support/test_secrets.h"

#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <random>
#include <thread>

namespace ravlo::test {
namespace {

const char kFolderVariable[] = "RAVLO_BACKUP_KILL_FOLDER";
const char kFlowVariable[] = "RAVLO_BACKUP_KILL_FLOW";
const char kStartedVariable[] = "RAVLO_BACKUP_KILL_STARTED";
const char kKillsVariable[] = "RAVLO_BACKUP_KILLS";

QString liveIn(const QString &folder)
{
    return QDir(folder).filePath(u"ravlo.sqlite"_s);
}

// Drafts with a long Arabic payload, so that copying the database takes a while.
void addLongDrafts(SqlSession &s, const QString &prefix, int count)
{
    const QString payload = u"{\"name\":\""_s + QString(60, u'ش') + u"\",\"notes\":\""_s + QString(900, u'ع') + u"\"}"_s;
    const DateTime t = DateTime::utc(2025, 1, 1);
    for (int i = 0; i < count; ++i)
        s.insert(AppDatabase::drafts(), {{u"id"_s, prefix + QString::number(i)}, {u"env"_s, u"preprod"_s},
                                         {u"document_type"_s, u"i"_s}, {u"status"_s, u"draft"_s}, {u"payload"_s, payload},
                                         {u"created_at"_s, t}, {u"updated_at"_s, t}});
}

BackupContents restorable(const QString &file)
{
    BackupContents contents;
    contents.manifest.createdAt = DateTime::utc(2025, 3, 1, 10, 0, 0);
    contents.manifest.schemaVersion = AppDatabase::schemaVersion;
    contents.database = readBytes(file);
    return contents;
}

// The child: takes the folder's lock, says it started, then backs up (or restores) until killed.
// A restore round opens and closes the session around the restore, as the program's host does.
TEST(BackupKillChild, RunsTheFlowUntilKilled)
{
    const QString folder = qEnvironmentVariable(kFolderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "only run as a child of BackupKill.*";
    const QString flow = qEnvironmentVariable(kFlowVariable);
    const QString live = liveIn(folder);
    const std::unique_ptr<InstanceLock> lock = InstanceLock::acquire(folder);
    ASSERT_TRUE(lock);
    auto store = std::make_shared<InMemorySecureStore>();
    const BackupContents backup = restorable(qEnvironmentVariable(kFolderVariable) + u".backup"_s);
    writeBytes(qEnvironmentVariable(kStartedVariable), "started");
    for (int round = 0;; ++round) {
        if (flow == u"backup"_s) {
            AppDatabase db(live);
            BackupMaker maker(db, store);
            for (;;) {
                runTask(maker.make(QString::fromLatin1(secrets::backupPassword), u"شركة"_s, EtaEnvironmentKind::preprod));
                runTask(maker.markSaved(DateTime::utc(2025, 3, 1, 10, 0, 0)));
            }
        }
        {
            removeBackupLeftovers(live);
            AppDatabase db(live);
            runTask(db.writeValue(u"round"_s, QString::number(round)));
            runTask(db.close());
        }
        BackupRestorer restorer(live, store);
        runTask(restorer.restore(backup));
    }
}

// What a kill left in the folder, with the numbers in names made alike.
QString leftoverSet(QStringList names)
{
    static const QRegularExpression number(u"[0-9A-F]{8,}"_s);
    names.removeAll(u"ravlo.sqlite"_s);
    names.removeAll(u"ravlo.lock"_s);
    for (QString &name : names)
        name.replace(number, u"N"_s);
    return names.isEmpty() ? u"nothing else"_s : names.join(u", "_s);
}

class BackupKill : public ::testing::TestWithParam<const char *>
{
};

TEST_P(BackupKill, TheNextStartLeavesOnlyTheDataFileAndItsLock)
{
    const QString flow = QString::fromLatin1(GetParam());
    const int kills = qEnvironmentVariableIsSet(kKillsVariable) ? qEnvironmentVariableIntValue(kKillsVariable) : 5;
    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    QTemporaryDir top;
    const QString folder = QDir(top.path()).filePath(u"data"_s);
    const QString started = QDir(top.path()).filePath(u"started"_s);
    const QString live = liveIn(folder);
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        AppDatabase db(folder + u".backup"_s);
        runTask(db.transaction([](SqlSession &s) { addLongDrafts(s, u"restored-"_s, 1500); }));
    }
    {
        AppDatabase db(live);
        runTask(db.transaction([](SqlSession &s) {
            addLongDrafts(s, u"live-"_s, 2500);
            addReceipt(s, u"kept-receipt"_s, u"SN-1"_s, 1, u"pending"_s);
        }));
    }

    QMap<QString, int> leftBefore;
    for (int kill = 1; kill <= kills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        QFile::remove(started);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kFolderVariable), folder);
        env.insert(QString::fromLatin1(kFlowVariable), flow);
        env.insert(QString::fromLatin1(kStartedVariable), started);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=BackupKillChild.*"_s});
        ASSERT_TRUE(child.waitForStarted());
        // Only a guard against a child that never starts; the kill itself waits on the child.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!QFile::exists(started) && child.state() == QProcess::Running && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(QFile::exists(started)) << child.readAll().toStdString();
        // The child repeats its flow, so any delay lands somewhere in one of its rounds.
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 1'500'000)(random)));
        ASSERT_EQ(child.state(), QProcess::Running) << child.readAll().toStdString();
        child.kill();
        ASSERT_TRUE(child.waitForFinished());

        const QString left = leftoverSet(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name));
        ++leftBefore[left];
        // The next start, as the program makes it.
        InstanceLock::Outcome outcome = InstanceLock::Outcome::failed;
        const std::unique_ptr<InstanceLock> lock = InstanceLock::acquire(folder, &outcome);
        ASSERT_EQ(outcome, InstanceLock::Outcome::acquired);
        removeBackupLeftovers(live);
        {
            AppDatabase db(live);
            EXPECT_EQ(runTask(db.selectOne(u"PRAGMA integrity_check"_s, {}, [](const SqlRow &r) { return r.text(0); })),
                      u"ok"_s) << "left: " << left.toStdString();
            EXPECT_EQ(runTask(db.selectInteger(u"SELECT COUNT(*) FROM pos_receipts WHERE uuid = 'kept-receipt'"_s)), 1);
            // A journal the kill left before it wrote its first byte is no hot journal: SQLite leaves it
            // to the next write, which the program makes soon after it starts.
            QStringList open = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
            open.removeAll(u"ravlo.sqlite-journal"_s);
            EXPECT_EQ(open, (QStringList{u"ravlo.lock"_s, u"ravlo.sqlite"_s})) << "left before the start: " << left.toStdString();
            runTask(db.writeValue(u"started"_s, QString::number(kill)));
            runTask(db.close());
        }
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
                  (QStringList{u"ravlo.lock"_s, u"ravlo.sqlite"_s}))
            << "left before the start: " << left.toStdString();
        if (HasFailure())
            return;
    }
    std::cout << flow.toStdString() << ": " << kills << " kills; left beside the data file and its lock before the "
              << "next start:";
    for (auto it = leftBefore.cbegin(); it != leftBefore.cend(); ++it)
        std::cout << " [" << it.key().toStdString() << "] x" << it.value() << ';';
    std::cout << " after it: nothing else, every time" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Flows, BackupKill, ::testing::Values("backup", "restore"));

} // namespace
} // namespace ravlo::test
