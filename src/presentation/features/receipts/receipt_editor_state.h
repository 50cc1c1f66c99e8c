#pragma once

#include "core/errors/failure.h"
#include "core/errors/validation_issue.h"
#include "domain/receipts/local_receipt.h"
#include "domain/receipts/pos_profile.h"
#include "domain/receipts/receipt_calculator.h"
#include "domain/receipts/receipt_draft.h"
#include "domain/receipts/receipt_records.h"
#include "presentation/app/router/editor_args.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace ravlo {

// What one receipt editor publishes. A change is a copy with fields assigned; mode, baseReceipt,
// returnableSale and sourceNumber are fixed when the state is built.
struct ReceiptEditorState
{
    ReceiptEditorMode mode = ReceiptEditorMode::sale; // never saved
    ReceiptDraft draft;
    CalculatedReceipt calc;
    QList<ValidationIssue> issues; // empty without a POS
    bool saved = false;            // stored as a draft: every edit is autosaved
    std::optional<PosProfile> pos;
    std::optional<LocalReceipt> baseReceipt; // the sale returned or the receipt corrected
    std::optional<ReturnableSale> returnableSale;
    std::optional<QString> sourceNumber; // the number of the receipt a copy was made from
    QSet<QString> touched;
    bool showAll = false;
    bool issuing = false;
    std::shared_ptr<const Failure> failure; // of the last failed issue, other than a refusal
    std::optional<LocalReceipt> issued;

    QList<ValidationIssue> errors() const;
    // Problems of the whole receipt and of the POS, once everything is shown.
    QList<ValidationIssue> documentErrors() const;
    bool lineHasVisibleErrors(const QString &lineId) const;
    // The first error at exactly that path, once the path is touched or everything is shown.
    std::optional<ValidationIssue> visibleIssue(const QString &path) const;
};

} // namespace ravlo
