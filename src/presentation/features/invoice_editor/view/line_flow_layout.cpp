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
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint().boundedTo(QSize(rect.width(), QWIDGETSIZE_MAX));
        if (x > 0 && x + hint.width() > rect.width()) {
            x = 0;
            y += runHeight + m_runSpacing;
            runHeight = 0;
        }
        if (apply) {
            const int left = rtl ? rect.right() + 1 - x - hint.width() : rect.left() + x;
            item->setGeometry(QRect(QPoint(left, rect.top() + y), hint));
        }
        x += hint.width() + m_spacing;
        runHeight = std::max(runHeight, hint.height());
    }
    return y + runHeight;
}

} // namespace ravlo
