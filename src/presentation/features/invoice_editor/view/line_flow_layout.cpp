/*
 * Places widgets side by side in reading order and wraps them onto a new run when the width is
 * used up. One routine, arrange, serves both the height query and the real placement, so the
 * height reported for a width matches what setGeometry then fills. The layout owns its items, and
 * changes of order or centring invalidate it so that the parent asks for sizes again.
 */
#include "presentation/features/invoice_editor/view/line_flow_layout.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace ravlo {

LineFlowLayout::LineFlowLayout(QWidget *parent, int spacing, int runSpacing)
    : QLayout(parent), m_spacing(spacing), m_runSpacing(runSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

LineFlowLayout::~LineFlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void LineFlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *LineFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

void LineFlowLayout::insertWidget(int index, QWidget *widget)
{
    addChildWidget(widget);
    // The clamp turns a negative index into the front and one past the end into an append.
    m_items.insert(std::clamp<qsizetype>(index, 0, m_items.size()), new QWidgetItem(widget));
    invalidate();
}

void LineFlowLayout::move(QWidget *widget, int index)
{
    const int from = indexOf(widget);
    if (from < 0 || from == index || index >= m_items.size())
        return;
    m_items.move(from, index);
    invalidate();
}

void LineFlowLayout::setCentred(bool centred)
{
    m_centred = centred;
    invalidate();
}

QSize LineFlowLayout::sizeHint() const
{
    // Without centring the hint is just the largest item minimum; the real height then comes from
    // heightForWidth.
    if (!m_centred)
        return minimumSize();
    QSize size;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        size = QSize(size.width() + (size.width() > 0 ? m_spacing : 0) + hint.width(), std::max(size.height(), hint.height()));
    }
    return size;
}

QSize LineFlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    return size;
}

void LineFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int LineFlowLayout::arrange(const QRect &rect, bool apply) const
{
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    int x = 0, y = 0, runHeight = 0;
    // The run being filled: its items and their sizes, placed once the run is complete.
    QList<std::pair<QLayoutItem *, QSize>> run;
    const auto place = [&] {
        // x carries a trailing gap. Items of 50 and 30 with spacing 8 leave x at 96, so 88 is
        // used, and a centred run in a width of 200 starts at 56.
        const int used = run.isEmpty() ? 0 : x - m_spacing;
        int at = m_centred ? std::max(0, (rect.width() - used) / 2) : 0;
        for (const auto &[item, hint] : run) {
            // QRect::right() is left + width - 1, hence the + 1 when mirroring.
            const int left = rtl ? rect.right() + 1 - at - hint.width() : rect.left() + at;
            item->setGeometry(QRect(QPoint(left, rect.top() + y), hint));
            at += hint.width() + m_spacing;
        }
        run.clear();
    };
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint().boundedTo(QSize(rect.width(), QWIDGETSIZE_MAX));
        // The x > 0 test keeps a first item from wrapping and leaving an empty run above it.
        if (x > 0 && x + hint.width() > rect.width()) {
            if (apply)
                place();
            x = 0;
            y += runHeight + m_runSpacing;
            runHeight = 0;
        }
        run.append({item, hint});
        x += hint.width() + m_spacing;
        runHeight = std::max(runHeight, hint.height());
    }
    // The loop places a run when the next one starts, so the last run is still waiting here.
    if (apply)
        place();
    return y + runHeight;
}

} // namespace ravlo
