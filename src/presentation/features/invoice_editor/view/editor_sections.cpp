#include "presentation/features/invoice_editor/view/editor_sections.h"

#include "presentation/features/invoice_editor/view/section_stand_in.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

EditorSections EditorSections::defaults()
{
    EditorSections s;
    s.document = [](QWidget *parent) -> EditorSection * { return new SectionStandIn(Tx(u"Document", u"المستند"), parent); };
    s.issuer = [](QWidget *parent) -> EditorSection * { return new SectionStandIn(Tx(u"Issuer", u"المُصدِر"), parent); };
    s.receiver = [](QWidget *parent) -> EditorSection * { return new SectionStandIn(Tx(u"Receiver", u"المُستلِم"), parent); };
    s.lines = [](QWidget *parent) -> EditorSection * { return new SectionStandIn(Tx(u"Lines", u"البنود"), parent); };
    s.additional = [](bool, QWidget *parent) -> EditorSection * {
        return new SectionStandIn(Tx(u"Orders, payment and delivery", u"الطلبات والدفع والتسليم"), parent);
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
    return nullptr;
}

} // namespace ravlo
