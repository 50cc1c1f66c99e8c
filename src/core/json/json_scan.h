#pragma once

#include <QString>
#include <QtGlobal>

// Small scanning steps shared by the JSON walkers that read text as written (the raw parser and
// the receipt hash), so they agree on where a number ends.
namespace ravlo::json_scan {

constexpr bool isDigit(char16_t c) noexcept
{
    return c >= u'0' && c <= u'9';
}

// The value of a hexadecimal digit, or -1.
constexpr int hexValue(char16_t c) noexcept
{
    if (isDigit(c))
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

enum class EscapeError { none, badEscape, badUnicodeEscape };

// Decodes the string escape whose letter stands at `i` (just after the backslash), reading
// nothing at or after `end`, and appends the code unit it stands for to `out`. Returns the
// position after the escape; on an error `out` is unchanged and `error` says which.
inline qsizetype appendEscape(const char16_t *text, qsizetype end, qsizetype i, QString &out,
                              EscapeError &error)
{
    error = EscapeError::none;
    if (i >= end) {
        error = EscapeError::badEscape;
        return i;
    }
    char16_t unit = 0;
    switch (text[i]) {
    case u'"':
    case u'\\':
    case u'/':
        unit = text[i];
        break;
    case u'b':
        unit = 0x08;
        break;
    case u'f':
        unit = 0x0c;
        break;
    case u'n':
        unit = 0x0a;
        break;
    case u'r':
        unit = 0x0d;
        break;
    case u't':
        unit = 0x09;
        break;
    case u'u': {
        if (end - i - 1 < 4) {
            error = EscapeError::badUnicodeEscape;
            return i;
        }
        for (int k = 1; k <= 4; ++k) {
            const int h = hexValue(text[i + k]);
            if (h < 0) {
                error = EscapeError::badUnicodeEscape;
                return i;
            }
            unit = char16_t(unit * 16 + h);
        }
        out.append(QChar(unit));
        return i + 5;
    }
    default:
        error = EscapeError::badEscape;
        return i;
    }
    out.append(QChar(unit));
    return i + 1;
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

// The end of the longest prefix at `i` that is a JSON number,
// -?(0|[1-9]\d*)(\.\d+)?([eE][+-]?\d+)?; `i` itself when no number starts there.
inline qsizetype numberEnd(const char16_t *text, qsizetype size, qsizetype i) noexcept
{
    const qsizetype start = i;
    if (i < size && text[i] == u'-')
        ++i;
    if (i < size && text[i] == u'0') {
        ++i;
    } else if (i < size && text[i] >= u'1' && text[i] <= u'9') {
        while (i < size && isDigit(text[i]))
            ++i;
    } else {
        return start;
    }
    return numberTailEnd(text, size, i);
}

// The position of the first character at or after `i` that is not JSON whitespace (space, tab,
// line feed, carriage return), or `end`.
constexpr qsizetype skipSpace(const char16_t *text, qsizetype end, qsizetype i) noexcept
{
    while (i < end && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r'))
        ++i;
    return i;
}

} // namespace ravlo::json_scan
