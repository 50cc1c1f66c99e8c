#include "core/utils/date_time.h"

#include "support/scoped_time_zone.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <random>

namespace ravlo {
namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;

// The local offset as it was taken before: through the system zone built on every call.
std::int64_t zoneOffsetAt(std::int64_t utcMicros)
{
    const std::int64_t millis = utcMicros >= 0 || utcMicros % 1000 == 0 ? utcMicros / 1000 : utcMicros / 1000 - 1;
    return QDateTime::fromMSecsSinceEpoch(millis, QTimeZone::systemTimeZone()).offsetFromUtc();
}

// Local fields and local wall times read back in zones with daylight saving, with quarter hours and
// with half-hour changes, over a century on both sides of now and at each zone's changes: the same
// as through the system zone, also after the zone changed while the program runs.
TEST(LocalOffset, MatchesTheSystemZoneInEveryZone)
{
    std::mt19937_64 random(20261216);
    const std::int64_t century = 86'400LL * 366 * 100 * kMicrosPerSecond;
    std::uniform_int_distribution<std::int64_t> micros(-century, 2 * century);
    for (const char *zone : {"Africa/Cairo", "America/New_York", "Asia/Kathmandu", "Australia/Lord_Howe", "UTC"}) {
        const test::ScopedTimeZone scoped(zone);
        QList<std::int64_t> instants;
        for (int i = 0; i < 1'500; ++i)
            instants.append(micros(random));
        const QTimeZone system = QTimeZone::systemTimeZone();
        for (const auto &change : system.transitions(QDateTime::fromSecsSinceEpoch(0, Qt::UTC),
                                                     QDateTime::fromSecsSinceEpoch(4'102'444'800LL, Qt::UTC))) {
            const std::int64_t at = change.atUtc.toMSecsSinceEpoch() * 1000;
            for (const std::int64_t step : {-kMicrosPerSecond, std::int64_t(-1), std::int64_t(0), kMicrosPerSecond})
                instants.append(at + step);
        }
        for (const std::int64_t m : instants) {
            const DateTime::Fields f = DateTime::fromMicrosSinceEpoch(m, false).fields();
            const DateTime::Fields expected = DateTime::fromMicrosSinceEpoch(m + zoneOffsetAt(m) * kMicrosPerSecond).fields();
            ASSERT_EQ(f, expected) << zone << " " << m;
            // A wall time settles its offset in two passes, inside a gap too.
            const DateTime wall = DateTime::utc(f.year, f.month, f.day, f.hour, f.minute + 30, f.second);
            std::int64_t guess = wall.microsSinceEpoch() - zoneOffsetAt(wall.microsSinceEpoch()) * kMicrosPerSecond;
            guess = wall.microsSinceEpoch() - zoneOffsetAt(guess) * kMicrosPerSecond;
            ASSERT_EQ(DateTime::local(f.year, f.month, f.day, f.hour, f.minute + 30, f.second).microsSinceEpoch(), guess)
                << zone << " " << m;
        }
    }
}

} // namespace
} // namespace ravlo
