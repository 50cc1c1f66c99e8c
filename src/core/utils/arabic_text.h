#pragma once

#include <QString>

namespace ravlo {

// The search form of a text: Arabic diacritics and tatweel removed, the alef forms, ta marbuta and
// alef maqsura unified, then lower-cased. Normalise both the searched text and the query.
QString normalizeArabic(const QString &text);

// Whether the text holds a character of the Arabic block (U+0600 to U+06FF).
bool hasArabicLetter(const QString &text);

// One character of that form before lower-casing: 0 for a character that is dropped.
constexpr char16_t normalizeArabicChar(char16_t u) noexcept
{
    // Harakat, tanween, shadda, sukun and the other marks of the block; superscript alef; tatweel.
    if ((u >= 0x064B && u <= 0x065F) || u == 0x0670 || u == 0x0640)
        return 0;
    switch (u) {
    case 0x0622: // alef with madda
    case 0x0623: // alef with hamza above
    case 0x0625: // alef with hamza below
    case 0x0671: // alef wasla
        return 0x0627;
    case 0x0629: // ta marbuta
        return 0x0647;
    case 0x0649: // alef maqsura
        return 0x064A;
    default:
        return u;
    }
}

} // namespace ravlo
