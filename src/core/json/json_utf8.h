#pragma once

#include <QtGlobal>

// UTF-16 code units written as UTF-8 through a raw pointer, as the JSON writer spells them. Shared
// by the writer and the receipt hash's canonical form, whose string tokens are the writer's bytes.
namespace ravlo::json_utf8 {

inline char *writeEscape(char *at, char16_t unit)
{
    constexpr char kHex[] = "0123456789abcdef";
    at[0] = '\\';
    at[1] = 'u';
    at[2] = kHex[(unit >> 12) & 0xf];
    at[3] = kHex[(unit >> 8) & 0xf];
    at[4] = kHex[(unit >> 4) & 0xf];
    at[5] = kHex[unit & 0xf];
    return at + 6;
}

// UTF-16 to UTF-8, with JSON escapes when `escape` is set. Works on code units so that a lone
// surrogate stays visible as an escape instead of turning into a replacement character; without
// escapes it becomes U+FFFD. At most six bytes per unit with escapes, three without.
template<bool escape>
char *writeUnits(char *at, const char16_t *units, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = units[i];
        if (c < 0x80) {
            if (!escape || (c >= 0x20 && c != u'"' && c != u'\\')) {
                *at++ = static_cast<char>(c);
                continue;
            }
            switch (c) {
            case u'"':
            case u'\\':
                *at++ = '\\';
                *at++ = static_cast<char>(c);
                break;
            case 0x08:
                *at++ = '\\';
                *at++ = 'b';
                break;
            case 0x09:
                *at++ = '\\';
                *at++ = 't';
                break;
            case 0x0a:
                *at++ = '\\';
                *at++ = 'n';
                break;
            case 0x0c:
                *at++ = '\\';
                *at++ = 'f';
                break;
            case 0x0d:
                *at++ = '\\';
                *at++ = 'r';
                break;
            default:
                at = writeEscape(at, c);
                break;
            }
        } else if (c < 0x800) {
            *at++ = static_cast<char>(0xc0 | (c >> 6));
            *at++ = static_cast<char>(0x80 | (c & 0x3f));
        } else if (c >= 0xd800 && c <= 0xdfff) {
            if (c <= 0xdbff && i + 1 < n && units[i + 1] >= 0xdc00 && units[i + 1] <= 0xdfff) {
                const char32_t cp = 0x10000 + ((char32_t(c) - 0xd800) << 10) + (char32_t(units[i + 1]) - 0xdc00);
                *at++ = static_cast<char>(0xf0 | (cp >> 18));
                *at++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
                *at++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
                *at++ = static_cast<char>(0x80 | (cp & 0x3f));
                ++i;
            } else if (escape) {
                at = writeEscape(at, c);
            } else {
                // Outside a string there is no escape; write the replacement character.
                *at++ = static_cast<char>(0xef);
                *at++ = static_cast<char>(0xbf);
                *at++ = static_cast<char>(0xbd);
            }
        } else {
            *at++ = static_cast<char>(0xe0 | (c >> 12));
            *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            *at++ = static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return at;
}

} // namespace ravlo::json_utf8
