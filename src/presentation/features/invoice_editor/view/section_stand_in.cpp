#include "presentation/features/invoice_editor/view/section_stand_in.h"

#include "presentation/theme/fonts.h"
#include "presentation/widgets/themed_widget.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ravlo {

SectionStandIn::SectionStandIn(Tx title, QWidget *parent) : EditorSection(parent), m_title(title.text(activeL10n()))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    auto *heading = new QLabel(m_title, this);
    m_detail = new QLabel(this);
    for (QLabel *label : {heading, m_detail})
        label->setTextFormat(Qt::PlainText);
    const AppTheme theme = themeFor(this);
    styleLabel(heading, theme.font(TextRole::titleMedium), theme.tokens.ink);
    styleLabel(m_detail, theme.font(TextRole::bodyMedium), theme.tokens.inkMuted);
    layout->addWidget(heading);
    layout->addWidget(m_detail);
}

void SectionStandIn::setScope(const EditorScope &scope)
{
    m_detail->setText(scope.state.draft.internalId);
}

} // namespace ravlo
