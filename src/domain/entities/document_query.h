#pragma once

#include "core/utils/clock.h"
#include "core/utils/date_time.h"
#include "core/utils/enum_names.h"
#include "domain/entities/document_type.h"
#include "domain/entities/domain_enums.h"

#include <QString>

#include <cstddef>
#include <optional>

namespace ravlo {

// Which date of a document a query window applies to.
enum class DateFilterField { submission, issue };

template<>
struct EnumNames<DateFilterField>
{
    static constexpr std::u16string_view typeName = u"DateFilterField";
    static constexpr std::array<std::u16string_view, 2> values = {u"submission", u"issue"};
};

// The changes of DocumentQuery::copyWith. A date or date field that is not given keeps its value.
// A filter is given as the new value, which may itself be absent: {std::nullopt} clears it, while
// a filter that is not given at all (the outer optional empty) keeps its value.
struct DocumentQueryChange
{
    std::optional<DateTime> dateFrom = {};
    std::optional<DateTime> dateTo = {};
    std::optional<DateFilterField> dateField = {};
    std::optional<std::optional<DocumentDirection>> direction = {};
    std::optional<std::optional<DocumentStatus>> status = {};
    std::optional<std::optional<DocumentTypeCode>> documentType = {};
    std::optional<std::optional<QString>> counterpartyId = {};
    std::optional<std::optional<QString>> internalId = {};
    std::optional<std::optional<QString>> uuid = {};
};

// The filter of a document search: a date window on one of two dates, optional filters and a
// fixed page size. A rolling window is "the last N days up to now" and moves with refreshed();
// a fixed one is what the user picked. Build and change queries through lastDays and the
// operations below, so that the rolling flag stays true to the window.
struct DocumentQuery
{
    static constexpr int pageSize = 50;

    DateTime dateFrom;
    DateTime dateTo;
    bool rolling = false;
    DateFilterField dateField = DateFilterField::submission;
    std::optional<DocumentDirection> direction;
    std::optional<DocumentStatus> status;
    std::optional<DocumentTypeCode> documentType;
    std::optional<QString> counterpartyId; // registration number or id of the other party
    std::optional<QString> internalId;
    std::optional<QString> uuid;

    // The rolling window of the last `days` days, in UTC, ending one second after `now` with the
    // fraction of a second dropped; no filters, on the submission date.
    static DocumentQuery lastDays(const DateTime &now, int days = 30);
    static DocumentQuery lastDays(const Clock &clock, int days = 30);

    // Giving either date makes the window fixed.
    DocumentQuery copyWith(const DocumentQueryChange &change) const;
    // A fixed query unchanged; a rolling one moved to end now, keeping its length in whole days
    // and every filter.
    DocumentQuery refreshed(const DateTime &now) const;
    DocumentQuery refreshed(const Clock &clock) const;
    // The same window and date field without any filter.
    DocumentQuery cleared() const;
    // An empty text filter does not count.
    bool hasFilters() const;

    friend bool operator==(const DocumentQuery &, const DocumentQuery &) = default;
};

} // namespace ravlo

template<>
struct std::hash<ravlo::DocumentQuery>
{
    std::size_t operator()(const ravlo::DocumentQuery &query) const noexcept;
};
