/*
 * Lays a text out once in a QTextLayout and paints it from there, with a cache in front. A cached
 * draw looks the text up by its string, font, direction and DPI, shapes it on a miss, then paints
 * the lines into the rectangle. Alignment is not part of the key: the layout is made left-aligned,
 * and the lines are shifted only while they are drawn.
 */
#include "presentation/widgets/shaped_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include <cmath>

namespace ravlo {

namespace {

// The text as drawText lays it out: carriage returns and tabs are spaces, new lines break lines.
QString laidOut(QString text)
{
    for (QChar &c : text) {
        if (c == u'\r' || c == u'\t')
            c = u' ';
        else if (c == u'\n')
            c = QChar::LineSeparator;
    }
    return text;
}

} // namespace

ShapedText::ShapedText(const QString &text, const QFont &font, Qt::LayoutDirection direction)
    : m_layout(laidOut(text), font), m_direction(direction)
{
    if (text.isEmpty())
        return;
    QTextOption option;
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft);
    m_layout.setTextOption(option);
    m_layout.setCacheEnabled(true);
    // Lines as drawText places them: each on a whole pixel, a font's leading apart.
    const qreal leading = QFontMetricsF(font).leading();
    qreal height = -leading;
    m_layout.beginLayout();
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        // So wide that in practice only a line separator ends a line; nothing wraps to the
        // rectangle.
        line.setLineWidth(0x01000000);
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
        m_width = std::max(m_width, line.naturalTextWidth());
    }
    m_layout.endLayout();
    m_height = height;
}

void ShapedText::draw(QPainter *painter, const QRectF &rect, int flags) const
{
    if (m_layout.text().isEmpty())
        return;
    const Qt::Alignment align = QStyle::visualAlignment(m_direction, QFlag(flags));
    // The offset goes negative when the text is the taller: 30 centred in 20 starts at -5.
    qreal y = 0;
    if (align & Qt::AlignBottom)
        y = rect.height() - m_height;
    else if (align & Qt::AlignVCenter)
        y = (rect.height() - m_height) / 2;
    qreal x = 0;
    if (align & Qt::AlignRight)
        x = rect.width() - m_width;
    else if (align & Qt::AlignHCenter)
        x = (rect.width() - m_width) / 2;
    // Clipped to the rectangle only where it does not hold the text, as drawText does.
    const bool clip = !(flags & Qt::TextDontClip) && !rect.contains(QRectF(rect.x() + x, rect.y() + y, m_width, m_height));
    if (clip) {
        painter->save();
        painter->setClipRect(rect, Qt::IntersectClip);
    }
    for (int i = 0; i < m_layout.lineCount(); ++i) {
        const QTextLine line = m_layout.lineAt(i);
        // Lines are aligned one by one: centred in 100, a line of 60 starts at 20 and one of 40 at
        // 30.
        x = 0;
        if (align & Qt::AlignRight)
            x = rect.width() - line.horizontalAdvance();
        else if (align & Qt::AlignHCenter)
            x = (rect.width() - line.horizontalAdvance()) / 2;
        line.draw(painter, QPointF(rect.x() + x, rect.y() + y));
    }
    if (clip)
        painter->restore();
}

const ShapedText &ShapedTexts::of(QPainter *painter, const QString &text)
{
    // The same point size covers more pixels at a higher DPI, so shapes for different devices stay
    // apart.
    Key key{text, painter->font(), painter->layoutDirection(), painter->device() ? painter->device()->logicalDpiY() : 0};
    if (const ShapedText *shaped = m_cache.object(key))
        return *shaped;
    auto *shaped = new ShapedText(text, key.font, key.direction);
    // The cache owns the shape from here on and drops older ones to make room.
    m_cache.insert(std::move(key), shaped);
    return *shaped;
}

void ShapedTexts::draw(QPainter *painter, const QRectF &rect, int flags, const QString &text)
{
    if (text.isEmpty() || painter->pen().style() == Qt::NoPen)
        return;
    of(painter, text).draw(painter, rect, flags);
}

size_t qHash(const ShapedTexts::Key &key, size_t seed)
{
    return qHashMulti(seed, key.text, key.font, int(key.direction), key.dpi);
}

} // namespace ravlo
