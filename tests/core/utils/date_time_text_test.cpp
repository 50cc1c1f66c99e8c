#include "core/utils/date_time.h"

#include <gtest/gtest.h>

#include <random>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {
namespace {

// The text as printf wrote it before the formatting was done by hand: stored times depend on
// every character staying the same.
QString printfIso8601(const DateTime &t)
{
    const DateTime::Fields f = t.fields();
    QString text = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d", f.year, f.month, f.day, f.hour, f.minute,
                                     f.second, f.microsecond / 1000);
    if (f.microsecond % 1000 != 0)
        text += QString::asprintf("%03d", f.microsecond % 1000);
    if (t.isUtc())
        text += u'Z';
    return text;
}

TEST(DateTimeText, WritesTheKnownForms)
{
    const struct
    {
        DateTime time;
        const char16_t *expected;
    } cases[] = {
        {DateTime::utc(2024, 1, 31, 9, 5, 0), u"2024-01-31T09:05:00.000Z"},
        {DateTime::utc(2024, 1, 31, 9, 5, 7, 123000), u"2024-01-31T09:05:07.123Z"},
        {DateTime::utc(2024, 1, 31, 9, 5, 7, 123456), u"2024-01-31T09:05:07.123456Z"},
        {DateTime::utc(2024, 1, 31, 9, 5, 7, 7), u"2024-01-31T09:05:07.000007Z"},
        {DateTime::utc(7, 3, 4, 0, 0, 0), u"0007-03-04T00:00:00.000Z"},
        {DateTime::utc(0, 1, 1, 0, 0, 0), u"0000-01-01T00:00:00.000Z"},
        {DateTime::utc(-1, 12, 31, 23, 59, 59, 999999), u"-001-12-31T23:59:59.999999Z"},
        {DateTime::utc(12345, 6, 7, 8, 9, 10), u"12345-06-07T08:09:10.000Z"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.time.toIso8601(), QString::fromUtf16(c.expected));
}

TEST(DateTimeText, MatchesPrintfOverGeneratedTimes)
{
    std::mt19937_64 random(20241215);
    // Around today, across the years 0 to 9999, and far out on both sides, where the year
    // takes more digits or a sign.
    const std::int64_t spans[] = {86'400'000'000LL * 366 * 60, 253'402'300'799'999'999LL, 7'000'000'000'000'000'000LL};
    for (const std::int64_t span : spans) {
        std::uniform_int_distribution<std::int64_t> micros(-span, span);
        for (int i = 0; i < 20'000; ++i) {
            std::int64_t m = micros(random);
            // Whole milliseconds half of the time: the shorter form.
            if (i % 2 == 0)
                m -= m % 1000;
            for (const bool utc : {true, false}) {
                const DateTime t = DateTime::fromMicrosSinceEpoch(m, utc);
                ASSERT_EQ(t.toIso8601(), printfIso8601(t)) << m << (utc ? " UTC" : " local");
            }
        }
    }
}

} // namespace
} // namespace ravlo
