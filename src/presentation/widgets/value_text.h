#pragma once

#include <QRectF>
#include <QString>

class QPainter;

namespace ravlo {

// The direction a shown text reads in where the screen reads in `paragraph` direction. A text whose
// letters (inside isolates too) are all of the other script is a value of its own (a Latin name,
// address, code or path on an Arabic screen, an Arabic name on an English one) and reads in its own
// direction; interface text, mixed or without letters, reads in the paragraph's.
Qt::LayoutDirection readingDirection(QStringView text, Qt::LayoutDirection paragraph);

// drawText flags for such a text: aligned by the paragraph's direction (leading is its start edge),
// laid out in the text's reading direction.
int valueTextFlags(QStringView text, Qt::LayoutDirection paragraph, int flags);

// Draws the text as painter->drawText(rect, flags, text) does, but read in its own direction and
// aligned by the paragraph's (the widget's; a painter that renders a widget elsewhere knows none).
void drawValue(QPainter *painter, const QRectF &rect, int flags, const QString &text, Qt::LayoutDirection paragraph);

} // namespace ravlo
