#pragma once

#include "presentation/features/invoice_editor/view/editor_section.h"

#include <functional>

namespace ravlo {

// How the editor screen makes its sections. Each layout makes its own set; a section is handed
// the scope right after it is made and on every change of the editor's state.
struct EditorSections
{
    using Make = std::function<EditorSection *(QWidget *parent)>;

    Make document;
    Make issuer;
    Make receiver;
    Make lines;
    // Always expanded in the simple layout (the content of the extras stage), collapsed at first
    // on the professional page.
    std::function<EditorSection *(bool alwaysExpanded, QWidget *parent)> additional;

    // The application's sections.
    static EditorSections defaults();
    // The section of a stage id ("document", "issuer", "receiver", "lines", "extras"); null for
    // any other id.
    EditorSection *make(const QString &stageId, bool simpleLayout, QWidget *parent) const;
};

} // namespace ravlo
