/*
 * Supplies the application's section factories and picks one of them by stage id. Each default
 * factory allocates a new widget under the parent it is given, so two calls for the same stage
 * give two separate sections. The caller still has to hand the new section its scope.
 */
#include "presentation/features/invoice_editor/view/editor_sections.h"

#include "presentation/features/invoice_editor/view/additional_section.h"
#include "presentation/features/invoice_editor/view/document_section.h"
#include "presentation/features/invoice_editor/view/issuer_section.h"
#include "presentation/features/invoice_editor/view/lines_section.h"
#include "presentation/features/invoice_editor/view/receiver_section.h"

namespace ravlo {

EditorSections EditorSections::defaults()
{
    EditorSections s;
    s.document = [](QWidget *parent) -> EditorSection * { return new DocumentSection(parent); };
    s.issuer = [](QWidget *parent) -> EditorSection * { return new IssuerSection(parent); };
    s.receiver = [](QWidget *parent) -> EditorSection * { return new ReceiverSection(parent); };
    s.lines = [](QWidget *parent) -> EditorSection * { return new LinesSection(parent); };
    // The flag is make()'s simpleLayout passed straight on, so the extras stage is made expanded
    // only for the simple layout.
    s.additional = [](bool alwaysExpanded, QWidget *parent) -> EditorSection * {
        return new AdditionalSection(alwaysExpanded, parent);
    };
    return s;
}

EditorSection *EditorSections::make(const QString &stageId, bool simpleLayout, QWidget *parent) const
{
    if (stageId == u"document")
        return document(parent);
    if (stageId == u"issuer")
        return issuer(parent);
    if (stageId == u"receiver")
        return receiver(parent);
    if (stageId == u"lines")
        return lines(parent);
    if (stageId == u"extras")
        return additional(simpleLayout, parent);
    // Callers must test the result before they use it.
    return nullptr;
}

} // namespace ravlo
