#pragma once

// Internal to the transfer sources: a cell's text judged without the white space around it.

#include "core/json/white_space.h"

#include <QString>

namespace ravlo {

inline QString trimmedCell(const QString &text)
{
    // Most texts need no trimming: those are shared, not copied.
    const QStringView view = trimmedText(text);
    return view.size() == text.size() ? text : view.toString();
}

inline bool isBlankCell(const QString &text)
{
    return trimmedText(text).isEmpty();
}

} // namespace ravlo
