#pragma once

#include <QtGlobal>

// Small scanning steps shared by the JSON walkers that read text as written (the raw parser and
// the receipt hash), so they agree on where a number ends.
namespace ravlo::json_scan {

constexpr bool isDigit(char16_t c) noexcept
{
    return c >= u'0' && c <= u'9';
}

// After a number's integer part at `i`: the end of its longest prefix that is a number. A point
// or an exponent without digits after it is left over for the caller to refuse.
inline qsizetype numberTailEnd(const char16_t *text, qsizetype size, qsizetype i) noexcept
{
    if (i + 1 < size && text[i] == u'.' && isDigit(text[i + 1])) {
        i += 2;
        while (i < size && isDigit(text[i]))
            ++i;
    }
    if (i < size && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < size && (text[j] == u'+' || text[j] == u'-'))
            ++j;
        if (j < size && isDigit(text[j])) {
            while (j < size && isDigit(text[j]))
                ++j;
            i = j;
        }
    }
    return i;
}

} // namespace ravlo::json_scan
