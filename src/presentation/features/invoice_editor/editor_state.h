#pragma once

#include "core/errors/failure.h"
#include "core/errors/validation_issue.h"
#include "domain/entities/calculated_invoice.h"
#include "domain/entities/invoice_draft.h"
#include "domain/services/schema_hints.h"
#include "domain/usecases/submit_draft.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace ravlo {

// Where the editor's autosave stands.
enum class SaveState { clean, dirty, saving, saved, failed };

// What one invoice editor publishes. A change is a copy with fields assigned, so an optional field
// can be kept, replaced or set to none alike.
struct EditorState
{
    InvoiceDraft draft;
    CalculatedInvoice calc;
    QList<ValidationIssue> issues; // in the validator's order
    SchemaHints hints = SchemaHints::defaults();
    // The type code, a space and the version while the hints come from a cached schema.
    std::optional<QString> schemaLabel;
    QSet<QString> touched;
    bool showAll = false;
    SaveState saveState = SaveState::clean;
    // Why the last write failed, while saveState is failed.
    std::shared_ptr<const Failure> saveError;
    bool submitting = false;
    std::shared_ptr<const Failure> submitError;
    std::optional<SubmitDraftOutcome> outcome;
    bool readOnly = false;
    // The internal id of the draft or document this new draft copies ("" when it had none).
    std::optional<QString> copiedFrom;

    QList<ValidationIssue> errors() const;
    QList<ValidationIssue> warnings() const;
    bool hasErrors() const;
    // The issue shown at the path: none until the path is touched or all are shown; an error
    // before a warning.
    std::optional<ValidationIssue> visibleIssue(const QString &path) const;
    // Whether a shown error lies at the line or below it.
    bool lineHasVisibleErrors(const QString &lineId) const;
    bool isShown(const ValidationIssue &issue) const { return showAll || touched.contains(issue.path); }
};

} // namespace ravlo
