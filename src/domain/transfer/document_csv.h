#pragma once

#include "core/csv/csv_columns.h"
#include "domain/entities/document_summary.h"

namespace ravlo {

// The export of a list of the authority's documents: one row per document, no reader.
struct DocumentCsv
{
    static const QList<CsvColumn> &columns();
    static QString write(const QList<DocumentSummary> &summaries, CsvHeaders headers);
};

// An amount with at least two decimals, more when it has them (100.00, 12.345); empty for none.
QString csvAmount(const std::optional<Decimal> &amount);

} // namespace ravlo
