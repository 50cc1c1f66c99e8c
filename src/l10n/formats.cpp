/*
 * Turns decimals, dates and times into Arabic or English display text, steered by one process-wide
 * language flag that useLocale sets and the formatting calls read each time. A date goes through
 * formatDate to the DateFormatters of the current language, whose DatePattern either writes the
 * fields itself or hands them to ICU. Numbers reach grouped as plain decimal text, already rounded
 * by the caller, and it adds separators, zeros, currency and direction marks. Other helpers wrap
 * text in invisible Unicode marks so that mixed Arabic and Latin text keeps its order. Call
 * useLocale before producing text, because strings already made don't follow a later change.
 */
#include "l10n/formats.h"

#include <QLocale>

#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace ravlo {

namespace {

// Switching this affects only texts made afterwards, so a view that keeps a formatted string has
// to ask for it again.
bool g_arabic = true;

// Isolates work in pairs: text opened with U+2066 or U+2068 must end with U+2069, or its direction
// runs on to the end of the paragraph.
constexpr char16_t kLtrIsolate = u'\u2066';
constexpr char16_t kFirstStrongIsolate = u'\u2068';
constexpr char16_t kPopIsolate = u'\u2069';
// The Egyptian pound in Arabic.
constexpr char16_t kEgpLabel[] = u"ج.م";

// --- dates -------------------------------------------------------------------------------------

enum class Pattern { dateTime, date, shortDate, dayTime, time, timeWithSeconds, longDate, count };

// One pattern of ICU's, rendered directly when it uses only the fields these skeletons give
// (year, month, day, hours, minutes, seconds and quoted or plain literals): ICU's own formatter
// costs several times as much per cell. Any other pattern is left to ICU.
class DatePattern
{
public:
    // The ICU formatter is built even for patterns that parse accepts, so a bad pattern or locale
    // throws here and not at the first repaint.
    DatePattern(const icu::UnicodeString &pattern, const icu::Locale &locale, const icu::DateFormatSymbols &symbols)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_icu = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
        check(status, "date format");
        // The formatter takes ownership of the zone it adopts, while getGMT returns an object ICU
        // owns, hence the clone. GMT keeps ICU from shifting a time that is already local.
        m_icu->adoptTimeZone(icu::TimeZone::getGMT()->clone());
        m_direct = parse(pattern, symbols);
    }

    // Expects local wall-clock fields; no zone conversion happens from here on.
    QString format(const DateTime::Fields &f)
    {
        if (!m_direct)
            return formatWithIcu(f);
        QString out;
        out.reserve(24);
        for (const Segment &segment : m_segments) {
            switch (segment.field) {
            case u'\0':
                out.append(segment.text);
                break;
            case u'y':
                // A two-letter year keeps the last two digits, so 2024 gives 24; other widths only
                // pad, so y gives 2024.
                appendNumber(out, segment.width == 2 ? f.year % 100 : f.year, segment.width);
                break;
            case u'M':
            case u'L':
                // Three or four letters mean a name, and parse has made sure that the list holds
                // twelve, so months 1 to 12 map to indexes 0 to 11.
                if (segment.width >= 3)
                    out.append(segment.names.at(f.month - 1));
                else
                    appendNumber(out, f.month, segment.width);
                break;
            case u'd':
                appendNumber(out, f.day, segment.width);
                break;
            case u'H':
                appendNumber(out, f.hour, segment.width);
                break;
            case u'm':
                appendNumber(out, f.minute, segment.width);
                break;
            case u's':
                appendNumber(out, f.second, segment.width);
                break;
            }
        }
        return out;
    }

    // The local wall time given to ICU as the same time of a GMT clock.
    QString formatWithIcu(const DateTime::Fields &f)
    {
        // Milliseconds since 1 January 1970, as UDate counts them. 01:30 on that day gives (1 * 60
        // + 30) * 60 = 5,400 seconds, or 5,400,000, which a GMT formatter prints as 01:30 again.
        // Microseconds are cut to whole milliseconds.
        const std::int64_t wallMillis =
            daysFromCivil(f.year, static_cast<unsigned>(f.month), static_cast<unsigned>(f.day)) * 86'400'000
            + ((f.hour * 60 + f.minute) * 60 + f.second) * std::int64_t(1000) + f.microsecond / 1000;
        icu::UnicodeString out;
        m_icu->format(static_cast<UDate>(wallMillis), out);
        // The buffer need not end in a null, so the length is passed along; QString copies the
        // characters before `out` goes away.
        return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
    }

    static void check(UErrorCode status, const char *what)
    {
        // Only a broken ICU installation gets here: the locales and skeletons are fixed.
        if (U_FAILURE(status))
            throw std::runtime_error(std::string("ICU ") + what + ": " + u_errorName(status));
    }

private:
    struct Segment
    {
        char16_t field = u'\0'; // u'\0' for literal text
        int width = 0;
        QString text;
        QStringList names; // month names for MMM and MMMM
    };

    // Pads with zeros up to the width and never cuts: 7 with width 2 gives "07", 2024 with width 1
    // gives "2024".
    static void appendNumber(QString &out, int value, int width)
    {
        // Room for the longest int, eleven characters with its sign, and the terminator. Widths
        // stay within 4 because parse refuses longer fields.
        char digits[12];
        const int n = std::snprintf(digits, sizeof digits, "%0*d", width, value);
        out.append(QLatin1StringView(digits, n));
    }

    static QStringList monthNames(const icu::DateFormatSymbols &symbols, char16_t field, int width)
    {
        int32_t count = 0;
        // Some languages inflect a month name beside a day number, so ICU keeps two sets: M asks
        // for the form used within a date, L for the form that stands alone.
        const auto context = field == u'L' ? icu::DateFormatSymbols::STANDALONE : icu::DateFormatSymbols::FORMAT;
        const auto length = width == 3 ? icu::DateFormatSymbols::ABBREVIATED : icu::DateFormatSymbols::WIDE;
        const icu::UnicodeString *names = symbols.getMonths(count, context, length);
        QStringList list;
        for (int32_t i = 0; i < count && i < 12; ++i)
            list.append(QString(reinterpret_cast<const QChar *>(names[i].getBuffer()), names[i].length()));
        return list;
    }

    // Splits the pattern into literal and field segments for format. False means that ICU has to
    // render it; segments gathered up to then stay behind but aren't used, since m_direct is then
    // false. As an example, "d MMM y" becomes five segments: day, space, month name, space, year.
    bool parse(const icu::UnicodeString &pattern, const icu::DateFormatSymbols &symbols)
    {
        const int32_t length = pattern.length();
        QString literal;
        // Literal characters collect until a field begins or the pattern ends; the exchange leaves
        // the buffer empty for the next run.
        auto flush = [&] {
            if (!literal.isEmpty())
                m_segments.push_back(Segment{u'\0', 0, std::exchange(literal, QString()), {}});
        };
        for (int32_t i = 0; i < length;) {
            const char16_t c = pattern.charAt(i);
            if (c == u'\'') {
                if (i + 1 < length && pattern.charAt(i + 1) == u'\'') {
                    literal.append(u'\'');
                    i += 2;
                    continue;
                }
                // Quoted text up to the closing quote; '' inside stands for one quote.
                for (++i; i < length; ++i) {
                    if (pattern.charAt(i) == u'\'') {
                        if (i + 1 < length && pattern.charAt(i + 1) == u'\'') {
                            literal.append(u'\'');
                            ++i;
                            continue;
                        }
                        break;
                    }
                    literal.append(QChar(pattern.charAt(i)));
                }
                // Steps over the closing quote, on which the inner loop stopped.
                ++i;
                continue;
            }
            if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
                int width = 0;
                while (i + width < length && pattern.charAt(i + width) == c)
                    ++width;
                const bool month = c == u'M' || c == u'L';
                // Unquoted letters are field codes in ICU, so a letter not handled here can't pass
                // as literal text. The weekday in the long date (EEEE) is such a case and sends
                // the whole pattern to ICU. A new field needs a case in format as well.
                if (!(month ? width <= 4 : (c == u'y' || c == u'd' || c == u'H' || c == u'm' || c == u's') && width <= 4))
                    return false;
                flush();
                Segment segment{c, width, {}, {}};
                if (month && width >= 3) {
                    segment.names = monthNames(symbols, c, width);
                    // format indexes this list by month number, so any other count goes to ICU.
                    if (segment.names.size() != 12)
                        return false;
                }
                m_segments.push_back(std::move(segment));
                i += width;
                continue;
            }
            literal.append(QChar(c));
            ++i;
        }
        flush();
        return true;
    }

    std::unique_ptr<icu::SimpleDateFormat> m_icu;
    std::vector<Segment> m_segments;
    bool m_direct = false;
};

// The patterns of one language, built on first use and kept. They render the local wall time
// that DateTime computes, so the time zone is the process's (TZ) and not ICU's cached one.
class DateFormatters
{
public:
    explicit DateFormatters(const char *localeId)
    {
        // One locale serves the pattern choice, the month names and the formatter, so the
        // numbers=latn keyword in the Arabic one holds for text rendered by ICU too.
        const icu::Locale locale(localeId);
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        // The generator is null when creation fails, so this check must come before `best` uses
        // it.
        DatePattern::check(status, "pattern generator");
        const icu::DateFormatSymbols symbols(locale, status);
        DatePattern::check(status, "date symbols");
        auto best = [&](const char16_t *skeleton) {
            icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
            DatePattern::check(status, "pattern");
            return pattern;
        };
        const icu::UnicodeString yMMMd = best(u"yMMMd");
        const icu::UnicodeString MMMd = best(u"MMMd");
        const icu::UnicodeString Hm = best(u"Hm");
        const icu::UnicodeString space(u" ");
        // In the order of the Pattern enumerators, which serve as indexes into m_patterns; a new
        // or moved enumerator needs the same change here. Date with time is joined from two
        // patterns by a plain space, which fixes the order as date, then time, in both languages.
        const icu::UnicodeString patterns[] = {
            yMMMd + space + Hm, yMMMd, MMMd, MMMd + space + Hm, Hm, best(u"Hms"), best(u"yMMMMEEEEd"),
        };
        for (const icu::UnicodeString &pattern : patterns)
            m_patterns.push_back(std::make_unique<DatePattern>(pattern, locale, symbols));
    }

    QString format(Pattern pattern, const DateTime &t)
    {
        return m_patterns.at(static_cast<std::size_t>(pattern))->format(t.toLocal().fields());
    }

private:
    std::vector<std::unique_ptr<DatePattern>> m_patterns;
};

// Each language's set is built the first time it is needed and then lives as long as the process,
// so switching back and forth doesn't build it again. If construction throws, the next call tries
// again.
DateFormatters &formatters()
{
    if (g_arabic) {
        static DateFormatters arabic("ar@numbers=latn");
        return arabic;
    }
    static DateFormatters english("en");
    return english;
}

QString formatDate(Pattern pattern, const std::optional<DateTime> &t)
{
    return t ? formatters().format(pattern, *t) : Formats::none();
}

// --- numbers -----------------------------------------------------------------------------------

// Writes plain decimal text ("-1234.5") as "-1,234.5" padded to at least `minFraction` fraction
// digits, then between the left-to-right marks in Arabic.
// A currency given before or after the number is separated from it by one space.
QString grouped(const std::string &plain, int minFraction, bool ltr, QStringView currencyBefore = {},
                QStringView currencyAfter = {})
{
    // The text needs at least one digit before the point, or intDigits - 1 wraps around. For
    // "-1234.5", intEnd is 5, intDigits 4 and fraction 1, which minFraction 2 raises to 2 shown
    // digits.
    const bool negative = !plain.empty() && plain.front() == '-';
    const std::size_t begin = negative ? 1 : 0;
    const std::size_t point = plain.find('.');
    const std::size_t intEnd = point == std::string::npos ? plain.size() : point;
    const std::size_t intDigits = intEnd - begin;
    const std::size_t fraction = point == std::string::npos ? 0 : plain.size() - point - 1;
    const std::size_t shownFraction = std::max(fraction, static_cast<std::size_t>(minFraction));

    // Sized once and written in place: lists format thousands of cells per repaint.
    const qsizetype currencySpace = currencyBefore.isEmpty() && currencyAfter.isEmpty() ? 0 : 1;
    // The size must match the writes below exactly, as nothing checks the pointer. "-1234.5" needs
    // 1 for the sign, 4 digits, (4 - 1) / 3 = 1 comma, the point and 2 decimals: 9 characters for
    // "-1,234.50". Only one space is counted, so pass a currency before or after, not both.
    QString out(currencyBefore.size() + currencyAfter.size() + currencySpace
                    + static_cast<qsizetype>((ltr ? 2 : 0) + (negative ? 1 : 0) + intDigits + (intDigits - 1) / 3 + 1
                                             + shownFraction),
                Qt::Uninitialized);
    char16_t *p = reinterpret_cast<char16_t *>(out.data());
    if (!currencyBefore.isEmpty()) {
        p = std::copy(currencyBefore.utf16(), currencyBefore.utf16() + currencyBefore.size(), p);
        *p++ = u' ';
    }
    if (ltr)
        *p++ = kLtrIsolate;
    if (negative)
        *p++ = u'-';
    for (std::size_t i = begin; i < intEnd; ++i) {
        // A comma goes in wherever a multiple of three digits remains, except at the front: in
        // "1234" before the 2, in "123" nowhere.
        if (i > begin && (intEnd - i) % 3 == 0)
            *p++ = u',';
        *p++ = static_cast<char16_t>(plain[i]);
    }
    *p++ = u'.';
    for (std::size_t i = 0; i < shownFraction; ++i)
        *p++ = i < fraction ? static_cast<char16_t>(plain[point + 1 + i]) : u'0';
    if (ltr)
        *p++ = kPopIsolate;
    if (!currencyAfter.isEmpty()) {
        *p++ = u' ';
        std::copy(currencyAfter.utf16(), currencyAfter.utf16() + currencyAfter.size(), p);
    }
    return out;
}

} // namespace

void Formats::useLocale(const QLocale &locale)
{
    g_arabic = locale.language() == QLocale::Arabic;
    // The toolkit's own texts (the calendar's months and day numbers) follow the interface language
    // rather than the system's. Its Egyptian Arabic writes Arabic-Indic digits; the Emirates' has
    // the same month names with Latin digits.
    QLocale::setDefault(g_arabic ? QLocale(QLocale::Arabic, QLocale::UnitedArabEmirates)
                                 : QLocale(QLocale::English, QLocale::UnitedStates));
}

QString Formats::language()
{
    return g_arabic ? QStringLiteral("ar") : QStringLiteral("en");
}

bool Formats::isArabic()
{
    return g_arabic;
}

QString Formats::dateTime(const std::optional<DateTime> &t)
{
    return formatDate(Pattern::dateTime, t);
}

QString Formats::date(const std::optional<DateTime> &t)
{
    return formatDate(Pattern::date, t);
}

QString Formats::shortDate(const std::optional<DateTime> &t)
{
    return formatDate(Pattern::shortDate, t);
}

QString Formats::dayTime(const std::optional<DateTime> &t)
{
    return formatDate(Pattern::dayTime, t);
}

QString Formats::time(const std::optional<DateTime> &t)
{
    return formatDate(Pattern::time, t);
}

QString Formats::timeWithSeconds(const std::optional<DateTime> &t)
{
    return formatDate(Pattern::timeWithSeconds, t);
}

QString Formats::longDate(const DateTime &t)
{
    return formatDate(Pattern::longDate, t);
}

// A t later than now gives a negative difference, which also falls under the first test and shows
// seconds.
QString Formats::relative(const std::optional<DateTime> &t, const DateTime &now)
{
    if (!t)
        return none();
    const std::int64_t micros = now.since(*t).count();
    // Integer division truncates toward zero, as the whole minutes and hours are counted.
    if (micros / 60'000'000 < 1)
        return timeWithSeconds(t);
    // Comparing the day of the month is enough, since two times less than 24 hours apart with the
    // same day number share a date. At 00:10, a time of 23:50 is only 20 minutes old but shows its
    // date.
    if (micros / 3'600'000'000 < 24 && t->toLocal().fields().day == now.toLocal().fields().day)
        return time(t);
    return dateTime(t);
}

QString Formats::dateRange(const DateTime &from, const DateTime &to, const AppLocalizations &, const Clock &clock)
{
    const int year = clock.now().toLocal().fields().year;
    // Both ends share one pattern: a range from December to January shows the year on both sides.
    const Pattern pattern = from.toLocal().fields().year == year && to.toLocal().fields().year == year
        ? Pattern::shortDate
        : Pattern::date;
    DateFormatters &f = formatters();
    return f.format(pattern, from) + u" \u2013 " + f.format(pattern, to);
}

QString Formats::amount(const Decimal &v)
{
    // 0.123456 becomes 0.12346, and -0.000001 becomes 0.00 instead of -0.00.
    const Decimal rounded = v.rounded(5);
    // A value that rounds to zero is written without a sign.
    return grouped(rounded.isZero() ? std::string("0") : rounded.toPlainString(), 2, g_arabic);
}

QString Formats::moneyAmount(const Decimal &v)
{
    return grouped(v.toFixed(2), 2, g_arabic);
}

QString Formats::money(const Decimal &v, const QString &currency)
{
    // The currency follows the number and stays outside the left-to-right marks, so that it takes
    // its place in the Arabic text; only the number is held left to right.
    if (g_arabic)
        return grouped(v.toFixed(2), 2, true, {}, currency == u"EGP" ? QStringView(kEgpLabel) : QStringView(currency));
    return grouped(v.toFixed(2), 2, false, currency);
}

QString Formats::currencyLabel(const QString &code)
{
    if (g_arabic && code == u"EGP")
        return QString::fromUtf16(kEgpLabel);
    return code;
}

QString Formats::ltr(const QString &text)
{
    if (!g_arabic)
        return text;
    return QChar(kLtrIsolate) + text + QChar(kPopIsolate);
}

QString Formats::isolate(const QString &text)
{
    // An empty text stays empty, so callers can still test the result with isEmpty.
    if (text.isEmpty())
        return text;
    return QChar(kFirstStrongIsolate) + text + QChar(kPopIsolate);
}

QString Formats::join(const QStringList &parts, const QString &separator)
{
    QStringList kept;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            kept.append(part);
    }
    // With no parts left, value(0) gives an empty string where first() would fail.
    if (kept.size() < 2)
        return kept.value(0); // alone, a part takes the direction of wherever it is shown
    for (QString &part : kept)
        part = isolate(part);
    return kept.join(separator);
}

} // namespace ravlo
