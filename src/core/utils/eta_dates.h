#pragma once

#include "core/utils/date_time.h"

#include <QString>

namespace ravlo {

// The authority's date-time form, in UTC without a fraction: 2024-01-31T09:05:00Z.
QString formatEtaDateTime(const DateTime &time);

// As formatEtaDateTime without the "Z": the form of date-time query parameters.
QString formatEtaQueryDateTime(const DateTime &time);

// The date of the value's own fields (a local time gives its local date): 2024-01-31.
QString formatEtaDate(const DateTime &time);

// The same instant with the fraction of a second dropped; the UTC/local flag is kept.
DateTime truncateToSeconds(const DateTime &time);

} // namespace ravlo
