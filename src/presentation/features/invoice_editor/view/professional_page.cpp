/*
 * Lays out the invoice editor as a scrolling column of sections, with a side column beside it on
 * expanded windows and a bar with the total and the submit button under it on smaller ones. The
 * constructor builds both arrangements once, and setWindowClass switches between them by
 * visibility alone, so the sections keep their state. setScope hands new data to the sections, and
 * setNotices replaces the widgets above them.
 */
#include "presentation/features/invoice_editor/view/professional_page.h"

#include "presentation/features/invoice_editor/view/submit_button.h"
#include "presentation/layout/gutter_scroll_area.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/message_host.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// The bar under the page: a top border on the surface.
class BottomBar final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const J8Tokens &t = J8Tokens::of(this);
        painter.fillRect(rect(), t.surface);
        // Drawn after the surface, which fills the whole bar and would cover the line.
        painter.fillRect(QRect(0, 0, width(), 1), t.line);
    }
};

QScrollArea *scrolling(QWidget *child, QWidget *parent)
{
    auto *scroll = new GutterScrollArea(parent);
    scroll->setContent(child);
    return scroll;
}

} // namespace

ProfessionalPage::ProfessionalPage(const EditorSections &sections, std::shared_ptr<const CodeTables> tables,
                                   std::function<void()> submit, std::function<void()> openSheet, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *main = new QVBoxLayout;
    main->setSpacing(0);

    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(16);
    auto *noticeBox = new QWidget(column);
    m_notices = new QVBoxLayout(noticeBox);
    m_notices->setContentsMargins(0, 0, 0, 0);
    m_notices->setSpacing(8);
    columnLayout->addWidget(noticeBox);
    m_content = new QWidget(column);
    auto *sectionLayout = new QVBoxLayout(m_content);
    sectionLayout->setContentsMargins(0, 0, 0, 0);
    sectionLayout->setSpacing(16);
    // The order of this list is the order on the page. Each id selects the section to make and
    // becomes its object name.
    for (const QString &id : {u"document"_s, u"issuer"_s, u"receiver"_s, u"lines"_s, u"extras"_s}) {
        EditorSection *section = sections.make(id, false, m_content);
        section->setObjectName(id);
        sectionLayout->addWidget(section);
        m_sections.append(section);
    }
    columnLayout->addWidget(m_content);
    columnLayout->addStretch(1);
    auto *padded = new QWidget;
    auto *paddedLayout = new QVBoxLayout(padded);
    paddedLayout->setContentsMargins(20, 20, 20, 24);
    // Centred, as wide as the page allows up to 1040 px.
    auto *centred = new QHBoxLayout;
    column->setMaximumWidth(1040);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // With a 1300 px viewport the margins leave 1260 px; the column stops at 1040 and the two
    // stretches share the other 220.
    centred->addStretch(0);
    centred->addWidget(column, 1);
    centred->addStretch(0);
    paddedLayout->addLayout(centred);
    m_scroll = scrolling(padded, this);
    main->addWidget(m_scroll, 1);

    m_bottomBar = new BottomBar(this);
    keepMessagesAbove(m_bottomBar);
    auto *bar = new QHBoxLayout(m_bottomBar);
    bar->setContentsMargins(16, 10, 16, 12);
    bar->setSpacing(12);
    m_total = new RunningTotal(std::move(openSheet), m_bottomBar);
    m_submit = new SubmitButton(SubmitButton::Size::normal, false, m_bottomBar);
    // This lambda copies submit, which has to happen before the side column takes it by std::move
    // further down. The check inside covers an empty function, whose call would throw.
    connect(m_submit, &QPushButton::clicked, this, [submit] {
        if (submit)
            submit();
    });
    bar->addWidget(m_total, 1);
    bar->addWidget(m_submit);
    main->addWidget(m_bottomBar);
    row->addLayout(main, 1);

    auto *sideBox = new QWidget;
    auto *sideLayout = new QVBoxLayout(sideBox);
    sideLayout->setContentsMargins(20, 20, 20, 24);
    m_side = new EditorSideColumn(std::move(tables), std::move(submit), true, sideBox);
    sideLayout->addWidget(m_side);
    sideLayout->addStretch(1);
    m_sideScroll = scrolling(sideBox, this);
    m_sideScroll->setFixedWidth(320);
    row->addWidget(m_sideScroll);
}

QWidget *ProfessionalPage::sideScroll() const { return m_sideScroll; }

// The page owns the notices it is given and deletes the previous ones at once. A widget already on
// show must therefore not be passed in again, and pointers from an earlier notices() call become
// invalid.
void ProfessionalPage::setNotices(const QList<QWidget *> &notices)
{
    while (QLayoutItem *item = m_notices->takeAt(0)) {
        // Deleting a layout item leaves its widget alive, so the widget is deleted first, while
        // the item can still name it.
        delete item->widget();
        delete item;
    }
    for (QWidget *notice : notices)
        m_notices->addWidget(notice);
    // The layout's parent widget is the box around the notices. Hiding it when empty also removes
    // the 16 px gap it would leave above the first section.
    m_notices->parentWidget()->setVisible(!notices.isEmpty());
}

QList<QWidget *> ProfessionalPage::notices() const
{
    QList<QWidget *> all;
    for (int i = 0; i < m_notices->count(); ++i)
        all.append(m_notices->itemAt(i)->widget());
    return all;
}

void ProfessionalPage::setScope(const EditorScope &scope, bool locked)
{
    // Locking disables the sections only. Notices, side column and bottom bar lie outside
    // m_content and stay usable, and the sections still receive the new scope.
    m_content->setEnabled(!locked);
    for (EditorSection *section : std::as_const(m_sections))
        section->setScope(scope);
}

void ProfessionalPage::setWindowClass(WindowSize::Class size)
{
    // Exactly one of side column and bottom bar is shown, so the submit action is not offered
    // twice. A size between compact and expanded gets the bar with the full label; compact gets
    // the short one.
    const bool expanded = size == WindowSize::expanded;
    m_sideScroll->setVisible(expanded);
    m_bottomBar->setVisible(!expanded);
    m_submit->setShortLabel(size == WindowSize::compact);
}

} // namespace ravlo
