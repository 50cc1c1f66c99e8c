// One program per data folder, tried with real processes: this test program run again as the
// other program (the child test below, told the folder through the environment).
#include "data/local/instance_lock.h"
#include "support/time_scale.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {
namespace {

constexpr char kFolderVariable[] = "RAVLO_TEST_INSTANCE_FOLDER";

// The other program: holds the folder, says so on its output, and answers requests to raise
// its window until it is ended.
TEST(InstanceLockChild, HoldsTheFolderUntilEnded)
{
    if (!qEnvironmentVariableIsSet(kFolderVariable))
        GTEST_SKIP() << "run by the instance lock tests as the other program";
    InstanceLock::Outcome outcome;
    auto lock = InstanceLock::acquire(qEnvironmentVariable(kFolderVariable), &outcome);
    std::printf(lock ? "held\n" : "refused\n");
    std::fflush(stdout);
    if (!lock)
        return;
    QObject::connect(lock.get(), &InstanceLock::raiseRequested, [] {
        std::printf("raise requested\n");
        std::fflush(stdout);
    });
    QTimer::singleShot(test::scaled(30000), qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

class InstanceLockTest : public ::testing::Test
{
protected:
    QString folder() const { return m_dir.filePath(u"data/ravlo"_s); }


    // Starts the other program on the folder; its first line: "held" or "refused".
    static QByteArray startOther(QProcess &other, const QString &folder)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kFolderVariable), folder);
        other.setProcessEnvironment(env);
        other.start(QCoreApplication::applicationFilePath(),
                    {u"--gtest_filter=InstanceLockChild.HoldsTheFolderUntilEnded"_s});
        return nextLine(other);
    }

    // The next line of the process's output that says something of ours.
    static QByteArray nextLine(QProcess &process)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < test::scaled(20000)) {
            while (process.canReadLine()) {
                const QByteArray line = process.readLine().trimmed();
                if (line == "held" || line == "refused" || line == "raise requested")
                    return line;
            }
            if (!process.waitForReadyRead(200) && process.state() == QProcess::NotRunning && !process.canReadLine())
                return {};
        }
        return {};
    }

    QTemporaryDir m_dir;
};

TEST_F(InstanceLockTest, ASecondStartFindsTheFolderInUseAndRaisesTheRunningWindow)
{
    QProcess other;
    ASSERT_EQ(startOther(other, folder()), "held");

    InstanceLock::Outcome outcome = InstanceLock::Outcome::acquired;
    EXPECT_EQ(InstanceLock::acquire(folder(), &outcome), nullptr);
    EXPECT_EQ(outcome, InstanceLock::Outcome::inUse);
    EXPECT_TRUE(InstanceLock::askToRaise(folder()));
    EXPECT_EQ(nextLine(other), "raise requested");
    other.kill();
    other.waitForFinished();
}

TEST_F(InstanceLockTest, TheLockOfAProgramThatDiedIsTakenOver)
{
    QProcess other;
    ASSERT_EQ(startOther(other, folder()), "held");
    // Killed: it leaves its lock file and its socket behind.
    other.kill();
    other.waitForFinished();
    ASSERT_TRUE(QFile::exists(InstanceLock::lockFilePath(folder())));

    InstanceLock::Outcome outcome = InstanceLock::Outcome::inUse;
    auto lock = InstanceLock::acquire(folder(), &outcome);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(outcome, InstanceLock::Outcome::acquired);

    // Now this program holds the folder against the next.
    QProcess next;
    EXPECT_EQ(startOther(next, folder()), "refused");
    next.waitForFinished();
}

// Folders are locked apart, and a folder that cannot be made is no reason to refuse a start
// (the database then says what is wrong with it).
TEST_F(InstanceLockTest, EachFolderHasItsOwnLockAndAnUnwritableOneIsNotInUse)
{
    InstanceLock::Outcome outcome;
    auto first = InstanceLock::acquire(folder(), &outcome);
    ASSERT_NE(first, nullptr);
    auto second = InstanceLock::acquire(m_dir.filePath(u"other"_s), &outcome);
    EXPECT_NE(second, nullptr);
    EXPECT_NE(InstanceLock::serverName(folder()), InstanceLock::serverName(m_dir.filePath(u"other"_s)));

    QFile blocker(m_dir.filePath(u"file"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(InstanceLock::acquire(m_dir.filePath(u"file/data"_s), &outcome), nullptr);
    EXPECT_EQ(outcome, InstanceLock::Outcome::failed);
}

} // namespace
} // namespace ravlo
