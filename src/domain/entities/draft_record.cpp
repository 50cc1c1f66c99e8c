/*
 * Reads a stored draft status, falling back when no name matches.
 */
#include "domain/entities/draft_record.h"

namespace ravlo {

DraftStatus parseDraftStatus(QStringView name)
{
    return enumByName<DraftStatus>(name).value_or(DraftStatus::draft);
}

} // namespace ravlo
