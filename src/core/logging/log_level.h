/*
 * Gives log severities as pairs of name and number, ordered so that a logger can drop records
 * whose value is below its threshold.
 */
#pragma once

#include <QStringView>

#include <compare>

namespace ravlo {

// A severity with its name as written in log lines. Levels compare by value only.
struct LogLevel
{
    QStringView name;
    int value = 0;

    // Only declared here, since LogLevel is still incomplete inside its own body; the constexpr
    // definitions follow the struct.
    static const LogLevel all;
    static const LogLevel finest;
    static const LogLevel finer;
    static const LogLevel fine;
    static const LogLevel config;
    static const LogLevel info;
    static const LogLevel warning;
    static const LogLevel severe;
    static const LogLevel shout;
    static const LogLevel off;

    friend constexpr bool operator==(LogLevel a, LogLevel b) { return a.value == b.value; }
    friend constexpr std::strong_ordering operator<=>(LogLevel a, LogLevel b) { return a.value <=> b.value; }
};

// The values need not be adjacent, only ordered: a further level of value 850 would rank above
// info and below warning.
inline constexpr LogLevel LogLevel::all{u"ALL", 0};
inline constexpr LogLevel LogLevel::finest{u"FINEST", 300};
inline constexpr LogLevel LogLevel::finer{u"FINER", 400};
inline constexpr LogLevel LogLevel::fine{u"FINE", 500};
inline constexpr LogLevel LogLevel::config{u"CONFIG", 700};
inline constexpr LogLevel LogLevel::info{u"INFO", 800};
inline constexpr LogLevel LogLevel::warning{u"WARNING", 900};
inline constexpr LogLevel LogLevel::severe{u"SEVERE", 1000};
inline constexpr LogLevel LogLevel::shout{u"SHOUT", 1200};
inline constexpr LogLevel LogLevel::off{u"OFF", 2000};

} // namespace ravlo
