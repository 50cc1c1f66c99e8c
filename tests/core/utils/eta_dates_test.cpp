/*
 * Checks how DateTime values become the date-time, query and plain date texts, and how they are
 * cut to whole seconds. The date-time forms convert to UTC first, while the plain date takes the
 * fields the value already carries. Values made with local() depend on the process's time zone, so
 * the suite sets one zone before its first test and drops it after the last. The tests otherwise
 * share no state and can run in any order.
 */
#include "core/utils/eta_dates.h"

#include "support/scoped_time_zone.h"

#include "support/printers.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;
using ravlo::DateTime;

// Africa/Cairo: UTC+2 in winter, UTC+3 in summer since 2023. The test programs are meant to run
// there; the fixture pins it so that the cases hold wherever they are started.
class EtaDates : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_zone.emplace("Africa/Cairo"); }
    static void TearDownTestSuite() { s_zone.reset(); }

private:
    // Optional, so that the zone is set when the suite starts and not during static
    // initialisation, and is dropped at a chosen point.
    static inline std::optional<ravlo::test::ScopedTimeZone> s_zone;
};

TEST_F(EtaDates, WritesTheAuthorityDateTimeInUtcWithoutFraction)
{
    struct Case
    {
        DateTime time;
        QString expected;
    };
    const Case cases[] = {
        {DateTime::utc(2024, 1, 31, 9, 5, 0), u"2024-01-31T09:05:00Z"_s},
        {DateTime::local(2024, 1, 31, 11, 5, 0), u"2024-01-31T09:05:00Z"_s},
        {DateTime::local(2024, 7, 15, 10, 0, 0), u"2024-07-15T07:00:00Z"_s}, // summer time
        {DateTime::local(2024, 3, 1, 0, 30, 0), u"2024-02-29T22:30:00Z"_s},
        {DateTime::utc(2024, 12, 31, 23, 59, 59, 999'999), u"2024-12-31T23:59:59Z"_s}, // no rounding up
        {DateTime::utc(2024, 1, 31, 9, 5, 7, 999'000), u"2024-01-31T09:05:07Z"_s},
        {DateTime::fromMicrosSinceEpoch(-1), u"1969-12-31T23:59:59Z"_s},
        {DateTime::utc(812, 6, 1), u"0812-06-01T00:00:00Z"_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ravlo::formatEtaDateTime(c.time), c.expected);
        // The query form is the same text without its final Z, so the table serves both functions.
        EXPECT_EQ(ravlo::formatEtaQueryDateTime(c.time), c.expected.chopped(1));
    }
}

TEST_F(EtaDates, DateUsesTheValuesOwnFields)
{
    // Just after local midnight the UTC date is still the day before.
    const DateTime local = DateTime::local(2024, 1, 31, 0, 15, 0);
    EXPECT_EQ(ravlo::formatEtaDate(local), u"2024-01-31"_s);
    // Cairo is two hours ahead in January: 00:15 on the 31st is 22:15 UTC on the 30th.
    EXPECT_EQ(ravlo::formatEtaDate(local.toUtc()), u"2024-01-30"_s);
    EXPECT_EQ(ravlo::formatEtaDate(DateTime::local(2024, 8, 1, 0, 5, 0)), u"2024-08-01"_s);
    EXPECT_EQ(ravlo::formatEtaDate(DateTime::utc(2024, 8, 1, 23, 59, 59, 999'999)), u"2024-08-01"_s);
    EXPECT_EQ(ravlo::formatEtaDate(DateTime::utc(999, 2, 3)), u"0999-02-03"_s);
}

TEST_F(EtaDates, TruncatingToSecondsKeepsTheZoneFlag)
{
    struct Case
    {
        DateTime time;
        DateTime expected;
    };
    // Rounding goes down, not toward zero: -1'500'000 becomes -2'000'000, where plain integer
    // division would give -1'000'000.
    const Case cases[] = {
        {DateTime::utc(2024, 1, 31, 9, 5, 7, 123'456), DateTime::utc(2024, 1, 31, 9, 5, 7)},
        {DateTime::local(2024, 7, 15, 0, 0, 1, 999'999), DateTime::local(2024, 7, 15, 0, 0, 1)},
        {DateTime::utc(2024, 1, 31, 9, 5, 7), DateTime::utc(2024, 1, 31, 9, 5, 7)},
        // Before 1970 the fraction is still dropped toward the earlier second.
        {DateTime::fromMicrosSinceEpoch(-1, false), DateTime::fromMicrosSinceEpoch(-1'000'000, false)},
        {DateTime::fromMicrosSinceEpoch(-1'500'000), DateTime::fromMicrosSinceEpoch(-2'000'000)},
        {DateTime::fromMicrosSinceEpoch(-2'000'000), DateTime::fromMicrosSinceEpoch(-2'000'000)},
    };
    for (const auto &c : cases) {
        const DateTime t = ravlo::truncateToSeconds(c.time);
        EXPECT_EQ(t, c.expected) << c.time.toIso8601().toStdString();
        // Checked apart from the equality above, so a lost flag shows even if two equal instants
        // compare equal.
        EXPECT_EQ(t.isUtc(), c.time.isUtc());
        EXPECT_EQ(t.fields().microsecond, 0);
    }
}
