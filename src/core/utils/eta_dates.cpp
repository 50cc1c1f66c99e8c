#include "core/utils/eta_dates.h"

#include <QLatin1Char>

namespace ravlo {

QString formatEtaQueryDateTime(const DateTime &time)
{
    // fields() floors the instant, so a fraction of a second never rounds up.
    const DateTime::Fields f = time.toUtc().fields();
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute, f.second);
}

QString formatEtaDateTime(const DateTime &time)
{
    return formatEtaQueryDateTime(time) + QLatin1Char('Z');
}

QString formatEtaDate(const DateTime &time)
{
    const DateTime::Fields f = time.fields();
    return QString::asprintf("%04d-%02d-%02d", f.year, f.month, f.day);
}

DateTime truncateToSeconds(const DateTime &time)
{
    // Floor, not truncation toward zero: an instant before 1970 must not move forward a second.
    const std::int64_t micros = time.microsSinceEpoch();
    std::int64_t rest = micros % kMicrosPerSecond;
    if (rest < 0)
        rest += kMicrosPerSecond;
    return DateTime::fromMicrosSinceEpoch(micros - rest, time.isUtc());
}

} // namespace ravlo
