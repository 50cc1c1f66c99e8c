#pragma once

#include "l10n/tx.h"
#include "presentation/features/invoice_editor/view/editor_section.h"

class QLabel;

namespace ravlo {

// Stands in for a section of the editor that is not built yet: the section's title and the
// draft's internal id, so that the screen around it runs and can be looked at.
class SectionStandIn final : public EditorSection
{
    Q_OBJECT
public:
    explicit SectionStandIn(Tx title, QWidget *parent = nullptr);
    void setScope(const EditorScope &scope) override;
    QString title() const { return m_title; }

protected:
    bool event(QEvent *event) override;

private:
    void restyle();

    QString m_title;
    QLabel *m_heading;
    QLabel *m_detail;
};

} // namespace ravlo
