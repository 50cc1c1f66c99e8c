/*
 * Condenses a full draft record into its list entry, trimming the two displayed texts.
 */
#include "domain/entities/draft_summary.h"

namespace ravlo {

DraftSummary summaryOf(const DraftRecord &record, const DateTime &createdAt)
{
    // Values are matched to DraftSummary's members by position. Swapping neighbours of one type,
    // such as createdAt and updatedAt, would still compile.
    return DraftSummary{record.draft.id,
                        record.draft.internalId.trimmed(),
                        record.draft.documentType,
                        record.draft.documentVersion,
                        record.draft.receiver.name.trimmed(),
                        record.totalAmount,
                        record.status,
                        record.draft.dateTimeIssued,
                        createdAt,
                        record.updatedAt,
                        record.submissionId,
                        record.uuid};
}

} // namespace ravlo
