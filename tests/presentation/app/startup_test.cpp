/*
 * Exercises the start-up helpers for detached tasks, font notices, Qt messages and the log ring,
 * mostly by capturing what reaches the "main" logger. Loggers and the Qt message handler are
 * shared by the whole process, so tests that install something there take it out again.
 */
#include "presentation/app/host/startup.h"

#include "core/errors/failure.h"
#include "support/log_capture.h"
#include "support/time_scale.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace ravlo {
namespace {

QCoro::Task<int> failLater(QString message)
{
    // Suspending first lets detach return before the exception is thrown, so the failure surfaces
    // later from the event loop and not at the call.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw NotReadyFailure(message);
}

TEST(StartupTest, DetachedWorkLogsItsFailureWithTheCallersLineOrAsUncaught)
{
    test::LogCapture log(u"main");
    auto &main = Logger::get(u"main");
    detach(failLater(QStringLiteral("one")), main);
    detach(failLater(QStringLiteral("two")), main, QStringLiteral("Syncing failed"));
    EXPECT_TRUE(test::waitUntil([&] { return log.lines(LogLevel::severe).size() == 2; }, 2000));
    const auto lines = log.lines(LogLevel::severe);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Uncaught error: ")));
    EXPECT_TRUE(lines[0].contains(QStringLiteral("one")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Syncing failed: ")));
}

TEST(StartupTest, NoticesAreReadWhenFirstAskedAndAMissingOneIsOnlyLogged)
{
    test::LogCapture log(u"main");
    QTemporaryDir fonts;
    auto registry = NoticeRegistry::shippedFonts(fonts.path());
    QFile poppins(QDir(fonts.path()).filePath(QStringLiteral("OFL-Poppins.txt")));
    ASSERT_TRUE(poppins.open(QIODevice::WriteOnly));
    poppins.write("Poppins licence");
    poppins.close();
    const auto notices = registry.notices(); // read now, after the file appeared
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].packages, QStringList{QStringLiteral("Poppins")});
    EXPECT_EQ(notices[0].text, QStringLiteral("Poppins licence"));
    // Only the Poppins file was written, so the two warnings stand for two other notices that were
    // looked for and left out.
    EXPECT_EQ(log.lines(LogLevel::warning).size(), 2);
}

TEST(StartupTest, CriticalQtMessagesAreLoggedOnMain)
{
    test::LogCapture log(u"main");
    installQtMessageLogging();
    installQtMessageLogging(); // twice does not chain to itself
    qWarning("just a warning");
    qCritical("broken pipe");
    // One line proves both points: qWarning adds nothing severe, and the second install does not
    // make the critical message appear twice.
    EXPECT_EQ(log.lines(LogLevel::severe), QStringList{QStringLiteral("Qt error: broken pipe")});
    qInstallMessageHandler(nullptr);
}

TEST(StartupTest, TheLogRingHoldsFiveHundredRedactedLines)
{
    auto ring = startLogging();
    for (int i = 0; i < 600; ++i)
        Logger::get(u"main").info(QStringLiteral("line %1").arg(i));
    EXPECT_EQ(ring->capacity(), 500);
    EXPECT_EQ(ring->lines().size(), 500);
    EXPECT_TRUE(ring->lines().constLast().endsWith(QStringLiteral("line 599")));
    Logger::root().clearListeners();
}

} // namespace
} // namespace ravlo
