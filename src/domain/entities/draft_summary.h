#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/document_type.h"
#include "domain/entities/draft_record.h"

#include <QString>

#include <optional>

namespace ravlo {

// What the drafts list shows of one stored invoice draft, without its content: the list of every
// draft stays small however large the drafts are. A draft is read whole when opened.
struct DraftSummary
{
    QString id;
    QString internalId;   // trimmed, as stored
    DocumentTypeCode documentType = DocumentTypeCode::invoice;
    QString documentVersion;
    QString receiverName; // trimmed, as stored
    std::optional<QString> totalAmount;
    DraftStatus status = DraftStatus::draft;
    std::optional<DateTime> dateTimeIssued;
    DateTime createdAt;
    DateTime updatedAt;
    std::optional<QString> submissionId;
    std::optional<QString> uuid;

    friend bool operator==(const DraftSummary &, const DraftSummary &) = default;
};

// The summary of a whole record, as a store would list it. The creation time is not part of a
// record: it is given.
DraftSummary summaryOf(const DraftRecord &record, const DateTime &createdAt = {});

} // namespace ravlo
