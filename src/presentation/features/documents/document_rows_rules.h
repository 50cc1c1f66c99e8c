#pragma once

#include "domain/entities/document_query.h"
#include "domain/entities/document_summary.h"

#include <QList>
#include <QString>

#include <optional>

namespace ravlo {

// The user's registration number as the rows see it: the own one, else the one RIN that every
// loaded row shares.
std::optional<QString> rowsRin(const std::optional<QString> &ownRin, const QList<DocumentSummary> &items);

// A row's direction: the query's when it has one, else the document's own by the RIN.
std::optional<DocumentDirection> rowDirection(const DocumentSummary &summary, const std::optional<QString> &rin,
                                              const std::optional<DocumentDirection> &queryDirection);

// The row's title: the counterparty's name by direction, both names joined by " → " without one,
// else the internal id, else the UUID.
QString rowTitle(const DocumentSummary &summary, const std::optional<DocumentDirection> &direction);

// Widths of the table form.
namespace RowCells {
constexpr int sidePadding = 20;
constexpr int gap = 12;
constexpr int leading = 22;
constexpr int issueDate = 56;
constexpr int amount = 96;
constexpr int status = 100;
constexpr int trailing = 60;
// The issue date shows from 440 px of cells (the row less its side paddings).
constexpr bool showsIssueDate(int rowWidth) { return rowWidth - 2 * sidePadding >= 440; }
// A table with the trailing action cell from a list pane of 560 px.
constexpr bool wideTable(int paneWidth) { return paneWidth >= 560; }
} // namespace RowCells

} // namespace ravlo
