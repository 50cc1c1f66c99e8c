#include "core/logging/logging_setup.h"

#include "core/errors/argument_error.h"
#include "core/errors/failure.h"
#include "core/logging/log_file.h"
#include "core/logging/logger.h"
#include "core/logging/redactor.h"
#include "core/utils/clock.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

LogRecord record(LogLevel level, DateTime time, QString logger, QString message,
                 std::optional<QString> error = {})
{
    return LogRecord{level, std::move(message), std::move(logger), time, std::move(error)};
}

} // namespace

TEST(LogLine, FormatsTimeOfDayPaddedLevelLoggerMessageAndError)
{
    const DateTime at = DateTime::local(2024, 1, 31, 9, 5, 7, 42'000);
    struct Case
    {
        LogRecord record;
        QString line;
    };
    const Case cases[] = {
        {record(LogLevel::info, at, u"HTTP"_s, u"message"_s), u"09:05:07.042 INFO    HTTP: message"_s},
        {record(LogLevel::warning, at, u"Documents"_s, u"refresh failed"_s, u"boom"_s),
         u"09:05:07.042 WARNING Documents: refresh failed | boom"_s},
        {record(LogLevel::severe, at, u"main"_s, u"x"_s), u"09:05:07.042 SEVERE  main: x"_s},
        {record(LogLevel::shout, at, u"a.b"_s, u"x"_s), u"09:05:07.042 SHOUT   a.b: x"_s},
        {record(LogLevel::finest, at, u"Pkcs11"_s, u""_s), u"09:05:07.042 FINEST  Pkcs11: "_s},
        {record(LogLevel::config, at, u"App"_s, u"x"_s, u""_s), u"09:05:07.042 CONFIG  App: x | "_s},
        // Milliseconds are cut, not rounded; midnight keeps its leading zeros.
        {record(LogLevel::fine, DateTime::local(2024, 7, 1, 23, 59, 59, 999'999), u"L"_s, u"m"_s),
         u"23:59:59.999 FINE    L: m"_s},
        {record(LogLevel::info, DateTime::local(2024, 7, 1, 0, 0, 0, 0), u"L"_s, u"m"_s),
         u"00:00:00.000 INFO    L: m"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatLogLine(c.record), c.line) << c.line.toStdString();
}

TEST(LogLine, ErrorTextIsTheFailuresTextFormOrWhat)
{
    const NotFoundFailure failure(u"No such document"_s, FailureFields{u"404"_s, {}, {}, {}});
    EXPECT_EQ(errorText(failure), u"NotFoundFailure(404: No such document)"_s);
    EXPECT_EQ(errorText(std::runtime_error("disk full")), u"disk full"_s);
    EXPECT_EQ(errorText(ArgumentError(u"count"_s, u"must be positive"_s)), u"must be positive"_s);

    EXPECT_EQ(LogError().text(), std::nullopt);
    EXPECT_EQ(LogError(u"plain"_s).text(), u"plain"_s);
    EXPECT_EQ(LogError(failure).text(), u"NotFoundFailure(404: No such document)"_s);
}

TEST(ConfigureLogging, SendsRedactedLinesToTheRingAndTheSinkAtInfoAndAbove)
{
    auto buffer = std::make_shared<LogBuffer>();
    QStringList sunk;
    configureLogging(buffer, [&sunk](const QString &line) { sunk.append(line); });

    Logger &log = Logger::get(u"ConfigureLoggingTest"_s);
    bool built = false;
    log.fine([&built] {
        built = true;
        return u"hidden"_s;
    });
    log.info(u"GET /token?client_secret=abc123&x=1"_s);
    log.warning(u"Request failed"_s, ServerFailure(u"Bad gateway"_s, FailureFields{u"502"_s, {}, {}, {}}));

    // Only the secret scan's log file (set by CI for the whole suite) takes a record below the level.
    EXPECT_EQ(built, LogFile::fromEnvironment() != nullptr) << "a record below the level must not build its message";
    const QStringList lines = buffer->lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(sunk, lines);
    EXPECT_TRUE(lines[0].endsWith(u" INFO    ConfigureLoggingTest: GET /token?client_secret=***&x=1"_s)) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(u" WARNING ConfigureLoggingTest: Request failed | ServerFailure(502: Bad gateway)"_s))
        << lines[1].toStdString();
    EXPECT_EQ(Logger::root().effectiveLevel(), LogLevel::info);
}

TEST(ConfigureLogging, ReplacesEarlierListenersOfTheRoot)
{
    auto first = std::make_shared<LogBuffer>();
    auto second = std::make_shared<LogBuffer>();
    configureLogging(first, {});
    configureLogging(second, {});

    Logger::get(u"ConfigureLoggingTest"_s).info(u"once"_s);

    EXPECT_TRUE(first->lines().isEmpty());
    EXPECT_EQ(second->lines().size(), 1);
}

TEST(ConfigureLogging, RecordsCarryTheLocalTimeTheyWereMadeAt)
{
    std::optional<LogRecord> seen;
    Logger &log = Logger::get(u"RecordTimeTest"_s);
    log.addListener([&seen](const LogRecord &r) { seen = r; });
    const DateTime before = Clock::system().now();
    log.info(u"now"_s);
    const DateTime after = Clock::system().now();
    log.clearListeners();

    ASSERT_TRUE(seen);
    EXPECT_FALSE(seen->time.isUtc());
    EXPECT_FALSE(seen->time.isBefore(before));
    EXPECT_FALSE(seen->time.isAfter(after));
}

TEST(ConfigureLogging, NoRegisteredSecretSurvivesInAnyLineOfTheRing)
{
    auto buffer = std::make_shared<LogBuffer>();
    configureLogging(buffer, {});
    const QStringList secrets = {u"ring-client-secret-7f3a"_s, u"eyJring.token.value"_s, u"PSK-ring-9981"_s};
    for (const QString &secret : secrets)
        Redactor::instance().registerSecret(secret);

    Logger &http = Logger::get(u"HTTP"_s);
    Logger &tokens = Logger::get(u"TokenManager"_s);
    Logger &receipts = Logger::get(u"Receipts.Ring"_s);
    http.info(u"POST /connect/token client_secret=ring-client-secret-7f3a&grant_type=client_credentials"_s);
    http.info(u"Authorization: Bearer eyJring.token.value"_s);
    http.warning(u"Body {\"clientSecret\": \"ring-client-secret-7f3a\"}"_s);
    tokens.info(u"Obtained token eyJring.token.valueXYZ"_s);
    tokens.severe(u"Token refresh failed"_s, std::runtime_error("server said eyJring.token.value is bad"));
    receipts.warning(u"presharedkey header PSK-ring-9981"_s,
                     AuthFailure(AuthProblem::credentialsRejected, u"Rejected PSK-ring-9981"_s));
    receipts.info(u"nothing secret here"_s);
    receipts.info([] { return u"built: ring-client-secret-7f3a"_s; });

    const QStringList lines = buffer->lines();
    ASSERT_EQ(lines.size(), 8);
    for (const QString &line : lines) {
        for (const QString &secret : secrets)
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
    EXPECT_TRUE(lines[6].endsWith(u"Receipts.Ring: nothing secret here"_s));
}
