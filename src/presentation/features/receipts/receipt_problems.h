#pragma once

#include "core/errors/validation_issue.h"
#include "l10n/app_localizations.h"
#include "presentation/features/receipts/receipt_editor_state.h"

#include <QList>
#include <QString>

#include <optional>

namespace ravlo::receipt_problems {

// Where in the receipt a problem lies: the line (its description, else "Line n"), the customer,
// the order or return, the more fields, else the payment; with the field's label after " · ".
QString place(const AppLocalizations &l10n, const ValidationIssue &issue, const ReceiptEditorState &state);
// The problems a list shows: the errors but those of the whole receipt and the POS.
QList<ValidationIssue> listed(const ReceiptEditorState &state);
// The first error on a line.
std::optional<ValidationIssue> firstLineProblem(const ReceiptEditorState &state);
// The line an issue path names ("lines.<id>…"), when the draft has it.
std::optional<QString> lineIdOf(const QString &path, const ReceiptDraft &draft);
// Whether the narrow form shows the payment card: a contractor rule and a method with contractor.
bool narrowPaymentShown(const ReceiptDraft &draft);

} // namespace ravlo::receipt_problems
