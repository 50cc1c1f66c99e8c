/*
 * Picks the direction a shown text is laid out in by scanning its letters, and folds that into
 * drawText flags. drawValue takes its flags from valueTextFlags, which asks readingDirection; the
 * paragraph decides the edge, the text its own layout.
 */
#include "presentation/widgets/value_text.h"

#include <QPainter>
#include <QStyle>

namespace ravlo {

Qt::LayoutDirection readingDirection(QStringView text, Qt::LayoutDirection paragraph)
{
    bool leftToRight = false, rightToLeft = false;
    // Code points, not UTF-16 units: a letter stored as a surrogate pair would otherwise lose its
    // direction class.
    for (const char32_t c : text.toUcs4()) {
        switch (QChar::direction(c)) {
        case QChar::DirL: leftToRight = true; break;
        case QChar::DirR:
        case QChar::DirAL: rightToLeft = true; break;
        default: break;
        }
        if (leftToRight && rightToLeft)
            return paragraph;
    }
    if (paragraph == Qt::RightToLeft && leftToRight)
        return Qt::LeftToRight;
    if (paragraph != Qt::RightToLeft && rightToLeft)
        return Qt::RightToLeft;
    return paragraph == Qt::RightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
}

int valueTextFlags(QStringView text, Qt::LayoutDirection paragraph, int flags)
{
    Qt::Alignment horizontal = Qt::Alignment(flags) & Qt::AlignHorizontal_Mask;
    // Leading equals AlignLeft, so an Arabic paragraph turns it into the right edge here. The
    // result carries AlignAbsolute, which stops Qt from mirroring it again under the forced
    // direction.
    horizontal = QStyle::visualAlignment(paragraph, horizontal ? horizontal : Qt::AlignLeading);
    flags &= ~int(Qt::AlignHorizontal_Mask | Qt::TextForceLeftToRight | Qt::TextForceRightToLeft);
    const bool rightToLeft = readingDirection(text, paragraph) == Qt::RightToLeft;
    return flags | int(horizontal) | (rightToLeft ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight);
}

void drawValue(QPainter *painter, const QRectF &rect, int flags, const QString &text, Qt::LayoutDirection paragraph)
{
    painter->drawText(rect, valueTextFlags(text, paragraph, flags), text);
}

} // namespace ravlo
