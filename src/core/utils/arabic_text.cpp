#include "core/utils/arabic_text.h"

namespace ravlo {

QString normalizeArabic(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Harakat, tanween, shadda, sukun and the other marks of the block; superscript alef; tatweel.
        if ((u >= 0x064B && u <= 0x065F) || u == 0x0670 || u == 0x0640)
            continue;
        switch (u) {
        case 0x0622: // alef with madda
        case 0x0623: // alef with hamza above
        case 0x0625: // alef with hamza below
        case 0x0671: // alef wasla
            out.append(QChar(0x0627));
            break;
        case 0x0629: // ta marbuta
            out.append(QChar(0x0647));
            break;
        case 0x0649: // alef maqsura
            out.append(QChar(0x064A));
            break;
        default:
            out.append(c);
        }
    }
    // QString::toLower follows the Unicode default case mapping, not the process locale.
    return out.toLower();
}

} // namespace ravlo
