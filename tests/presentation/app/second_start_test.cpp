// Two starts of the program on one data folder: the second finds the folder in use, asks the
// first for its window, says so in both languages and stays out of the data.
#include "data/local/instance_lock.h"
#include "support/time_scale.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

#include <signal.h>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The program on the offscreen platform with a home of its own and no key store.
void prepare(QProcess &program, const QTemporaryDir &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
    env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    env.insert(u"XDG_CACHE_HOME"_s, home.filePath(u"cache"_s));
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + home.filePath(u"no-bus"_s));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
}

// A generous limit: the programs are sanitized, and the machine may be loaded.
bool waitFor(const std::function<bool()> &condition, int ms = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ravlo::test::scaled(ms))
            return false;
        QThread::msleep(50);
    }
    return true;
}

void end(QProcess &program)
{
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished();
    }
}

TEST(SecondStart, FindsTheDataInUseRaisesTheRunningWindowAndSaysSo)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString folder = home.filePath(u"data/ravlo"_s);

    QProcess first;
    prepare(first, home);
    first.start(QStringLiteral(RAVLO_PROGRAM));
    ASSERT_TRUE(first.waitForStarted());
    // Up once it holds the folder, has opened its database and answers on its channel.
    ASSERT_TRUE(waitFor([&] {
        return QFile::exists(folder + u"/ravlo.lock"_s) && QFile::exists(folder + u"/ravlo.sqlite"_s) &&
               ravlo::InstanceLock::askToRaise(folder);
    })) << first.readAll().toStdString();

    // The first is busy for a few seconds when the second asks (as a loaded machine keeps it
    // building its window): the second waits for its answer.
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGSTOP), 0);
    QProcess second;
    prepare(second, home);
    second.start(QStringLiteral(RAVLO_PROGRAM));
    ASSERT_TRUE(second.waitForStarted());
    QThread::sleep(4);
    ::kill(pid_t(first.processId()), SIGCONT);
    // It says so once the first program answered its ask, or gave up on it.
    QByteArray said;
    const bool told = waitFor([&] {
        second.waitForReadyRead(100);
        said += second.readAll();
        return said.contains("already open");
    });
    EXPECT_TRUE(told) << said.toStdString();
    EXPECT_TRUE(said.contains("(its window was raised)")) << said.toStdString();
    // It waits for the user to read its message, and the first one runs on.
    EXPECT_EQ(second.state(), QProcess::Running);
    EXPECT_EQ(first.state(), QProcess::Running);
    end(second);
    end(first);
}

} // namespace
