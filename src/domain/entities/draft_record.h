#pragma once

#include "core/utils/date_time.h"
#include "core/utils/enum_names.h"
#include "domain/entities/invoice_draft.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace ravlo {

// Where a stored invoice draft stands. `unknown` is the outcome of a sending that could not be
// confirmed. Stored by value name; never reorder.
enum class DraftStatus { draft, submitting, submitted, rejected, unknown };

template<>
struct EnumNames<DraftStatus>
{
    static constexpr std::u16string_view typeName = u"DraftStatus";
    static constexpr std::array<std::u16string_view, 5> values = {u"draft", u"submitting", u"submitted",
                                                                  u"rejected", u"unknown"};
};

// A stored name; any other text reads as `draft`, so a row from a newer version stays editable.
DraftStatus parseDraftStatus(QStringView name);

// An invoice draft as stored, with where it stands.
struct DraftRecord
{
    InvoiceDraft draft;
    DraftStatus status = DraftStatus::draft;
    DateTime updatedAt;                  // last change of the stored row
    std::optional<QString> totalAmount;  // the document total as last saved, decimal text
    std::optional<QString> submissionId; // the authority's submission id once sent
    std::optional<QString> uuid;         // the authority's document UUID once known

    friend bool operator==(const DraftRecord &, const DraftRecord &) = default;
};

} // namespace ravlo
