#pragma once

#include "presentation/features/invoice_editor/editor_state.h"

#include <QList>
#include <QPointer>
#include <QString>

class QWidget;

namespace ravlo {

class AppLocalizations;
class Router;

// The failure of the last write while it is the state's news.
const Failure *saveFailure(const EditorState &state);

// The banners above the editor's content: locked (with its copy action), copied from, the
// submit failure and the save failure, in this order.
QList<QWidget *> makeEditorNotices(const AppLocalizations &l10n, const EditorState &state, QPointer<Router> router);

// Changes exactly when the banners would read differently.
QString editorNoticesKey(const AppLocalizations &l10n, const EditorState &state);

} // namespace ravlo
