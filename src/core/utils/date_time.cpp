#include "core/utils/date_time.h"

#include <QDateTime>

#include <atomic>
#include <chrono>
#include <ctime>

namespace ravlo {

namespace {

constexpr std::int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;

std::int64_t fieldsToMicros(int year, int month, int day, int hour, int minute, int second, int microsecond)
{
    // Normalise the month first so that daysFromCivil sees 1..12.
    std::int64_t y = year + floorDiv(month - 1, 12);
    const auto m = static_cast<unsigned>(month - 1 - floorDiv(month - 1, 12) * 12 + 1);
    const std::int64_t days = daysFromCivil(y, m, 1) + (day - 1);
    return days * kMicrosPerDay + ((std::int64_t(hour) * 60 + minute) * 60 + second) * kMicrosPerSecond
           + microsecond;
}

DateTime::Fields utcFields(std::int64_t micros)
{
    const std::int64_t days = floorDiv(micros, kMicrosPerDay);
    std::int64_t rest = micros - days * kMicrosPerDay;
    DateTime::Fields f;
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    civilFromDays(days, y, m, d);
    f.year = int(y);
    f.month = int(m);
    f.day = int(d);
    f.microsecond = int(rest % kMicrosPerSecond);
    rest /= kMicrosPerSecond;
    f.second = int(rest % 60);
    rest /= 60;
    f.minute = int(rest % 60);
    f.hour = int(rest / 60);
    return f;
}

// Appends `value` as printf's "%0<width>d" writes it: zero-padded to `width` characters, a minus
// sign counted among them.
void appendPadded(char16_t *&out, int value, int width)
{
    std::uint32_t magnitude = value < 0 ? 0u - std::uint32_t(value) : std::uint32_t(value);
    char16_t digits[10];
    int count = 0;
    do {
        digits[count++] = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        *out++ = u'-';
        --width;
    }
    for (int i = count; i < width; ++i)
        *out++ = u'0';
    while (count > 0)
        *out++ = digits[--count];
}

// Offset of local time from UTC at a given UTC instant, in seconds, through the C library's local
// time. QDateTime's local time reloads the zone (a stat of its file) twice per call, which cost a
// row of dates more than the rest of its painting; the zone is reloaded here at most once a
// second, so a change of TZ or of the system's zone is still followed.
std::int64_t localOffsetAt(std::int64_t utcMicros)
{
#if defined(Q_OS_UNIX)
    static std::atomic<std::int64_t> reloadedAt{-1'000}; // a second before the clock's start: never
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    std::int64_t last = reloadedAt.load(std::memory_order_relaxed);
    if (now - last >= 1000 && reloadedAt.compare_exchange_strong(last, now, std::memory_order_relaxed))
        tzset();
    const std::time_t seconds = std::time_t(floorDiv(utcMicros, kMicrosPerSecond));
    std::tm local{};
    if (localtime_r(&seconds, &local))
        return local.tm_gmtoff;
#endif
    return QDateTime::fromMSecsSinceEpoch(floorDiv(utcMicros, 1000), Qt::LocalTime).offsetFromUtc();
}

} // namespace

std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t &year, unsigned &month, unsigned &day)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = y + (month <= 2);
}

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second, int microsecond)
{
    return fromMicrosSinceEpoch(fieldsToMicros(year, month, day, hour, minute, second, microsecond), true);
}

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second, int microsecond)
{
    const std::int64_t wall = fieldsToMicros(year, month, day, hour, minute, second, microsecond);
    // Two passes settle the offset around a daylight-saving change; a wall time inside a gap
    // moves forward as the zone data says.
    std::int64_t guess = wall - localOffsetAt(wall) * kMicrosPerSecond;
    guess = wall - localOffsetAt(guess) * kMicrosPerSecond;
    return fromMicrosSinceEpoch(guess, false);
}

std::int64_t DateTime::millisSinceEpoch() const
{
    return floorDiv(m_micros, 1000);
}

DateTime::Fields DateTime::fields() const
{
    if (m_utc)
        return utcFields(m_micros);
    return utcFields(m_micros + localOffsetAt(m_micros) * kMicrosPerSecond);
}

QString DateTime::toIso8601() const
{
    const Fields f = fields();
    // Written by hand: this runs for every stored time, and formatting through printf cost more
    // than the rest of a row's conversion.
    char16_t buffer[48];
    char16_t *out = buffer;
    appendPadded(out, f.year, 4);
    *out++ = u'-';
    appendPadded(out, f.month, 2);
    *out++ = u'-';
    appendPadded(out, f.day, 2);
    *out++ = u'T';
    appendPadded(out, f.hour, 2);
    *out++ = u':';
    appendPadded(out, f.minute, 2);
    *out++ = u':';
    appendPadded(out, f.second, 2);
    *out++ = u'.';
    appendPadded(out, f.microsecond / 1000, 3);
    if (f.microsecond % 1000 != 0)
        appendPadded(out, f.microsecond % 1000, 3);
    if (m_utc)
        *out++ = u'Z';
    return QString(reinterpret_cast<const QChar *>(buffer), out - buffer);
}

} // namespace ravlo
