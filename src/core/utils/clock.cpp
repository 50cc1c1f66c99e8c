/*
 * Reads the system clock in whole microseconds since the epoch and flags the value as local; the
 * shared instance is built on first use.
 */
#include "core/utils/clock.h"

namespace ravlo {

const Clock &Clock::system()
{
    static const SystemClock clock;
    return clock;
}

DateTime SystemClock::now() const
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return DateTime::fromMicrosSinceEpoch(std::chrono::duration_cast<std::chrono::microseconds>(since).count(),
                                          false);
}

} // namespace ravlo
