#include "database_fixture.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

const char kChildPathVariable[] = "RAVLO_DB_CRASH_CHILD_FILE";

// Run as a child process by the test below: writes a large transaction and stops in its middle,
// waiting to be killed. Skipped when run on its own.
TEST(DatabaseCrashChild, WritesALargeTransactionUntilKilled)
{
    const QString path = qEnvironmentVariable(kChildPathVariable);
    if (path.isEmpty())
        GTEST_SKIP() << "only run as a child of KilledWriterLeavesAnIntactFileWithoutItsTransaction";
    AppDatabase db(path);
    runTask(db.transaction([path](SqlSession &s) {
        const QString filler(200, u'x');
        for (int i = 0; i < 30000; ++i)
            s.execute(u"INSERT INTO key_values (key, value) VALUES (?, ?)"_s, {u"crash-"_s + QString::number(i), filler});
        QFile marker(path + u".ready"_s);
        marker.open(QIODevice::WriteOnly);
        marker.close();
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }));
}

using CrashRecoveryTest = DatabaseTest;

TEST_F(CrashRecoveryTest, KilledWriterLeavesAnIntactFileWithoutItsTransaction)
{
    runTask(db().writeValue(u"before"_s, u"kept"_s));
    m_db.reset();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildPathVariable), path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {u"--gtest_filter=DatabaseCrashChild.WritesALargeTransactionUntilKilled"_s});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(path() + u".ready"_s) || child.state() == QProcess::NotRunning; }));
    ASSERT_EQ(child.state(), QProcess::Running) << child.readAll().toStdString();
    child.kill();
    ASSERT_TRUE(child.waitForFinished());

    EXPECT_EQ(runTask(db().selectOne(u"PRAGMA integrity_check"_s, {}, [](const SqlRow &r) { return r.text(0); })),
              u"ok"_s);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM key_values WHERE key LIKE 'crash-%'"_s), 0);
    EXPECT_EQ(runTask(db().readValue(u"before"_s)), u"kept"_s);
}

} // namespace
} // namespace ravlo::test
