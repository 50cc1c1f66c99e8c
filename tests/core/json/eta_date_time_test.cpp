/*
 * Runs parseEtaDateTime over tables of accepted, refused and overflowing texts and compares each
 * result with a DateTime built from its parts. A text with a T but no zone is read as UTC, while a
 * text with neither is read as local time. The local cases need a known time zone, so they use a
 * fixture that skips them when the process does not run on Cairo time.
 */
#include "core/json/eta_date_time.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

// Local times are checked in Africa/Cairo: UTC+2 in winter, UTC+3 in summer (from 2023 on).
class ParseEtaLocalDateTime : public ::testing::Test
{
protected:
    // GoogleTest calls this before each test of the fixture, and a skip here keeps the test body
    // from running.
    void SetUp() override
    {
        // Both seasons are probed. A zone fixed at UTC+2 passes the January check, where midnight
        // is 22:00 UTC of the day before, but fails the July one, where it must be 21:00.
        if (DateTime::local(2024, 1, 15) != DateTime::utc(2024, 1, 14, 22).toLocal()
            || DateTime::local(2024, 7, 15) != DateTime::utc(2024, 7, 14, 21).toLocal())
            GTEST_SKIP() << "needs TZ=Africa/Cairo";
    }
};

} // namespace

TEST(ParseEtaDateTime, ReadsTheAuthorityForms)
{
    struct Case
    {
        QString text;
        DateTime expected;
    };
    // Fraction digits after the sixth are cut, not rounded: .1234567 gives 123456 microseconds. An
    // offset is subtracted and may change the date: 01:05 at +02:30 is 22:35 UTC on the day
    // before, and 23:05 at -01:00 on 31 January is 00:05 on 1 February.
    const Case cases[] = {
        {u"2024-01-31T09:05:00"_s, DateTime::utc(2024, 1, 31, 9, 5, 0)},
        {u"2024-01-31T09:05:00Z"_s, DateTime::utc(2024, 1, 31, 9, 5, 0)},
        {u"  2024-01-31T09:05:00Z \n"_s, DateTime::utc(2024, 1, 31, 9, 5, 0)},
        {u"2024-01-31T09:05:00.1234567"_s, DateTime::utc(2024, 1, 31, 9, 5, 0, 123456)},
        {u"2024-01-31T09:05:00.1234567891Z"_s, DateTime::utc(2024, 1, 31, 9, 5, 0, 123456)},
        {u"2024-01-31T09:05:00.5"_s, DateTime::utc(2024, 1, 31, 9, 5, 0, 500000)},
        {u"2024-01-31T09:05:00,25Z"_s, DateTime::utc(2024, 1, 31, 9, 5, 0, 250000)},
        {u"2024-01-31T09:05:00+02:00"_s, DateTime::utc(2024, 1, 31, 7, 5, 0)},
        {u"2024-01-31T09:05:00+0200"_s, DateTime::utc(2024, 1, 31, 7, 5, 0)},
        {u"2024-01-31T01:05:00+02:30"_s, DateTime::utc(2024, 1, 30, 22, 35, 0)},
        {u"2024-01-31T23:05:00-01:00"_s, DateTime::utc(2024, 2, 1, 0, 5, 0)},
        {u"2024-01-31T09:05"_s, DateTime::utc(2024, 1, 31, 9, 5, 0)},
        {u"2024-01-31T09"_s, DateTime::utc(2024, 1, 31, 9, 0, 0)},
        {u"20240131T090500Z"_s, DateTime::utc(2024, 1, 31, 9, 5, 0)},
        {u"2024-01-31T09:05:00 Z"_s, DateTime::utc(2024, 1, 31, 9, 5, 0)},
        {u"+2024-01-31T09:05:00Z"_s, DateTime::utc(2024, 1, 31, 9, 5, 0)},
        {u"002024-01-31T09:05:00Z"_s, DateTime::utc(2024, 1, 31, 9, 5, 0)},
        {u"2024-07-15 10:30:00Z"_s, DateTime::utc(2024, 7, 15, 10, 30, 0)},
    };
    for (const Case &c : cases) {
        const auto parsed = parseEtaDateTime(c.text);
        // The dereference below needs a value, so a refused text ends the test here.
        ASSERT_TRUE(parsed.has_value()) << c.text.toStdString();
        EXPECT_EQ(*parsed, c.expected) << c.text.toStdString() << " gave " << parsed->toIso8601().toStdString();
    }
}

TEST_F(ParseEtaLocalDateTime, ReadsTextsWithoutTAsLocalTime)
{
    struct Case
    {
        QString text;
        DateTime expected;
    };
    // The same clock reading moves by two hours in January and by three in July: 10:30 becomes
    // 08:30 UTC on 31 January and 07:30 UTC on 15 July.
    const Case cases[] = {
        {u"2024-01-31"_s, DateTime::utc(2024, 1, 30, 22, 0, 0)},
        {u"2024-07-15"_s, DateTime::utc(2024, 7, 14, 21, 0, 0)},
        {u"20240715"_s, DateTime::utc(2024, 7, 14, 21, 0, 0)},
        {u"2024-07-15 10:30:00"_s, DateTime::utc(2024, 7, 15, 7, 30, 0)},
        {u"2024-01-31 10:30"_s, DateTime::utc(2024, 1, 31, 8, 30, 0)},
    };
    for (const Case &c : cases) {
        const auto parsed = parseEtaDateTime(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text.toStdString();
        EXPECT_EQ(*parsed, c.expected) << c.text.toStdString() << " gave " << parsed->toIso8601().toStdString();
    }
}

TEST_F(ParseEtaLocalDateTime, PlainDatesAreLocalMidnight)
{
    // The result is an optional. An empty one equals no DateTime, so a refused text fails here
    // without a separate check.
    EXPECT_EQ(parseEtaDateTime(u"2024-07-15"), DateTime::local(2024, 7, 15).toUtc());
    EXPECT_EQ(parseEtaDateTime(u"2024-01-15"), DateTime::local(2024, 1, 15).toUtc());
}

TEST(ParseEtaDateTime, RefusesWhatIsNotADateTime)
{
    const QString texts[] = {
        u""_s,
        u"   "_s,
        u"2024-01-31T09:05:00+02"_s, // the appended Z spoils the zone without minutes
        u"2024-01-31T09:05:00z"_s,
        u"2024-01-31T09:05:00.Z"_s,
        u"2024-01-31T"_s,
        u"2024-01-31T9:05"_s,
        u"2024-1-31"_s,
        u"24-01-31"_s,
        u"1234567-01-31"_s,
        u"2024/01/31"_s,
        u"31-01-2024"_s,
        u"2024-01-31 "_s + QChar(u'x'),
        u"2024-01-31T09:05:00Z junk"_s,
        u"2024-01-31T09:05:00+02:00:00"_s,
        u"not a date"_s,
        u"2024-\u0661\u0662-31"_s,
        u"-999999-01-01T00:00:00Z"_s, // beyond the widest instant
    };
    for (const QString &text : texts)
        EXPECT_FALSE(parseEtaDateTime(text).has_value()) << text.toStdString();
    // An absent text gives an absent result, so optional fields can be passed on without a check
    // first.
    EXPECT_FALSE(parseEtaDateTime(std::optional<QString>()).has_value());
}

TEST(ParseEtaDateTime, CarriesOverflowingFieldsAsACalendarDoes)
{
    // February 2024 has 29 days, so day 30 lands on 1 March.
    EXPECT_EQ(parseEtaDateTime(u"2024-02-30T00:00:00Z"), DateTime::utc(2024, 3, 1));
    // Month 13 of 2023 is January 2024, and hour 24 then moves the 1st on to the 2nd.
    EXPECT_EQ(parseEtaDateTime(u"2023-13-01T24:00:00Z"), DateTime::utc(2024, 1, 2));
    // The expected count is 100,000,000 days of 86,400,000,000 microseconds each, which still fits
    // a signed 64-bit integer.
    EXPECT_EQ(parseEtaDateTime(u"275760-09-13T00:00:00Z"), DateTime::fromMicrosSinceEpoch(8'640'000'000'000'000'000));
}
