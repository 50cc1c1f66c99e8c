/*
 * Connects a section of the editor form to the shared controller: errors are read from the scope's
 * copy of the state, while touches go to the controller, which publishes a new state.
 */
#include "presentation/features/invoice_editor/editor_scope.h"

#include "l10n/issue_sentences.h"
#include "presentation/app/services/app_services.h"

namespace ravlo {

std::shared_ptr<InvoiceEditorController> EditorScope::controller() const
{
    return services.container().read(services.editors.invoiceEditorProvider(args).holder());
}

// A visible warning yields a sentence too, when the path has no error.
std::optional<QString> EditorScope::error(const QString &path) const
{
    const std::optional<ValidationIssue> issue = state.visibleIssue(path);
    if (!issue)
        return std::nullopt;
    return describeIssue(l10n, *issue);
}

void EditorScope::touch(const QString &path) const
{
    controller()->touch(path);
}

} // namespace ravlo
