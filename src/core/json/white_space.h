#pragma once

#include <QStringView>

namespace ravlo {

// The white space trimmed from outside texts: the ASCII controls 9 to 13, the space, the Unicode
// space separators, the line and paragraph separators, NEL and the byte order mark (which some
// answers start with).
constexpr bool isTrimmedSpace(char32_t c) noexcept
{
    if (c <= 0x20)
        return c == 0x20 || (c >= 0x09 && c <= 0x0d);
    switch (c) {
    case 0x85:
    case 0xa0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202f:
    case 0x205f:
    case 0x3000:
    case 0xfeff:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200a;
    }
}

constexpr QStringView trimmedLeft(QStringView text) noexcept
{
    qsizetype i = 0;
    while (i < text.size() && isTrimmedSpace(text[i].unicode()))
        ++i;
    return text.mid(i);
}

constexpr QStringView trimmedText(QStringView text) noexcept
{
    text = trimmedLeft(text);
    qsizetype n = text.size();
    while (n > 0 && isTrimmedSpace(text[n - 1].unicode()))
        --n;
    return text.first(n);
}

} // namespace ravlo
