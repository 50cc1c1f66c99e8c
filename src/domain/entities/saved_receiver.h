#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/invoice_draft.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

namespace ravlo {

// A customer kept for reuse in the invoice editor. Shared by every authority environment.
struct SavedReceiver
{
    QString id; // local
    PartyDraft party;
    QString mobileNumber; // may be empty
    std::optional<DateTime> lastUsedAt; // when it was last put on a document

    // The party's id, trimmed.
    QString taxId() const;

    // The receiver picker's search: the trimmed, lower-cased and normalised query found in the
    // name, id, region or city, governorate or mobile number; a blank query finds everyone.
    bool matches(const QString &query) const;

    // Whether two parties are one customer: by type and trimmed id when either has an id, else by
    // trimmed name in any letter case. Parties without id and name are never the same.
    static bool sameCustomer(const PartyDraft &a, const PartyDraft &b);

    friend bool operator==(const SavedReceiver &, const SavedReceiver &) = default;
};

} // namespace ravlo

template<>
struct std::hash<ravlo::SavedReceiver>
{
    std::size_t operator()(const ravlo::SavedReceiver &receiver) const noexcept;
};
