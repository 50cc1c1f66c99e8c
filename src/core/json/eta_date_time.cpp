/*
 * Parses ISO 8601 texts by hand into DateTime values. parseEtaDateTime prepares the text and hands
 * it to parseIso8601DateTime, which has parseIso read the fields through a Scanner and then does
 * the calendar arithmetic. parseIso checks only the shape, so a field such as month 13 reaches the
 * arithmetic and carries over there. The result is absent when the shape does not fit or the
 * instant lies past the limits.
 */
#include "core/json/eta_date_time.h"

#include "core/json/white_space.h"
#include "core/utils/date_time.h"

#include <QString>

#include <cstdint>

namespace ravlo {

namespace {

// The widest instant the system accepts: 100 000 000 days either side of the epoch.
constexpr std::int64_t kMaxDays = 100'000'000;
// 8.64e18, which still fits a signed 64-bit integer (about 9.22e18).
constexpr std::int64_t kMaxMicros = kMaxDays * 86'400'000'000;

// Accepts ASCII digits only, because the callers compute a digit's value by subtracting '0';
// digits of other scripts would give wrong numbers.
bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// The fields as written, not checked for range.
struct Parsed
{
    std::int64_t year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
    bool hasZone = false;
    int zoneMinutes = 0; // east of UTC
};

class Scanner
{
public:
    explicit Scanner(QStringView text) : m_text(text) {}

    bool atEnd() const { return m_at == m_text.size(); }
    bool take(char16_t c)
    {
        if (!atEnd() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool peekDigits(qsizetype n) const
    {
        if (m_text.size() - m_at < n)
            return false;
        for (qsizetype i = 0; i < n; ++i) {
            if (!isDigit(m_text[m_at + i]))
                return false;
        }
        return true;
    }
    bool twoDigits(int &out)
    {
        if (!peekDigits(2))
            return false;
        out = (m_text[m_at].unicode() - u'0') * 10 + (m_text[m_at + 1].unicode() - u'0');
        m_at += 2;
        return true;
    }
    // Reads without a bounds check, so peekDigits(n) must have succeeded just before.
    std::int64_t digits(qsizetype n)
    {
        std::int64_t v = 0;
        for (qsizetype i = 0; i < n; ++i)
            v = v * 10 + (m_text[m_at++].unicode() - u'0');
        return v;
    }
    // A run of digits; the first six give microseconds, the rest is ignored.
    bool fraction(int &micros)
    {
        qsizetype n = 0;
        micros = 0;
        while (!atEnd() && isDigit(m_text[m_at])) {
            if (n < 6)
                micros = micros * 10 + (m_text[m_at].unicode() - u'0');
            ++n;
            ++m_at;
        }
        // Scales a short run up to microseconds: ".5" leaves micros at 5 with n = 1, and five
        // multiplications make it 500000.
        for (qsizetype i = n; i < 6; ++i)
            micros *= 10;
        return n > 0;
    }

private:
    QStringView m_text;
    qsizetype m_at = 0;
};

// ISO 8601 in the forms listed for the authority's texts, with a year of exactly yearDigits digits.
std::optional<Parsed> parseIso(QStringView text, qsizetype yearDigits)
{
    Scanner s(text);
    Parsed p;
    bool negative = false;
    if (s.take(u'-'))
        negative = true;
    else
        s.take(u'+');
    if (!s.peekDigits(yearDigits))
        return std::nullopt;
    p.year = s.digits(yearDigits);
    if (negative)
        p.year = -p.year;
    // Each separator is optional on its own, so "2024-01-15" and "20240115" both pass.
    s.take(u'-');
    if (!s.twoDigits(p.month))
        return std::nullopt;
    s.take(u'-');
    if (!s.twoDigits(p.day))
        return std::nullopt;
    if (s.atEnd())
        return p;

    if (!s.take(u'T') && !s.take(u' '))
        return std::nullopt;
    if (!s.twoDigits(p.hour))
        return std::nullopt;
    // Each further field is optional, but digits or a colon that do not form it cannot begin a
    // zone either, so taking it whenever it is there decides the parse.
    const auto optionalField = [&s](int &out) {
        // A Scanner is just a view and a position, so a copy is enough to step back when the colon
        // was taken but no two digits follow.
        Scanner saved = s;
        s.take(u':');
        if (s.twoDigits(out))
            return true;
        s = saved;
        return false;
    };
    if (optionalField(p.minute) && optionalField(p.second)) {
        Scanner saved = s;
        if (s.take(u'.') || s.take(u',')) {
            if (!s.fraction(p.microsecond))
                s = saved;
        }
    }
    if (s.atEnd())
        return p;

    s.take(u' ');
    if (s.take(u'Z') || s.take(u'z')) {
        p.hasZone = true;
    } else {
        int sign = 0;
        if (s.take(u'+'))
            sign = 1;
        else if (s.take(u'-'))
            sign = -1;
        else
            return std::nullopt;
        int hours = 0;
        int minutes = 0;
        if (!s.twoDigits(hours))
            return std::nullopt;
        // The zone's minutes may be missing: "+02", "+0200" and "+02:00" all give 120.
        optionalField(minutes);
        p.hasZone = true;
        p.zoneMinutes = sign * (hours * 60 + minutes);
    }
    if (!s.atEnd())
        return std::nullopt;
    return p;
}

// Looks only at the tail of the text. The sign is what tells a zone from a time: "T10:30" also
// ends in two digits, a colon and two digits, but has "T" where "+02:00" has its sign.
bool endsWithZone(QStringView t)
{
    const qsizetype n = t.size();
    if (n > 0 && t[n - 1] == u'Z')
        return true;
    const auto isSign = [](QChar c) { return c == u'+' || c == u'-'; };
    if (n < 5 || !isDigit(t[n - 1]) || !isDigit(t[n - 2]))
        return false;
    if (t[n - 3] == u':')
        return n >= 6 && isDigit(t[n - 4]) && isDigit(t[n - 5]) && isSign(t[n - 6]);
    return isDigit(t[n - 3]) && isDigit(t[n - 4]) && isSign(t[n - 5]);
}

} // namespace

std::optional<DateTime> parseIso8601DateTime(QStringView text)
{
    std::optional<Parsed> parsed;
    // Tries the longest year first. "20240115" fails with six digits (month 15, no day left) and
    // with five (month 11, one digit left), then reads as 2024-01-15 with four.
    for (qsizetype yearDigits = 6; yearDigits >= 4 && !parsed; --yearDigits)
        parsed = parseIso(text, yearDigits);
    if (!parsed)
        return std::nullopt;
    const Parsed &p = *parsed;

    // Month overflow carries into the year, day overflow into the month, as in a calendar.
    const std::int64_t year = p.year + floorDiv(p.month - 1, 12);
    // Month 13 gives floorDiv(12, 12) = 1, so the year grows by one and the month becomes 1.
    const auto month = static_cast<unsigned>(p.month - 1 - floorDiv(p.month - 1, 12) * 12 + 1);
    if (year < -400'000 || year > 400'000)
        return std::nullopt;
    const std::int64_t days = daysFromCivil(year, month, 1) + (p.day - 1);
    // One day of slack on either side, since the time and zone can still move the instant back
    // inside; the exact limit is tested below. The check also keeps the multiplication by
    // microseconds per day from overflowing.
    if (days < -kMaxDays - 1 || days > kMaxDays + 1)
        return std::nullopt;

    DateTime result;
    if (p.hasZone) {
        // The zone is east of UTC and so is subtracted: 10:00+02:00 is (600 - 120) * 60 = 28800
        // seconds, or 08:00 UTC.
        const std::int64_t seconds = (std::int64_t(p.hour) * 60 + p.minute - p.zoneMinutes) * 60 + p.second;
        result = DateTime::fromMicrosSinceEpoch(days * 86'400'000'000 + seconds * 1'000'000 + p.microsecond, true);
    } else {
        result = DateTime::local(static_cast<int>(p.year), p.month, p.day, p.hour, p.minute, p.second,
                                 p.microsecond);
    }
    if (result.microsSinceEpoch() < -kMaxMicros || result.microsSinceEpoch() > kMaxMicros)
        return std::nullopt;
    return result;
}

std::optional<DateTime> parseEtaDateTime(QStringView input)
{
    const QStringView trimmed = trimmedText(input);
    if (trimmed.isEmpty())
        return std::nullopt;

    QString text = trimmed.toString();
    // Fractions beyond microseconds are cut at the first run of more than six digits.
    for (qsizetype i = 0; i + 7 < text.size(); ++i) {
        if (text[i] != u'.')
            continue;
        qsizetype end = i + 1;
        while (end < text.size() && isDigit(text[end]))
            ++end;
        // ".1234567Z" has seven digits, so what follows the dot and six digits goes, up to the
        // zone: ".123456Z".
        if (end - (i + 1) > 6) {
            text.remove(i + 7, end - (i + 7));
            break;
        }
    }
    // A date-time without a zone is UTC; a plain date stays local.
    if (text.contains(u'T') && !endsWithZone(text))
        text.append(u'Z');

    const std::optional<DateTime> result = parseIso8601DateTime(text);
    if (!result)
        return std::nullopt;
    return result->toUtc();
}

} // namespace ravlo
