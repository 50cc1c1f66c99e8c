#include "presentation/features/invoice_editor/view/section_stand_in.h"

#include "presentation/widgets/display_components.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ravlo {

SectionStandIn::SectionStandIn(Tx title, QWidget *parent) : EditorSection(parent), m_title(title.text(activeL10n()))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_detail = new QLabel;
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setMinimumHeight(40);
    layout->addWidget(new SectionCard(m_title, std::nullopt, nullptr, m_detail));
}

void SectionStandIn::setScope(const EditorScope &scope)
{
    m_detail->setText(scope.state.draft.internalId);
}

} // namespace ravlo
