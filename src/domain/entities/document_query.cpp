#include "domain/entities/document_query.h"

#include "core/utils/eta_dates.h"

#include <QHash>

#include <cstdint>

namespace ravlo {

namespace {

constexpr std::int64_t kMicrosPerDay = std::int64_t(24) * 60 * 60 * 1'000'000;

template<typename T>
void apply(std::optional<T> &field, const std::optional<std::optional<T>> &change)
{
    if (change)
        field = *change;
}

bool present(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

void combine(std::size_t &seed, std::size_t h)
{
    seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template<typename E>
std::size_t hashOf(const std::optional<E> &value)
{
    return value ? static_cast<std::size_t>(*value) + 1 : 0;
}

std::size_t hashOf(const std::optional<QString> &text)
{
    return text ? qHash(*text) ^ 0x2545f491u : 0;
}

} // namespace

DocumentQuery DocumentQuery::lastDays(const DateTime &now, int days)
{
    DocumentQuery query;
    query.dateTo = truncateToSeconds(now.toUtc()).addSecs(1);
    query.dateFrom = query.dateTo.addMicros(-std::int64_t(days) * kMicrosPerDay);
    query.rolling = true;
    return query;
}

DocumentQuery DocumentQuery::lastDays(const Clock &clock, int days)
{
    return lastDays(clock.now(), days);
}

DocumentQuery DocumentQuery::copyWith(const DocumentQueryChange &change) const
{
    DocumentQuery query = *this;
    if (change.dateFrom)
        query.dateFrom = *change.dateFrom;
    if (change.dateTo)
        query.dateTo = *change.dateTo;
    if (change.dateField)
        query.dateField = *change.dateField;
    apply(query.direction, change.direction);
    apply(query.status, change.status);
    apply(query.documentType, change.documentType);
    apply(query.counterpartyId, change.counterpartyId);
    apply(query.internalId, change.internalId);
    apply(query.uuid, change.uuid);
    query.rolling = rolling && !change.dateFrom && !change.dateTo;
    return query;
}

DocumentQuery DocumentQuery::refreshed(const DateTime &now) const
{
    if (!rolling)
        return *this;
    // Whole days, rounded toward zero: a window of 7 days and 23 hours stays 7 days long.
    const auto days = static_cast<int>(dateTo.since(dateFrom).count() / kMicrosPerDay);
    const DocumentQuery window = lastDays(now, days);
    DocumentQuery query = *this;
    query.dateFrom = window.dateFrom;
    query.dateTo = window.dateTo;
    query.rolling = true;
    return query;
}

DocumentQuery DocumentQuery::refreshed(const Clock &clock) const
{
    return refreshed(clock.now());
}

DocumentQuery DocumentQuery::cleared() const
{
    DocumentQuery query;
    query.dateFrom = dateFrom;
    query.dateTo = dateTo;
    query.rolling = rolling;
    query.dateField = dateField;
    return query;
}

bool DocumentQuery::hasFilters() const
{
    return direction || status || documentType || present(counterpartyId) || present(internalId) || present(uuid);
}

} // namespace ravlo

std::size_t std::hash<ravlo::DocumentQuery>::operator()(const ravlo::DocumentQuery &query) const noexcept
{
    using ravlo::hashOf;
    std::size_t seed = 0;
    ravlo::combine(seed, std::hash<ravlo::DateTime>()(query.dateFrom));
    ravlo::combine(seed, std::hash<ravlo::DateTime>()(query.dateTo));
    ravlo::combine(seed, static_cast<std::size_t>(query.dateField));
    ravlo::combine(seed, hashOf(query.direction));
    ravlo::combine(seed, hashOf(query.status));
    ravlo::combine(seed, hashOf(query.documentType));
    ravlo::combine(seed, hashOf(query.counterpartyId));
    ravlo::combine(seed, hashOf(query.internalId));
    ravlo::combine(seed, hashOf(query.uuid));
    ravlo::combine(seed, static_cast<std::size_t>(ravlo::DocumentQuery::pageSize));
    return seed;
}
