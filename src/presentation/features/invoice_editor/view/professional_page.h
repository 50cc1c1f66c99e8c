#pragma once

#include "presentation/features/invoice_editor/editor_scope.h"
#include "presentation/features/invoice_editor/view/editor_sections.h"
#include "presentation/features/invoice_editor/view/editor_side_column.h"
#include "presentation/layout/window_size.h"

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace ravlo {

class SubmitButton;

// The professional layout: the notices and every section on one scrolling page at most 1040 px
// wide; beside it the side column in expanded windows, below it a bar with the running total and
// the submit button in compact and medium ones.
class ProfessionalPage final : public QWidget
{
    Q_OBJECT
public:
    ProfessionalPage(const EditorSections &sections, std::shared_ptr<const CodeTables> tables,
                     std::function<void()> submit, std::function<void()> openSheet, QWidget *parent = nullptr);

    void setNotices(const QList<QWidget *> &notices);
    // Hands the scope to every section; the page takes no input while locked.
    void setScope(const EditorScope &scope, bool locked);
    void setWindowClass(WindowSize::Class size);

    QWidget *content() const { return m_content; }
    QScrollArea *scrollArea() const { return m_scroll; }
    const QList<EditorSection *> &sections() const { return m_sections; }
    EditorSideColumn *side() const { return m_side; }
    QWidget *sideScroll() const;
    QWidget *bottomBar() const { return m_bottomBar; }
    RunningTotal *bottomTotal() const { return m_total; }
    SubmitButton *bottomSubmit() const { return m_submit; }
    QList<QWidget *> notices() const;

private:
    QScrollArea *m_scroll;
    QWidget *m_content;
    QVBoxLayout *m_notices;
    QList<EditorSection *> m_sections;
    QScrollArea *m_sideScroll;
    EditorSideColumn *m_side;
    QWidget *m_bottomBar;
    RunningTotal *m_total;
    SubmitButton *m_submit;
};

} // namespace ravlo
