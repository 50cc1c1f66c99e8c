/*
 * Encodes octets as base64 by writing UTF-16 units straight into a text sized up front, three
 * octets to four characters.
 */
#include "core/utils/base64_text.h"

namespace ravlo {

QString base64Text(QByteArrayView bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QString text((bytes.size() + 2) / 3 * 4, Qt::Uninitialized);
    auto *out = reinterpret_cast<char16_t *>(text.data());
    const auto *in = reinterpret_cast<const quint8 *>(bytes.data());
    qsizetype i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const quint32 n = (quint32(in[i]) << 16) | (quint32(in[i + 1]) << 8) | in[i + 2];
        *out++ = char16_t(kAlphabet[(n >> 18) & 63]);
        *out++ = char16_t(kAlphabet[(n >> 12) & 63]);
        *out++ = char16_t(kAlphabet[(n >> 6) & 63]);
        *out++ = char16_t(kAlphabet[n & 63]);
    }
    // One or two octets are left: one gives two characters and "==", two give three and "=". The
    // size (n + 2) / 3 * 4 already counts this group, so 4 octets fill exactly 8 characters.
    if (const qsizetype rest = bytes.size() - i; rest > 0) {
        const quint32 n = (quint32(in[i]) << 16) | (rest == 2 ? quint32(in[i + 1]) << 8 : 0);
        *out++ = char16_t(kAlphabet[(n >> 18) & 63]);
        *out++ = char16_t(kAlphabet[(n >> 12) & 63]);
        *out++ = rest == 2 ? char16_t(kAlphabet[(n >> 6) & 63]) : u'=';
        *out++ = u'=';
    }
    return text;
}

} // namespace ravlo
