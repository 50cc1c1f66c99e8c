/*
 * Arranges items in equal columns whose number follows the available width, wrapping to a new row
 * when an item no longer fits. place() does the arithmetic in left-to-right coordinates starting
 * at zero; heightForWidth() takes the height from it and setGeometry() the positions, so both
 * follow the same wrapping. Changes to the items or measures call invalidate() so that Qt asks for
 * the sizes again.
 */
#include "presentation/layout/form_grid_layout.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace ravlo {

FormGridLayout::FormGridLayout(QWidget *parent, int minColumnWidth, int spacing, int runSpacing)
    : QLayout(parent), m_minColumnWidth(minColumnWidth), m_spacing(spacing), m_runSpacing(runSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FormGridLayout::~FormGridLayout()
{
    // The layout owns the items, not the widgets inside them; those belong to their parent widget.
    for (const Item &item : m_items)
        delete item.item;
}

void FormGridLayout::addWidget(QWidget *widget, Span span)
{
    // Gives the widget the layout's parent widget as its parent; a bare QWidgetItem would not do
    // that.
    addChildWidget(widget);
    m_items.append({new QWidgetItem(widget), span});
    invalidate();
}

void FormGridLayout::addItem(QLayoutItem *item)
{
    m_items.append({item, Span::one});
    invalidate();
}

QLayoutItem *FormGridLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index].item : nullptr;
}

QLayoutItem *FormGridLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    // Ownership passes to the caller, as the destructor no longer sees the item.
    QLayoutItem *item = m_items.takeAt(index).item;
    invalidate();
    return item;
}

void FormGridLayout::setMinColumnWidth(int width) { m_minColumnWidth = width; invalidate(); }
void FormGridLayout::setSpacing(int spacing) { m_spacing = spacing; invalidate(); }
void FormGridLayout::setRunSpacing(int spacing) { m_runSpacing = spacing; invalidate(); }
// A maximum below 1 would make the clamp in columnCount() invalid.
void FormGridLayout::setMaxColumns(int columns) { m_maxColumns = std::max(1, columns); invalidate(); }

int FormGridLayout::columnCount(qreal width) const
{
    // n columns need n widths but only n - 1 gaps, hence the extra spacing on top. With a minimum
    // of 200 and spacing 10, width 620 gives 630 / 210 = 3 columns and 619 gives 2.
    const int n = int(std::floor((width + m_spacing) / qreal(m_minColumnWidth + m_spacing)));
    return std::clamp(n, 1, m_maxColumns);
}

qreal FormGridLayout::columnWidth(qreal width) const
{
    const int n = columnCount(width);
    return (width - (n - 1) * m_spacing) / n;
}

qreal FormGridLayout::itemHeight(const Item &item, qreal width) const
{
    if (item.item->hasHeightForWidth())
        return item.item->heightForWidth(int(std::lround(width)));
    return item.item->sizeHint().height();
}

QList<QRectF> FormGridLayout::place(qreal width) const
{
    const qreal c = columnWidth(width);
    // Floating-point slack, so that exact fits are not pushed to the next row.
    constexpr qreal slack = 0.01;
    QList<QRectF> rects;
    rects.reserve(m_items.size());
    qreal x = 0, y = 0, rowHeight = 0;
    bool rowEmpty = true;
    for (const Item &item : m_items) {
        // The null rectangle keeps the result's indexes in step with m_items, while x stays put so
        // that the next item closes the gap.
        if (item.item->isEmpty()) {
            rects.append(QRectF());
            continue;
        }
        qreal w = c;
        if (item.span == Span::fullRow)
            w = width;
        else if (item.span == Span::two)
            w = std::clamp(2 * c + m_spacing, 0.0, width);
        // x already includes the gap after the previous item. An item on an empty row never wraps,
        // which would only leave a blank row above it.
        if (!rowEmpty && x + w > width + slack) {
            y += rowHeight + m_runSpacing;
            x = 0;
            rowHeight = 0;
            rowEmpty = true;
        }
        const qreal h = itemHeight(item, w);
        rects.append(QRectF(x, y, w, h));
        rowHeight = std::max(rowHeight, h);
        rowEmpty = false;
        x += w + m_spacing;
    }
    return rects;
}

int FormGridLayout::heightForWidth(int width) const
{
    const auto m = contentsMargins();
    const auto rects = place(width - m.left() - m.right());
    qreal bottom = 0;
    // Takes the maximum because the last item may be shorter than its neighbours, or empty.
    for (const QRectF &r : rects)
        bottom = std::max(bottom, r.bottom());
    return int(std::ceil(bottom)) + m.top() + m.bottom();
}

QSize FormGridLayout::sizeHint() const
{
    const int w = 2 * m_minColumnWidth + m_spacing;
    return {w, heightForWidth(w)};
}

QSize FormGridLayout::minimumSize() const
{
    return {m_minColumnWidth, heightForWidth(m_minColumnWidth)};
}

void FormGridLayout::setGeometry(const QRect &rect)
{
    // Must come first, since contentsRect() is worked out from the rectangle stored here.
    QLayout::setGeometry(rect);
    const QRect area = contentsRect();
    const auto rects = place(area.width());
    const Qt::LayoutDirection direction = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].item->isEmpty())
            continue;
        const QRectF &r = rects[i];
        // Rounding both edges, not the width, keeps gaps even: three columns in 640 with spacing
        // 10 span 0 to 207, 217 to 423 and 433 to 640.
        const int left = int(std::lround(r.left()));
        const QRect logical(area.left() + left, area.top() + int(std::lround(r.top())),
                            int(std::lround(r.right())) - left, int(std::lround(r.height())));
        // Mirrors the rectangle inside the area for right-to-left widgets: in an area 650 wide, a
        // 210 wide item at 0 moves to 440.
        m_items[i].item->setGeometry(QStyle::visualRect(direction, area, logical));
    }
}

} // namespace ravlo
