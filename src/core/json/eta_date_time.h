#pragma once

#include "core/utils/date_time.h"

#include <QStringView>

#include <optional>

namespace ravlo {

// Reads the authority's date-time texts as a UTC instant. A text with "T" and no zone is UTC; a
// plain date (no "T") is local midnight. Fractions beyond microseconds are cut. Absent when the
// text is empty or not an ISO 8601 date-time.
std::optional<DateTime> parseEtaDateTime(QStringView text);

inline std::optional<DateTime> parseEtaDateTime(const QString &text)
{
    return parseEtaDateTime(QStringView(text));
}

inline std::optional<DateTime> parseEtaDateTime(const std::optional<QString> &text)
{
    return text ? parseEtaDateTime(QStringView(*text)) : std::nullopt;
}

} // namespace ravlo
