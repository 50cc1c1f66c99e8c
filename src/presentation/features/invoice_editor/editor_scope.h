#pragma once

#include "presentation/app/router/editor_args.h"
#include "presentation/features/invoice_editor/editor_state.h"

#include <QString>

#include <memory>
#include <optional>

namespace ravlo {

class AppLocalizations;
class AppServices;
class InvoiceEditorController;

// What the editor screen hands to each of its sections on every rebuild: the view's language and
// window class, the composition root, the arguments and the current state.
struct EditorScope
{
    const AppLocalizations &l10n;
    AppServices &services;
    EditorArgs args;
    EditorState state;
    bool compactWindow = false;

    // The controller of the scope's arguments, read from the container.
    std::shared_ptr<InvoiceEditorController> controller() const;
    // The sentence of the issue shown at the path, or none.
    std::optional<QString> error(const QString &path) const;
    void touch(const QString &path) const;
};

} // namespace ravlo
