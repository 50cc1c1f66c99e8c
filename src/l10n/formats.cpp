#include "l10n/formats.h"

#include <QLocale>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>

namespace ravlo {

namespace {

bool g_arabic = true;

constexpr char16_t kLtrIsolate = u'\u2066';
constexpr char16_t kFirstStrongIsolate = u'\u2068';
constexpr char16_t kPopIsolate = u'\u2069';

// --- dates -------------------------------------------------------------------------------------

enum class Pattern { dateTime, date, shortDate, dayTime, time, timeWithSeconds, count };

// The formatters of one language, built on first use and kept. They run in GMT on the local wall
// time computed by DateTime, so the time zone is the process's (TZ) and not ICU's cached one.
class DateFormatters
{
public:
    explicit DateFormatters(const char *localeId)
    {
        const icu::Locale locale(localeId);
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        check(status, "pattern generator");
        auto best = [&](const char16_t *skeleton) {
            icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
            check(status, "pattern");
            return pattern;
        };
        const icu::UnicodeString yMMMd = best(u"yMMMd");
        const icu::UnicodeString MMMd = best(u"MMMd");
        const icu::UnicodeString Hm = best(u"Hm");
        const icu::UnicodeString space(u" ");
        const std::array<icu::UnicodeString, static_cast<int>(Pattern::count)> patterns = {
            yMMMd + space + Hm, yMMMd, MMMd, MMMd + space + Hm, Hm, best(u"Hms"),
        };
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            m_formats[i] = std::make_unique<icu::SimpleDateFormat>(patterns[i], locale, status);
            check(status, "date format");
            m_formats[i]->adoptTimeZone(icu::TimeZone::getGMT()->clone());
        }
    }

    QString format(Pattern pattern, const DateTime &t)
    {
        const DateTime::Fields f = t.toLocal().fields();
        const std::int64_t millis = daysFromCivil(f.year, static_cast<unsigned>(f.month), static_cast<unsigned>(f.day))
                * 86'400'000
            + ((f.hour * 60 + f.minute) * 60 + f.second) * std::int64_t(1000) + f.microsecond / 1000;
        m_out.remove();
        m_formats[static_cast<std::size_t>(pattern)]->format(static_cast<UDate>(millis), m_out);
        return QString(reinterpret_cast<const QChar *>(m_out.getBuffer()), m_out.length());
    }

private:
    static void check(UErrorCode status, const char *what)
    {
        // Only a broken ICU installation gets here: the locales and skeletons are fixed.
        if (U_FAILURE(status))
            throw std::runtime_error(std::string("ICU ") + what + ": " + u_errorName(status));
    }

    std::array<std::unique_ptr<icu::SimpleDateFormat>, static_cast<int>(Pattern::count)> m_formats;
    icu::UnicodeString m_out;
};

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
QString grouped(const std::string &plain, int minFraction, bool ltr)
{
    const bool negative = !plain.empty() && plain.front() == '-';
    const std::size_t begin = negative ? 1 : 0;
    const std::size_t point = plain.find('.');
    const std::size_t intEnd = point == std::string::npos ? plain.size() : point;
    const std::size_t intDigits = intEnd - begin;
    const int fraction = point == std::string::npos ? 0 : static_cast<int>(plain.size() - point - 1);

    QString out;
    out.reserve(static_cast<qsizetype>(plain.size() + intDigits / 3 + 6));
    if (ltr)
        out.append(QChar(kLtrIsolate));
    if (negative)
        out.append(u'-');
    for (std::size_t i = begin; i < intEnd; ++i) {
        if (i > begin && (intEnd - i) % 3 == 0)
            out.append(u',');
        out.append(QLatin1Char(plain[i]));
    }
    out.append(u'.');
    for (std::size_t i = intEnd + 1; i < plain.size(); ++i)
        out.append(QLatin1Char(plain[i]));
    for (int i = fraction; i < minFraction; ++i)
        out.append(u'0');
    if (ltr)
        out.append(QChar(kPopIsolate));
    return out;
}

} // namespace

void Formats::useLocale(const QLocale &locale)
{
    g_arabic = locale.language() == QLocale::Arabic;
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

QString Formats::relative(const std::optional<DateTime> &t, const DateTime &now)
{
    if (!t)
        return none();
    const std::int64_t micros = now.since(*t).count();
    // Integer division truncates toward zero, as the whole minutes and hours are counted.
    if (micros / 60'000'000 < 1)
        return timeWithSeconds(t);
    if (micros / 3'600'000'000 < 24 && t->toLocal().fields().day == now.toLocal().fields().day)
        return time(t);
    return dateTime(t);
}

QString Formats::dateRange(const DateTime &from, const DateTime &to, const AppLocalizations &, const Clock &clock)
{
    const int year = clock.now().toLocal().fields().year;
    const Pattern pattern = from.toLocal().fields().year == year && to.toLocal().fields().year == year
        ? Pattern::shortDate
        : Pattern::date;
    DateFormatters &f = formatters();
    return f.format(pattern, from) + u" \u2013 " + f.format(pattern, to);
}

QString Formats::amount(const Decimal &v)
{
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
    if (g_arabic)
        return grouped(v.toFixed(2), 2, true) + u' ' + currencyLabel(currency);
    return currency + u' ' + grouped(v.toFixed(2), 2, false);
}

QString Formats::currencyLabel(const QString &code)
{
    if (g_arabic && code == u"EGP")
        return QStringLiteral("ج.م");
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
    if (text.isEmpty())
        return text;
    return QChar(kFirstStrongIsolate) + text + QChar(kPopIsolate);
}

} // namespace ravlo
