/*
 * Shows a title and the draft's internal id in place of an editor section. The constructor builds
 * and styles both labels, and setScope() fills the second one whenever the section receives a
 * scope.
 */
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
    m_heading = new QLabel(m_title, this);
    m_detail = new QLabel(this);
    for (QLabel *label : {m_heading, m_detail})
        label->setTextFormat(Qt::PlainText);
    restyle();
    layout->addWidget(m_heading);
    layout->addWidget(m_detail);
}

// The colours and fonts are set on each label as fixed values, so they have to be applied again
// after a theme change.
void SectionStandIn::restyle()
{
    const AppTheme theme = themeFor(this);
    styleLabel(m_heading, theme.font(TextRole::titleMedium), theme.tokens.ink);
    styleLabel(m_detail, theme.font(TextRole::bodyMedium), theme.tokens.inkMuted);
}

bool SectionStandIn::event(QEvent *event)
{
    // Also restyles on show, so a theme that changed while the widget was hidden is picked up. The
    // event still goes on to the base class.
    if (event->type() == themeChangedEvent() || event->type() == QEvent::Show)
        restyle();
    return EditorSection::event(event);
}

void SectionStandIn::setScope(const EditorScope &scope)
{
    m_detail->setText(scope.state.draft.internalId);
}

} // namespace ravlo
