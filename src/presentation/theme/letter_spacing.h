#pragma once

#include <QtGlobal>

namespace ravlo {

// A letter spacing meant for Latin captions: none in the Arabic interface, whose letters spaced
// apart no longer join.
inline qreal latinSpacing(bool arabic, qreal spacing)
{
    return arabic ? 0 : spacing;
}

} // namespace ravlo
