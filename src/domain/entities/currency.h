#pragma once

#include <QString>

namespace ravlo {

// A line's sold currency as every part of the engine reads it: trimmed and upper-cased, so that
// " egp" is the Egyptian pound for the calculator, the validator and the document alike.
inline QString normalizeCurrency(const QString &currency)
{
    if (currency == u"EGP") // nearly every line; skips the Unicode case tables
        return currency;
    return currency.trimmed().toUpper();
}

// True unless the currency, normalised, is "EGP".
inline bool isForeignCurrency(const QString &currency)
{
    return normalizeCurrency(currency) != u"EGP";
}

} // namespace ravlo
