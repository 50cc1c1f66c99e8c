/*
 * Tests parseIso8601DateTime, which gives UTC for a text with a zone and local time for one
 * without. Tables cover accepted and refused texts, and a round trip feeds the output of
 * DateTime::toIso8601 back in. The tests share a fixture that skips them unless midnight on 15
 * January 2024 is 22:00 UTC of the day before.
 */
#include "core/json/eta_date_time.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

class ParseIso8601DateTime : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (DateTime::local(2024, 1, 15) != DateTime::utc(2024, 1, 14, 22).toLocal())
            GTEST_SKIP() << "needs TZ=Africa/Cairo";
    }
};

} // namespace

TEST_F(ParseIso8601DateTime, AZoneGivesUtcAndNoZoneGivesLocalTime)
{
    struct Case
    {
        QString text;
        DateTime expected;
    };
    // The lower-case z and the offset without minutes are accepted here, though parseEtaDateTime
    // refuses both. A seventh fraction digit is cut, and .000250 is 250 microseconds.
    const Case cases[] = {
        {u"2024-01-31T09:05:00.000Z"_s, DateTime::utc(2024, 1, 31, 9, 5)},
        {u"2024-01-31T09:05:00z"_s, DateTime::utc(2024, 1, 31, 9, 5)},
        {u"2024-01-31T09:05:00+02:00"_s, DateTime::utc(2024, 1, 31, 7, 5)},
        {u"2024-01-31T09:05:00+02"_s, DateTime::utc(2024, 1, 31, 7, 5)},
        {u"2024-01-31T09:05:00.1234567Z"_s, DateTime::utc(2024, 1, 31, 9, 5, 0, 123456)},
        {u"2024-01-31T09:05:00.000"_s, DateTime::local(2024, 1, 31, 9, 5)},
        {u"20240131T0905"_s, DateTime::local(2024, 1, 31, 9, 5)},
        {u"2024-01-31"_s, DateTime::local(2024, 1, 31)},
        {u"2024-01-31T09:05:00.000250"_s, DateTime::local(2024, 1, 31, 9, 5, 0, 250)},
    };
    for (const Case &c : cases) {
        const auto parsed = parseIso8601DateTime(c.text);
        ASSERT_TRUE(parsed) << c.text.toStdString();
        EXPECT_EQ(*parsed, c.expected) << c.text.toStdString() << " gave " << parsed->toIso8601().toStdString();
    }
}

TEST_F(ParseIso8601DateTime, RefusesWhatIsNotTheSyntax)
{
    // Spaces at either end are not trimmed, so they make the text invalid.
    for (const QString &text : {u""_s, u" 2024-01-31"_s, u"2024-01-31 "_s, u"31/01/2024"_s, u"2024-01-31T"_s,
                                u"2024-01-31T09:05:00Zx"_s, u"soon"_s})
        EXPECT_FALSE(parseIso8601DateTime(text)) << text.toStdString();
}

TEST_F(ParseIso8601DateTime, ReadsBackWhatDateTimeWrites)
{
    // 7 microseconds need their leading zeros and 999999 needs all six digits to survive the trip.
    // UTC and local values are mixed so that the written zone, or its absence, is tested as well.
    for (const DateTime &t : {DateTime::utc(2024, 1, 31, 9, 5, 0, 7), DateTime::local(2024, 7, 15, 23, 59, 59, 999999),
                              DateTime::utc(1999, 12, 31), DateTime::local(2000, 2, 29, 12)})
        EXPECT_EQ(parseIso8601DateTime(t.toIso8601()), t) << t.toIso8601().toStdString();
}
