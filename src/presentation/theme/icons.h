#pragma once

#include <QChar>
#include <QColor>
#include <QIcon>

#include "presentation/theme/icon_subject.h"

namespace ravlo {


// The glyph of a subject in the icon font.
QChar iconGlyph(IconSubject subject);
// An icon of the glyph drawn in one colour at any size; disabled, at 60 % of that colour.
QIcon themedIcon(IconSubject subject, const QColor &color);
// The icon font at a pixel size, for painting a glyph directly.
QFont iconFont(qreal pixelSize);

} // namespace ravlo
