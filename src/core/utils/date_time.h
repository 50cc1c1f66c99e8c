#pragma once

#include <QString>

#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>

namespace ravlo {

// An instant with microsecond precision and a flag saying whether it is shown in UTC or in the
// local time zone. Two values are equal only when both the instant and the flag are equal;
// compare instants with isBefore / isAfter / isAtSameMomentAs.
class DateTime
{
public:
    struct Fields
    {
        int year = 1970;
        int month = 1;
        int day = 1;
        int hour = 0;
        int minute = 0;
        int second = 0;
        int microsecond = 0;
        friend bool operator==(const Fields &, const Fields &) = default;
    };

    constexpr DateTime() = default;

    static constexpr DateTime fromMicrosSinceEpoch(std::int64_t micros, bool utc = true)
    {
        DateTime t;
        t.m_micros = micros;
        t.m_utc = utc;
        return t;
    }
    static DateTime fromMillisSinceEpoch(std::int64_t millis, bool utc = true)
    {
        return fromMicrosSinceEpoch(millis * 1000, utc);
    }
    // A UTC date-time from its fields; out-of-range fields carry over as in a calendar.
    static DateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                        int microsecond = 0);
    // A wall-clock time in the local time zone (the zone of the process, TZ on Linux).
    static DateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                          int microsecond = 0);

    std::int64_t microsSinceEpoch() const { return m_micros; }
    std::int64_t millisSinceEpoch() const;
    bool isUtc() const { return m_utc; }

    DateTime toUtc() const { return fromMicrosSinceEpoch(m_micros, true); }
    DateTime toLocal() const { return fromMicrosSinceEpoch(m_micros, false); }

    // The calendar fields in this value's own zone.
    Fields fields() const;

    DateTime addMicros(std::int64_t micros) const { return fromMicrosSinceEpoch(m_micros + micros, m_utc); }
    DateTime add(std::chrono::microseconds d) const { return addMicros(d.count()); }
    DateTime addSecs(std::int64_t secs) const { return addMicros(secs * 1'000'000); }
    std::chrono::microseconds since(const DateTime &earlier) const
    {
        return std::chrono::microseconds(m_micros - earlier.m_micros);
    }

    bool isBefore(const DateTime &o) const { return m_micros < o.m_micros; }
    bool isAfter(const DateTime &o) const { return m_micros > o.m_micros; }
    bool isAtSameMomentAs(const DateTime &o) const { return m_micros == o.m_micros; }

    // ISO 8601 with milliseconds, microseconds after them when not zero, and "Z" for UTC:
    // 2024-01-31T09:05:00.000Z. A local value is written with its local fields and no zone.
    QString toIso8601() const;

    friend bool operator==(const DateTime &, const DateTime &) = default;
    friend auto operator<=>(const DateTime &, const DateTime &) = default;

private:
    std::int64_t m_micros = 0;
    bool m_utc = true;
};

inline constexpr std::int64_t kMicrosPerSecond = 1'000'000;

// Division rounding toward negative infinity: instants before 1970 fall in the day, second or
// month they belong to.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day);
void civilFromDays(std::int64_t days, std::int64_t &year, unsigned &month, unsigned &day);

// The days of a month (1..12) of the proleptic Gregorian calendar.
constexpr int daysInMonth(int year, int month)
{
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

} // namespace ravlo

template<>
struct std::hash<ravlo::DateTime>
{
    std::size_t operator()(const ravlo::DateTime &t) const noexcept
    {
        return std::hash<std::int64_t>()(t.microsSinceEpoch()) ^ (t.isUtc() ? 0x9e3779b9u : 0u);
    }
};
