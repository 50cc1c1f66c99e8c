#pragma once

#include <QStringView>

namespace ravlo {

// Empty or only white space: a field the user left out.
inline bool isBlankText(QStringView text)
{
    return text.trimmed().isEmpty();
}

} // namespace ravlo
