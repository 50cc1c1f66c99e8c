/*
 * Checks the logger tree, its levels, lazy messages, listeners and use from several threads.
 * Loggers are found by dotted name and shared by the whole process, so levels and listeners set in
 * one test are still there in the next. For that reason the tests use names of their own below
 * "LoggerTest", set the root level when they depend on it, and clear listeners that refer to local
 * variables.
 */
#include "core/logging/logger.h"

#include "core/logging/log_buffer.h"
#include "core/logging/log_file.h"
#include "core/logging/logging_setup.h"
#include "core/logging/redactor.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

TEST(Logger, LoggersFormAHierarchyByDots)
{
    Logger &child = Logger::get(u"LoggerTest.Tree.Leaf"_s);
    // The same name must give the same object, so levels and listeners set through one reference
    // hold for the others.
    EXPECT_EQ(&child, &Logger::get(u"LoggerTest.Tree.Leaf"_s));
    EXPECT_EQ(child.name(), u"LoggerTest.Tree.Leaf"_s);
    ASSERT_NE(child.parent(), nullptr);
    EXPECT_EQ(child.parent(), &Logger::get(u"LoggerTest.Tree"_s));
    EXPECT_EQ(child.parent()->parent(), &Logger::get(u"LoggerTest"_s));
    EXPECT_EQ(child.parent()->parent()->parent(), &Logger::root());
    EXPECT_EQ(Logger::root().parent(), nullptr);
    EXPECT_EQ(Logger::root().name(), QString());
}

TEST(Logger, EachLoggerUsesItsOwnLevelOrItsNearestAncestors)
{
    Logger::root().setLevel(LogLevel::info);
    Logger &parent = Logger::get(u"LoggerTest.Levels"_s);
    Logger &child = Logger::get(u"LoggerTest.Levels.Child"_s);
    Logger &other = Logger::get(u"LoggerTest.Other"_s);
    parent.setLevel(LogLevel::fine);

    struct Case
    {
        Logger *logger;
        LogLevel level;
        bool loggable;
    };
    // The parent has its own level, fine, and the child inherits it. The third logger has no level
    // of its own and falls back to the root's info, which lets shout through but not config.
    const Case cases[] = {
        {&parent, LogLevel::fine, true},   {&parent, LogLevel::finer, false},
        {&child, LogLevel::fine, true},    {&child, LogLevel::finest, false},
        {&other, LogLevel::info, true},    {&other, LogLevel::config, false},
        {&other, LogLevel::shout, true},   {&Logger::root(), LogLevel::warning, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.logger->isLoggable(c.level), c.loggable)
            << c.logger->name().toStdString() << " at " << c.level.name.toString().toStdString();
    }

    child.setLevel(LogLevel::off);
    EXPECT_FALSE(child.isLoggable(LogLevel::shout));
    // nullopt removes the logger's own level, so the child follows its parent (fine) again, and
    // after the parent is reset too, the root (info).
    child.setLevel(std::nullopt);
    EXPECT_EQ(child.effectiveLevel(), LogLevel::fine);
    parent.setLevel(std::nullopt);
    EXPECT_EQ(child.effectiveLevel(), LogLevel::info);
}

TEST(Logger, DropsARecordBelowTheLevelBeforeBuildingItsMessage)
{
    Logger::root().setLevel(LogLevel::info);
    Logger &log = Logger::get(u"LoggerTest.Lazy"_s);
    QStringList messages;
    log.addListener([&messages](const LogRecord &r) { messages.append(r.message); });
    int built = 0;
    // The message is passed as a function, so the counter shows how often it was really built.
    const auto message = [&built] {
        ++built;
        return u"expensive"_s;
    };

    log.fine(message);
    log.config(message);
    log.info(message);
    // The listener refers to the local list and the logger outlives this test, so it must be
    // removed before the list is gone.
    log.clearListeners();

    // The secret scan's log file (CI sets it for the whole suite) takes every level, so there the
    // messages below the level are built for the file alone.
    EXPECT_EQ(built, LogFile::fromEnvironment() ? 3 : 1);
    EXPECT_EQ(messages, QStringList{u"expensive"_s});
}

TEST(Logger, ListenersOfAncestorsReceiveTheRecordsOfDescendants)
{
    Logger::root().setLevel(LogLevel::info);
    Logger &parent = Logger::get(u"LoggerTest.Listen"_s);
    QList<LogRecord> seen;
    parent.addListener([&seen](const LogRecord &r) { seen.append(r); });

    // The record goes up to the parent's listener but keeps the name of the logger that wrote it.
    // The record of the sibling branch must not arrive.
    Logger::get(u"LoggerTest.Listen.Child"_s).warning(u"careful"_s, u"why"_s);
    Logger::get(u"LoggerTest.Elsewhere"_s).warning(u"not seen"_s);
    parent.clearListeners();

    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].loggerName, u"LoggerTest.Listen.Child"_s);
    EXPECT_EQ(seen[0].level, LogLevel::warning);
    EXPECT_EQ(seen[0].message, u"careful"_s);
    EXPECT_EQ(seen[0].error, u"why"_s);
}

// The database and token workers log too: loggers, levels, the ring and the redactor are shared.
TEST(Logger, LoggingFromSeveralThreadsKeepsEveryLineAndMasksEverySecret)
{
    // Far more room than the 1,200 lines written, so a missing line means a lost one and not one
    // pushed out by newer lines.
    auto buffer = std::make_shared<LogBuffer>(100'000);
    configureLogging(buffer, {});
    const QString secret = u"thread-secret-5d1c"_s;
    // Registered before the threads start, so it must be masked from the first line on.
    Redactor::instance().registerSecret(secret);

    constexpr int threads = 4;
    constexpr int perThread = 300;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, secret] {
            Logger &log = Logger::get(QString(u"LoggerTest.Thread"_s + QString::number(t)));
            for (int i = 0; i < perThread; ++i) {
                log.info(u"line "_s + QString::number(i) + u" " + secret);
                // Registering new secrets while other threads log makes the redactor change during
                // use. t * perThread + i gives each call its own number: thread 1 starts at 300.
                Redactor::instance().registerSecret(u"extra-secret-"_s + QString::number(t * perThread + i));
                // Writes the level that already applies, so no line is dropped, while the level is
                // still changed and read at the same time.
                if (i % 50 == 0)
                    log.setLevel(LogLevel::info);
            }
        });
    }
    for (std::thread &w : workers)
        w.join();

    // Read after the joins, when no worker can add lines any more.
    const QStringList lines = buffer->lines();
    EXPECT_EQ(lines.size(), threads * perThread);
    for (const QString &line : lines)
        ASSERT_FALSE(line.contains(secret)) << line.toStdString();
}
