#pragma once

#include "core/errors/validation_issue.h"
#include "core/utils/decimal.h"
#include "presentation/features/invoice_editor/editor_scope.h"
#include "presentation/features/invoice_editor/editor_state.h"
#include "presentation/widgets/form_stage.h"

#include <QList>
#include <QString>

#include <functional>

namespace ravlo {

class AppLocalizations;

// An individual receiver on a document whose total is below the threshold needs no address.
bool receiverAddressOptional(const EditorState &state, const Decimal &threshold);

// The rules of the simple editor layout: the six stages, which stage a field belongs to, which
// fields may stay empty, and how a problem is located in words. Cheap enough to run on every
// rebuild, so nothing is cached.
class InvoiceStages
{
public:
    // The pages of the five section stages, by stage id; a stage without one has no builder.
    using SectionPages = std::function<FormStage::PageBuilder(const QString &stageId)>;

    static const QStringList &ids();

    static QString of(const QString &path);
    static bool isOptional(const QString &path, const EditorState &state, const Decimal &threshold);
    static int filledOptional(const QString &stageId, const EditorState &state, const Decimal &threshold);
    // "Line 2 · Description", or the stage's title when the path names no labelled field.
    static QString where(const AppLocalizations &l10n, const EditorState &state, const ValidationIssue &issue);
    // The six stages in order, with their statuses, counts and summaries.
    static QList<FormStage> build(const EditorScope &scope, FormStage::PageBuilder reviewPage,
                                  const Decimal &threshold, const SectionPages &sectionPages = {});
};

} // namespace ravlo
