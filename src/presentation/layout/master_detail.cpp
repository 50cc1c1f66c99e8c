/*
 * Splits its own width into list, divider and detail, or gives it all to one pane when narrow.
 * Drags, arrow keys and double clicks on the divider change a width stored per key; relayout()
 * then reads it back through currentListWidth() and sets the geometries by hand, with no QLayout
 * involved. The setters, resizes and direction changes end in the same relayout(). Instances with
 * the same key share the stored width, but only the one being dragged is laid out at once; another
 * picks it up at its next relayout().
 */
#include "presentation/layout/master_detail.h"

#include "l10n/tx.h"

#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QVariantAnimation>

#include <algorithm>

namespace ravlo {

namespace {

QHash<QString, int> &widths()
{
    static QHash<QString, int> remembered;
    return remembered;
}

constexpr int handleWidth = 9;

} // namespace

MasterDetail::MasterDetail(QWidget *listPane, QWidget *placeholder, Options options, QWidget *parent)
    : ThemedWidget(parent), m_list(listPane), m_placeholder(placeholder), m_options(std::move(options))
{
    m_list->setParent(this);
    m_placeholder->setParent(this);
    m_handle = new ResizeHandle(this);
}

void MasterDetail::setDetailPane(QWidget *detail)
{
    // Passing the current pane again keeps it alive; a different one, or null, deletes it.
    if (m_detail != detail)
        delete m_detail;
    m_detail = detail;
    if (detail)
        detail->setParent(this);
    relayout();
}

void MasterDetail::setShowDetail(bool show)
{
    m_showDetail = show;
    relayout();
}

std::optional<int> MasterDetail::rememberedWidth(const QString &key)
{
    const auto it = widths().constFind(key);
    return it == widths().constEnd() ? std::nullopt : std::optional<int>(*it);
}

void MasterDetail::forgetAllWidths() { widths().clear(); }

// The outer max keeps the upper bound from dropping below minListWidth, as std::clamp requires:
// with the default options, a width of 600 gives 240, raised to 280.
int MasterDetail::maxListWidth() const { return std::max(width() - m_options.minDetailWidth, m_options.minListWidth); }

int MasterDetail::currentListWidth() const
{
    if (width() < 600)
        return 0;
    // The stored width is clamped on reading and not written back, so narrowing the widget and
    // widening it again restores the old width.
    const int initial = rememberedWidth(m_options.storageKey).value_or(m_options.listWidth);
    return std::clamp(initial, m_options.minListWidth, maxListWidth());
}

void MasterDetail::dragBy(int d)
{
    if (width() < 600)
        return;
    widths()[m_options.storageKey] = std::clamp(currentListWidth() + d, m_options.minListWidth, maxListWidth());
    relayout();
}

void MasterDetail::resetWidth()
{
    widths().remove(m_options.storageKey);
    relayout();
}

void MasterDetail::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    relayout();
}

void MasterDetail::changeEvent(QEvent *event)
{
    ThemedWidget::changeEvent(event);
    // Panes are placed by hand, so a language switch moves them here, not through a layout.
    if (event->type() == QEvent::LayoutDirectionChange)
        relayout();
}

void MasterDetail::relayout()
{
    // m_detail is a QPointer: a pane deleted elsewhere counts as none, and the next pass shows the
    // list or placeholder instead.
    const bool detailShown = m_showDetail && m_detail;
    const QRect area = rect();
    if (width() < 600) {
        m_handle->hide();
        m_placeholder->hide();
        m_list->setVisible(!detailShown);
        if (m_detail)
            m_detail->setVisible(detailShown);
        (detailShown ? static_cast<QWidget *>(m_detail) : m_list)->setGeometry(area);
        return;
    }
    const int list = currentListWidth();
    const auto place = [&](QWidget *w, int x, int span) {
        // visualRect mirrors x within the area: in a right-to-left layout 1000 px wide, a 400 px
        // list at x 0 lands at x 600.
        w->setGeometry(QStyle::visualRect(layoutDirection(), area, QRect(x, 0, span, height())));
        w->show();
    };
    place(m_list, 0, list);
    place(m_handle, list, handleWidth);
    QWidget *detailArea = detailShown ? static_cast<QWidget *>(m_detail) : m_placeholder;
    place(detailArea, list + handleWidth, std::max(0, width() - list - handleWidth));
    if (detailShown)
        m_placeholder->hide();
    else if (m_detail)
        m_detail->hide();
}

ResizeHandle::ResizeHandle(MasterDetail *owner) : ThemedWidget(owner), m_owner(owner)
{
    setCursor(Qt::SplitHCursor);
    setFocusPolicy(Qt::StrongFocus);
    retranslate();
}

void ResizeHandle::retranslate()
{
    static constexpr Tx name{u"Resize panes", u"تغيير حجم الأجزاء"};
    setAccessibleName(name.text(activeL10n()));
}

void ResizeHandle::setHighlight()
{
    // The line thickens over 120 ms.
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(120);
    // Starts from the current thickness, so a reversal halfway does not jump. Callers set their
    // flag first, as highlighted() picks the end value.
    animation->setStartValue(m_lineWidth);
    animation->setEndValue(highlighted() ? 3.0 : 1.0);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_lineWidth = v.toReal();
        update();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ResizeHandle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const J8Tokens &t = tokens();
    // Centred in the 9 px handle: the line starts at x 4 at rest and x 3 at full thickness.
    p.fillRect(QRectF((width() - m_lineWidth) / 2, 0, m_lineWidth, height()), highlighted() ? t.primary : t.line);
}

void ResizeHandle::enterEvent(QEnterEvent *event)
{
    ThemedWidget::enterEvent(event);
    m_hovered = true;
    setHighlight();
}

void ResizeHandle::leaveEvent(QEvent *event)
{
    ThemedWidget::leaveEvent(event);
    m_hovered = false;
    setHighlight();
}

void ResizeHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_pressX = event->globalPosition().x();
    m_owner->m_dragStartWidth = m_owner->currentListWidth();
    setHighlight();
}

void ResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    // From a start width of 400, a pointer 50 px along asks for 450; with the list already at 430,
    // dragBy() gets 20.
    int d = int(event->globalPosition().x() - m_pressX);
    if (layoutDirection() == Qt::RightToLeft)
        d = -d;
    // Relative to the width when the drag began, so that a clamped drag does not drift.
    m_owner->dragBy(m_owner->m_dragStartWidth + d - m_owner->currentListWidth());
}

void ResizeHandle::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
    setHighlight();
}

void ResizeHandle::mouseDoubleClickEvent(QMouseEvent *) { m_owner->resetWidth(); }

void ResizeHandle::keyPressEvent(QKeyEvent *event)
{
    const int step = event->key() == Qt::Key_Left ? -24 : event->key() == Qt::Key_Right ? 24 : 0;
    if (!step) {
        ThemedWidget::keyPressEvent(event);
        return;
    }
    // The Left key moves the divider left in either direction: mirrored, that widens the list by
    // 24.
    m_owner->dragBy(layoutDirection() == Qt::RightToLeft ? -step : step);
}

} // namespace ravlo
