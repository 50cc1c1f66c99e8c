#pragma once

#include <QChar>

namespace ravlo {

// Only '0' to '9': QChar::isDigit also takes Arabic-Indic and other digits.
constexpr bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace ravlo
