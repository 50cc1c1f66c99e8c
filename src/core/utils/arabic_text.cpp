#include "core/utils/arabic_text.h"

#include <algorithm>

namespace ravlo {

QString normalizeArabic(const QString &text)
{
    QString out(text.size(), Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(out.data());
    char16_t *end = begin;
    for (const QChar c : text) {
        if (const char16_t u = normalizeArabicChar(c.unicode()))
            *end++ = u;
    }
    out.truncate(end - begin);
    // QString::toLower follows the Unicode default case mapping, not the process locale. A copy,
    // as before: in place, Qt treats a lone surrogate otherwise.
    return out.toLower();
}

bool hasArabicLetter(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x0600 && c.unicode() <= 0x06FF; });
}

} // namespace ravlo
