#pragma once

#include "core/utils/ascii_digit.h"

#include <QStringView>

// The shapes of the authority's identifiers, checked with ASCII digits and letters only and on the
// whole text (a regular expression's "$" would also match before a trailing newline).
namespace ravlo::code_patterns {

using ravlo::isAsciiDigit;

inline bool isAsciiAlnum(QChar c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

inline bool allDigits(QStringView text)
{
    for (const QChar c : text) {
        if (!isAsciiDigit(c))
            return false;
    }
    return true;
}

// Between min and max ASCII digits.
inline bool isDigits(QStringView text, qsizetype min, qsizetype max)
{
    return text.size() >= min && text.size() <= max && allDigits(text);
}

// ^\d{9}$: a registration number.
inline bool isRin(QStringView text)
{
    return isDigits(text, 9, 9);
}

// ^\d{14}$: a national id's shape.
inline bool isNationalId(QStringView text)
{
    return isDigits(text, 14, 14);
}

// ^[A-Za-z0-9]{26}$: the authority's id of a document.
inline bool isReference(QStringView text)
{
    if (text.size() != 26)
        return false;
    for (const QChar c : text) {
        if (!isAsciiAlnum(c))
            return false;
    }
    return true;
}

// ^EG-\d{9}-\S+$: an EGS item code.
inline bool isEgsCode(QStringView text)
{
    if (text.size() < 14 || !text.startsWith(u"EG-") || !allDigits(text.mid(3, 9)) || text[12] != u'-')
        return false;
    for (const QChar c : text.mid(13)) {
        if (c.isSpace())
            return false;
    }
    return true;
}

// The part after "EG-", nine digits and "-" when that prefix is there and the rest is one or more
// characters other than line breaks (a regular expression's ".+"); null otherwise. The letters of
// "EG" are matched in the given case sensitivity: the readers of item codes differ on purpose.
inline QStringView egsRest(QStringView text, Qt::CaseSensitivity prefixCase)
{
    if (text.size() < 14 || !text.startsWith(u"EG-", prefixCase) || !allDigits(text.mid(3, 9)) || text[12] != u'-')
        return {};
    const QStringView rest = text.mid(13);
    for (const QChar c : rest) {
        if (c == u'\n' || c == u'\r')
            return {};
    }
    return rest;
}

// ^EG-<rin>-\S+$ in any letter case: an EGS code of the given taxpayer, as the code sheet checks it.
inline bool isOwnEgsCode(QStringView text, QStringView rin)
{
    const qsizetype restAt = 3 + rin.size() + 1;
    if (text.size() <= restAt || !text.startsWith(u"EG-", Qt::CaseInsensitive) || text.mid(3, rin.size()) != rin
        || text[restAt - 1] != u'-')
        return false;
    for (const QChar c : text.mid(restAt)) {
        if (c.isSpace())
            return false;
    }
    return true;
}

// ^\d{8}$: a GS1 GPC brick.
inline bool isBrick(QStringView text)
{
    return isDigits(text, 8, 8);
}

// ^\d{8,14}$: a GS1 item code.
inline bool isGs1Code(QStringView text)
{
    return isDigits(text, 8, 14);
}

} // namespace ravlo::code_patterns
