#pragma once

#include "core/utils/date_time.h"

#include <QStringView>

#include <optional>

namespace ravlo {

// Reads the authority's date-time texts as a UTC instant. A text with "T" and no zone is UTC; a
// plain date (no "T") is local midnight. Fractions beyond microseconds are cut. Absent when the
// text is empty or not an ISO 8601 date-time.
std::optional<DateTime> parseEtaDateTime(QStringView text);

// The bare ISO 8601 syntax under parseEtaDateTime, without its trimming, fraction cutting or
// default zone: a year of four to six digits with an optional sign, month and day; optionally
// "T" or a space with hours, minutes, seconds and a fraction; optionally a zone. A text with a
// zone gives a UTC value, one without gives local time. Absent when the text does not parse.
std::optional<DateTime> parseIso8601DateTime(QStringView text);

inline std::optional<DateTime> parseEtaDateTime(const QString &text)
{
    return parseEtaDateTime(QStringView(text));
}

inline std::optional<DateTime> parseEtaDateTime(const std::optional<QString> &text)
{
    return text ? parseEtaDateTime(QStringView(*text)) : std::nullopt;
}

} // namespace ravlo
