#pragma once

#include <QString>

namespace ravlo {

namespace detail {

template<bool toUpper>
QString asciiCased(const QString &text)
{
    const char16_t *const chars = reinterpret_cast<const char16_t *>(text.constData());
    qsizetype first = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = chars[i];
        if (c >= 0x80)
            return toUpper ? text.toUpper() : text.toLower();
        if (first < 0 && (toUpper ? (c >= u'a' && c <= u'z') : (c >= u'A' && c <= u'Z')))
            first = i;
    }
    if (first < 0)
        return text;
    QString out = text;
    char16_t *const data = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = first; i < out.size(); ++i) {
        if (toUpper ? (data[i] >= u'a' && data[i] <= u'z') : (data[i] >= u'A' && data[i] <= u'Z'))
            data[i] ^= 0x20;
    }
    return out;
}

} // namespace detail

// QString::toUpper and QString::toLower with the same results, answered without the Unicode tables
// when the text is ASCII: codes and keys are, and readers of large files case them on every row.
inline QString upperCased(const QString &text)
{
    return detail::asciiCased<true>(text);
}

inline QString lowerCased(const QString &text)
{
    return detail::asciiCased<false>(text);
}

} // namespace ravlo
