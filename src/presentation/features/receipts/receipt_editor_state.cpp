/*
 * Selects which of the editor's issues count as errors and which of those may be shown yet.
 * errors() ignores visibility; the other queries hold an error back until showAll is set or, for a
 * line or a field, until its path is in touched. None of them changes the state.
 */
#include "presentation/features/receipts/receipt_editor_state.h"

#include "core/errors/field_paths.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

QList<ValidationIssue> ReceiptEditorState::errors() const
{
    QList<ValidationIssue> out;
    for (const ValidationIssue &issue : issues) {
        if (issue.severity == IssueSeverity::error)
            out.append(issue);
    }
    return out;
}

QList<ValidationIssue> ReceiptEditorState::documentErrors() const
{
    QList<ValidationIssue> out;
    if (!showAll)
        return out;
    for (const ValidationIssue &issue : issues) {
        if (issue.severity == IssueSeverity::error && (issue.path == u"document"_s || issue.path == u"pos"_s))
            out.append(issue);
    }
    return out;
}

bool ReceiptEditorState::lineHasVisibleErrors(const QString &lineId) const
{
    // The issue's own path must be touched: touching one field of a line does not reveal an error
    // at another field of it.
    for (const ValidationIssue &issue : issues) {
        if (issue.severity == IssueSeverity::error && FieldPaths::isUnderLine(issue.path, lineId)
            && (showAll || touched.contains(issue.path)))
            return true;
    }
    return false;
}

std::optional<ValidationIssue> ReceiptEditorState::visibleIssue(const QString &path) const
{
    if (!showAll && !touched.contains(path))
        return std::nullopt;
    for (const ValidationIssue &issue : issues) {
        if (issue.severity == IssueSeverity::error && issue.path == path)
            return issue;
    }
    return std::nullopt;
}

} // namespace ravlo
