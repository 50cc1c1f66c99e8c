/*
 * Checks the log file at two levels: LogFile used directly, and a whole process whose log file is
 * named by an environment variable. The direct tests append fixed records and read the file back.
 * The process test starts this test program again with a filter that selects only the child test,
 * then reads what the child logged.
 */
#include "core/logging/log_file.h"

#include "core/logging/logger.h"
#include "core/logging/redactor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// The time is fixed, so the tests can compare whole lines, starting with "09:05:07.000".
LogRecord record(QString message)
{
    return LogRecord{LogLevel::warning, std::move(message), u"Test"_s, DateTime::local(2024, 1, 31, 9, 5, 7), {}};
}

} // namespace

TEST(LogFile, AppendsRedactedLinesAfterWhatTheFileHeld)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"log.txt"_s);
    Redactor::instance().registerSecret(u"held-secret-7Kq"_s);
    // Two separate LogFile objects write to the same path, so the second must append to the file
    // and not empty it.
    LogFile(path).append(record(u"first"_s));
    LogFile(path).append(record(u"pin held-secret-7Kq, ترحيل"_s));
    EXPECT_EQ(linesOf(path),
              QStringList({u"09:05:07.000 WARNING Test: first"_s, u"09:05:07.000 WARNING Test: pin ***, ترحيل"_s}));
}

TEST(LogFile, OpensNothingWhereTheFileCannotBeCreated)
{
    QTemporaryDir dir;
    // The folder "missing" does not exist, so the file cannot be opened. The append must then do
    // nothing, without throwing or creating the file.
    LogFile file(dir.filePath(u"missing/log.txt"_s));
    file.append(record(u"dropped"_s));
    EXPECT_FALSE(QFile::exists(dir.filePath(u"missing/log.txt"_s)));
}

const char kChildVariable[] = "RAVLO_LOG_FILE_CHILD";

// Run as a child process by the test below. Skipped when run on its own.
TEST(LogFileChild, LogsRecordsOfTwoLevels)
{
    if (!qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "only run as a child of WritesRecordsOfEveryLevelToTheFileTheVariableNames";
    Logger &logger = Logger::get(u"Child.Scan");
    logger.warning(u"published"_s);
    logger.fine(u"below the level"_s);
}

// The file is what the secret scan reads: it takes records below the loggers' level too.
TEST(LogFile, WritesRecordsOfEveryLevelToTheFileTheVariableNames)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"log.txt"_s);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set for the child alone; the environment of this process stays as it is.
    env.insert(QString::fromLatin1(LogFile::variable), path);
    env.insert(QString::fromLatin1(kChildVariable), u"1"_s);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=LogFileChild.*"_s});
    ASSERT_TRUE(child.waitForFinished());
    // A skipped child test exits with 0 as well, so the line count below is what proves that it
    // logged.
    ASSERT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    const QStringList lines = linesOf(path);
    ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].endsWith(u" WARNING Child.Scan: published"_s)) << lines[0].toStdString();
    // The level name is padded to the width of "WARNING", hence four spaces after "FINE".
    EXPECT_TRUE(lines[1].endsWith(u" FINE    Child.Scan: below the level"_s)) << lines[1].toStdString();
}
