/*
 * Answers questions about the issues held in an editor state, without changing it. Severity
 * separates errors from the rest, while showAll and touched decide what the user already sees.
 */
#include "presentation/features/invoice_editor/editor_state.h"

#include "core/errors/field_paths.h"

namespace ravlo {

QList<ValidationIssue> EditorState::errors() const
{
    QList<ValidationIssue> out;
    for (const ValidationIssue &issue : issues) {
        if (issue.severity == IssueSeverity::error)
            out.append(issue);
    }
    return out;
}

QList<ValidationIssue> EditorState::warnings() const
{
    QList<ValidationIssue> out;
    for (const ValidationIssue &issue : issues) {
        // Any severity other than error counts as a warning, so errors() and warnings() together
        // cover the whole list.
        if (issue.severity != IssueSeverity::error)
            out.append(issue);
    }
    return out;
}

bool EditorState::hasErrors() const
{
    return std::any_of(issues.begin(), issues.end(),
                       [](const ValidationIssue &issue) { return issue.severity == IssueSeverity::error; });
}

std::optional<ValidationIssue> EditorState::visibleIssue(const QString &path) const
{
    if (!showAll && !touched.contains(path))
        return std::nullopt;
    const ValidationIssue *warning = nullptr;
    for (const ValidationIssue &issue : issues) {
        if (issue.path != path)
            continue;
        // An error ends the search at once; a warning is only remembered, as an error for the same
        // path may follow. With a warning, then an error, the error is returned.
        if (issue.severity == IssueSeverity::error)
            return issue;
        if (!warning)
            warning = &issue;
    }
    return warning ? std::optional<ValidationIssue>(*warning) : std::nullopt;
}

bool EditorState::lineHasVisibleErrors(const QString &lineId) const
{
    return std::any_of(issues.begin(), issues.end(), [&](const ValidationIssue &issue) {
        return issue.severity == IssueSeverity::error && FieldPaths::isUnderLine(issue.path, lineId) && isShown(issue);
    });
}

} // namespace ravlo
