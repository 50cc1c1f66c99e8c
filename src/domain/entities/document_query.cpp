/*
 * Builds and changes search queries as values: each change returns a new query and leaves the
 * original alone. The rolling flag travels with the window: lastDays sets it, copyWith drops it
 * once a date is given, and refreshed moves the window only while it is set. The field list feeds
 * the hash defined at the end.
 */
#include "domain/entities/document_query.h"

#include "core/utils/eta_dates.h"
#include "domain/entities/field_list.h"

#include <cstdint>

namespace ravlo {

// For the hash.
template<>
struct field_list::FieldList<DocumentQuery>
{
    // A new member belongs here too: equality already compares it, and without it queries that
    // differ only there would share a hash.
    template<typename S, typename V>
    static void visit(S &q, V &&v)
    {
        v("dateFrom", q.dateFrom);
        v("dateTo", q.dateTo);
        v("rolling", q.rolling);
        v("dateField", q.dateField);
        v("direction", q.direction);
        v("status", q.status);
        v("documentType", q.documentType);
        v("counterpartyId", q.counterpartyId);
        v("internalId", q.internalId);
        v("uuid", q.uuid);
    }
};

namespace {

// The first factor is 64-bit so that the whole product is; 86,400,000,000 does not fit in 32 bits.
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

} // namespace

DocumentQuery DocumentQuery::lastDays(const DateTime &now, int days)
{
    DocumentQuery query;
    // For a `now` of 10:00:00.750 this gives 10:00:01, so the end lies after `now` despite the
    // dropped fraction.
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
    // A given date ends rolling even when it equals the old one, and a fixed query never becomes
    // rolling here.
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
    // Only the dates are taken from `window`, whose filters and date field are defaults.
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
    // Starting from a default query clears any filter that is not copied below.
    DocumentQuery query;
    query.dateFrom = dateFrom;
    query.dateTo = dateTo;
    query.rolling = rolling;
    query.dateField = dateField;
    return query;
}

bool DocumentQuery::hasFilters() const
{
    // The texts are not trimmed, so a single space counts as a filter.
    return direction || status || documentType || present(counterpartyId) || present(internalId) || present(uuid);
}

} // namespace ravlo

RAVLO_DEFINE_FIELD_LIST_HASH(DocumentQuery)
