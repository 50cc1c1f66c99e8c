/*
 * Checks how Formats turns decimals, money and instants into display text in English and Arabic.
 * The formatting language is static state set through Formats::useLocale, so a test picks a
 * language before it compares text, and the fixture puts Arabic back afterwards. Local times
 * depend on the process time zone, which the fixture holds at Cairo and two tests override with
 * UTC. Most expectations are literal strings; the last test instead compares against patterns that
 * ICU builds itself, so both sides must agree on zone and digits.
 */
#include "l10n/formats.h"

#include "l10n/app_localizations.h"
#include "support/scoped_time_zone.h"
#include "support/test_values.h"

#include <QLocale>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

#include "languages.h"

#include <gtest/gtest.h>

namespace ravlo {
namespace {

using test::dec;

// Opens a left-to-right isolate (U+2066). Expected Arabic strings pair it with kPdi, so a number
// keeps its order inside right-to-left text.
const QString kLri = QStringLiteral("\u2066");

// Each test starts in Cairo's time zone and ends with the default Arabic formatting language.
class FormatsTest : public ::testing::Test
{
protected:
    // The language outlives the fixture object, so without this reset a test that ends in English
    // would leak it into the next one.
    void TearDown() override { Formats::useLocale(QLocale(QLocale::Arabic)); }
    static void english() { Formats::useLocale(QLocale(QLocale::English, QLocale::UnitedStates)); }
    static void arabic() { Formats::useLocale(QLocale(QLocale::Arabic, QLocale::Egypt)); }

    // As a member it is set up before the test body and lives until after TearDown, so the whole
    // body sees Cairo time.
    test::ScopedTimeZone m_zone{"Africa/Cairo"};
};

TEST_F(FormatsTest, LanguageIsArabicForAnyArabicLocaleAndEnglishOtherwise)
{
    // Read before any useLocale call, so it relies on Arabic being the starting language, or on
    // the reset in TearDown when another test ran earlier.
    EXPECT_EQ(Formats::language(), u"ar");
    // Only the language part counts: ar_MA gives Arabic whatever the country, while French and the
    // C locale fall back to English.
    const std::pair<QLocale, const char16_t *> cases[] = {
        {QLocale(QLocale::Arabic, QLocale::SaudiArabia), u"ar"},
        {QLocale(QStringLiteral("ar_MA")), u"ar"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), u"en"},
        {QLocale(QLocale::French, QLocale::France), u"en"},
        {QLocale::c(), u"en"},
    };
    for (const auto &[locale, language] : cases) {
        Formats::useLocale(locale);
        EXPECT_EQ(Formats::language(), QStringView(language)) << locale.name().toStdString();
        EXPECT_EQ(Formats::isArabic(), QStringView(language) == u"ar");
    }
}

TEST_F(FormatsTest, AmountsRoundHalfAwayFromZeroToTwoToFiveDecimals)
{
    // Rounding happens at five decimals, then trailing zeros go until two are left: 2.000001
    // becomes 2.00000 and prints 2.00. A half moves away from zero, so -0.000005 gives -0.00001,
    // while -0.000001 rounds to zero and loses its minus. -999999.999995 carries through to a new
    // digit group. The longest value has more digits than a double can hold exactly.
    const std::pair<const char *, const char16_t *> cases[] = {
        {"1234", u"1,234.00"},
        {"12.5", u"12.50"},
        {"0.123456", u"0.12346"},
        {"2.000001", u"2.00"},
        {"-0.000001", u"0.00"},
        {"0.000005", u"0.00001"},
        {"-0.000005", u"-0.00001"},
        {"1234567.891", u"1,234,567.891"},
        {"-1.5", u"-1.50"},
        {"-999999.999995", u"-1,000,000.00"},
        {"123", u"123.00"},
        {"100000000000000000000000000000000000000000.5", u"100,000,000,000,000,000,000,000,000,000,000,000,000,000.50"},
    };
    english();
    for (const auto &[value, text] : cases)
        EXPECT_EQ(Formats::amount(dec(value)), QStringView(text)) << value;
    arabic();
    // Arabic keeps the same digits, commas and minus sign as English; only the isolate marks
    // around them are added.
    for (const auto &[value, text] : cases)
        EXPECT_EQ(Formats::amount(dec(value)), kLri + QStringView(text) + kPdi) << value;
}

TEST_F(FormatsTest, MoneyHasTwoDecimalsAndItsCurrency)
{
    // Money always rounds to exactly two decimals, unlike amount: 0.005 gives 0.01, and -0.004
    // gives 0.00 without a minus.
    english();
    EXPECT_EQ(Formats::money(dec("0.005")), u"EGP 0.01");
    EXPECT_EQ(Formats::money(dec("1234.5")), u"EGP 1,234.50");
    EXPECT_EQ(Formats::money(dec("-3")), u"EGP -3.00");
    EXPECT_EQ(Formats::money(dec("-0.004")), u"EGP 0.00");
    EXPECT_EQ(Formats::money(dec("1000000"), QStringLiteral("USD")), u"USD 1,000,000.00");
    EXPECT_EQ(Formats::moneyAmount(dec("-1234.555")), u"-1,234.56");
    EXPECT_EQ(Formats::currencyLabel(QStringLiteral("EGP")), u"EGP");

    arabic();
    // In Arabic the label follows the number and stays outside the isolate. EGP gets an Arabic
    // label, while USD and EUR keep their codes.
    EXPECT_EQ(Formats::money(dec("0.005")), kLri + u"0.01" + kPdi + u" ج.م");
    EXPECT_EQ(Formats::money(dec("99.999"), QStringLiteral("USD")), kLri + u"100.00" + kPdi + u" USD");
    EXPECT_EQ(Formats::moneyAmount(dec("1234.5")), kLri + u"1,234.50" + kPdi);
    EXPECT_EQ(Formats::currencyLabel(QStringLiteral("EGP")), u"ج.م");
    EXPECT_EQ(Formats::currencyLabel(QStringLiteral("EUR")), u"EUR");
}

TEST_F(FormatsTest, MissingValuesAreAnEmDashInBothLanguages)
{
    const QString dash = QStringLiteral("\u2014");
    for (bool inArabic : {false, true}) {
        inArabic ? arabic() : english();
        // The dash must come back bare: no currency label, and no isolate marks in Arabic either.
        EXPECT_EQ(Formats::amount(std::optional<Decimal>()), dash);
        EXPECT_EQ(Formats::money(std::optional<Decimal>()), dash);
        EXPECT_EQ(Formats::moneyAmount(std::optional<Decimal>()), dash);
        const std::optional<DateTime> none;
        for (const QString &text : {Formats::dateTime(none), Formats::date(none), Formats::shortDate(none),
                                    Formats::dayTime(none), Formats::time(none), Formats::timeWithSeconds(none),
                                    Formats::relative(none, DateTime::utc(2024, 1, 1))})
            EXPECT_EQ(text, dash);
    }
}

TEST_F(FormatsTest, DirectionMarksWrapNumbersInArabicAndNamesInBothLanguages)
{
    english();
    EXPECT_EQ(Formats::ltr(QStringLiteral("INV-1")), u"INV-1");
    // isolate marks text in both languages because a name can run either way; the first-strong
    // mark lets the name's own letters decide. ltr adds marks only in Arabic.
    EXPECT_EQ(Formats::isolate(QStringLiteral("شركة")), kFsi + u"شركة" + kPdi);
    // Empty text must stay empty instead of becoming a pair of invisible marks.
    EXPECT_EQ(Formats::isolate(QString()), u"");
    arabic();
    EXPECT_EQ(Formats::ltr(QStringLiteral("INV-1")), kLri + u"INV-1" + kPdi);
    EXPECT_EQ(Formats::isolate(QStringLiteral("Office")), kFsi + u"Office" + kPdi);
    EXPECT_EQ(Formats::isolate(QString()), u"");
}

TEST_F(FormatsTest, DatesAndTimesUseTheLocalePatternsWithLatinDigits)
{
    // 09:05:07 in Cairo (UTC+2 in winter).
    const DateTime t = DateTime::utc(2024, 1, 31, 7, 5, 7, 999'999);
    english();
    EXPECT_EQ(Formats::dateTime(t), u"Jan 31, 2024 09:05");
    EXPECT_EQ(Formats::date(t), u"Jan 31, 2024");
    EXPECT_EQ(Formats::shortDate(t), u"Jan 31");
    EXPECT_EQ(Formats::dayTime(t), u"Jan 31 09:05");
    EXPECT_EQ(Formats::time(t), u"09:05");
    // The instant carries 999,999 microseconds, so this also shows that seconds are cut, not
    // rounded up to 08.
    EXPECT_EQ(Formats::timeWithSeconds(t), u"09:05:07");
    arabic();
    EXPECT_EQ(Formats::dateTime(t), u"31 يناير 2024 09:05");
    EXPECT_EQ(Formats::date(t), u"31 يناير 2024");
    EXPECT_EQ(Formats::shortDate(t), u"31 يناير");
    EXPECT_EQ(Formats::dayTime(t), u"31 يناير 09:05");
    EXPECT_EQ(Formats::time(t), u"09:05");
    EXPECT_EQ(Formats::timeWithSeconds(t), u"09:05:07");
}

TEST_F(FormatsTest, LocalTimeFollowsTheProcessTimeZoneAcrossDaylightSaving)
{
    english();
    // Summer time (UTC+3) from 2024-04-26 00:00, which became 01:00.
    EXPECT_EQ(Formats::dateTime(DateTime::utc(2024, 4, 25, 21, 59)), u"Apr 25, 2024 23:59");
    EXPECT_EQ(Formats::dateTime(DateTime::utc(2024, 4, 25, 22, 0)), u"Apr 26, 2024 01:00");
    // The same instant now reads 22:00 on the 25th, so the zone must be looked up at each call,
    // not remembered from the Cairo lines above.
    const test::ScopedTimeZone utc("UTC");
    EXPECT_EQ(Formats::dateTime(DateTime::utc(2024, 4, 25, 22, 0)), u"Apr 25, 2024 22:00");
}

TEST_F(FormatsTest, RelativeShowsSecondsTimeOrFullDate)
{
    english();
    const DateTime now = DateTime::local(2024, 1, 31, 9, 5, 7);
    struct Case
    {
        const char *name;
        DateTime t;
        DateTime now;
        const char16_t *text;
    };
    // Less than a minute old, or in the future, shows seconds; older on the same local date shows
    // hours and minutes; another date shows the full date. For 59.9 s, 09:05:07 minus 59.9 s is
    // 09:04:07.1, printed as 09:04:07.
    const Case cases[] = {
        {"30 s ago", now.addSecs(-30), now, u"09:04:37"},
        {"59.9 s ago", now.addMicros(-59'900'000), now, u"09:04:07"},
        {"2 min in the future", now.addSecs(120), now, u"09:07:07"},
        {"2 h ago, same day", now.addSecs(-7200), now, u"07:05"},
        {"2 h ago, yesterday", DateTime::local(2024, 1, 30, 23, 30), DateTime::local(2024, 1, 31, 1, 30),
         u"Jan 30, 2024 23:30"},
        {"a day ago", now.addSecs(-86'400), now, u"Jan 30, 2024 09:05"},
        {"same day of another month", DateTime::local(2023, 12, 31, 9, 0), now, u"Dec 31, 2023 09:00"},
        // 23:30 summer time and 23:45 after the clocks went back to 23:00: 75 minutes, same day.
        {"across the end of summer time", DateTime::utc(2024, 10, 31, 20, 30), DateTime::utc(2024, 10, 31, 21, 45),
         u"23:30"},
        // 23:50 and 01:10 after the clocks jumped: 20 minutes, but another day.
        {"across the start of summer time", DateTime::utc(2024, 4, 25, 21, 50), DateTime::utc(2024, 4, 25, 22, 10),
         u"Apr 25, 2024 23:50"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Formats::relative(c.t, c.now), QStringView(c.text)) << c.name;
    arabic();
    EXPECT_EQ(Formats::relative(now.addSecs(-7200), now), u"07:05");
}

TEST_F(FormatsTest, DateRangeOmitsTheYearOnlyWhenBothEndsAreThisYear)
{
    // "This year" comes from this clock, not the real date, so the expectations hold in any year.
    const ManualClock clock(DateTime::utc(2024, 6, 15, 10, 0));
    // The localization is an argument while month names follow useLocale, so both have to be
    // switched together.
    const AppLocalizations &en = AppLocalizationsEn::instance();
    const AppLocalizations &ar = AppLocalizationsAr::instance();
    english();
    EXPECT_EQ(Formats::dateRange(DateTime::local(2024, 1, 1), DateTime::local(2024, 1, 31), en, clock),
              u"Jan 1 \u2013 Jan 31");
    EXPECT_EQ(Formats::dateRange(DateTime::local(2023, 12, 1), DateTime::local(2024, 1, 31), en, clock),
              u"Dec 1, 2023 \u2013 Jan 31, 2024");
    EXPECT_EQ(Formats::dateRange(DateTime::local(2024, 12, 1), DateTime::local(2025, 1, 31), en, clock),
              u"Dec 1, 2024 \u2013 Jan 31, 2025");
    arabic();
    EXPECT_EQ(Formats::dateRange(DateTime::local(2024, 1, 1), DateTime::local(2024, 1, 31), ar, clock),
              u"1 يناير \u2013 31 يناير");
    EXPECT_EQ(Formats::dateRange(DateTime::local(2023, 12, 1), DateTime::local(2024, 1, 31), ar, clock),
              u"1 ديسمبر 2023 \u2013 31 يناير 2024");
}

// ICU's own formatter for a skeleton, in UTC (ICU's built-in zone data may be older than the
// system's).
QString icuFormat(const char *locale, const char16_t *skeleton, const DateTime &t)
{
    UErrorCode status = U_ZERO_ERROR;
    // createInstance hands ownership to the caller, hence the unique_ptr.
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu::Locale(locale), status));
    // A skeleton only names the wanted fields; getBestPattern puts them in the locale's order, so
    // yMMMd yields "Jan 31, 2024" in English.
    icu::SimpleDateFormat format(generator->getBestPattern(icu::UnicodeString(skeleton), status), icu::Locale(locale),
                                 status);
    EXPECT_TRUE(U_SUCCESS(status));
    // getGMT returns a shared zone that must not be deleted, while adoptTimeZone takes ownership,
    // so it is given a clone.
    format.adoptTimeZone(icu::TimeZone::getGMT()->clone());
    icu::UnicodeString out;
    format.format(static_cast<UDate>(t.millisSinceEpoch()), out);
    // The ICU buffer need not end in a null, so the length is passed; QString copies the
    // characters before out is destroyed.
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

TEST_F(FormatsTest, DatesMatchIcuForEveryMonthAndHourInBothLanguages)
{
    // Formats follows the process zone and icuFormat uses GMT, so the two agree only under UTC.
    const test::ScopedTimeZone utc("UTC");
    // The numbers keyword makes ICU write Latin digits in Arabic, as Formats does.
    for (const char *locale : {"en", "ar@numbers=latn"}) {
        locale[0] == 'a' ? arabic() : english();
        for (int month = 1; month <= 12; ++month) {
            // Varies all fields together while staying within valid dates: month 1 gives
            // 2024-01-03 01:04:01 and month 12 gives 2023-12-25 23:48:12.
            const DateTime t = DateTime::utc(2023 + month % 3, month, 1 + month * 2, month * 2 - 1, month * 4, month);
            SCOPED_TRACE(std::string(locale) + " " + t.toIso8601().toStdString());
            EXPECT_EQ(Formats::date(t), icuFormat(locale, u"yMMMd", t));
            EXPECT_EQ(Formats::shortDate(t), icuFormat(locale, u"MMMd", t));
            EXPECT_EQ(Formats::time(t), icuFormat(locale, u"Hm", t));
            EXPECT_EQ(Formats::timeWithSeconds(t), icuFormat(locale, u"Hms", t));
            // dateTime is date and time joined by one space, so the two ICU results are joined the
            // same way instead of asking for a combined skeleton.
            EXPECT_EQ(Formats::dateTime(t), icuFormat(locale, u"yMMMd", t) + u' ' + icuFormat(locale, u"Hm", t));
        }
    }
}

} // namespace
} // namespace ravlo
