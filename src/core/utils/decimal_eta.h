#pragma once

#include "core/utils/decimal.h"

#include <QString>

#include <initializer_list>
#include <optional>
#include <span>

namespace ravlo {

// The decimal 100, created once.
const Decimal &hundred();

// Rounded to 5 decimal places, ties away from zero: the rounding of every computed amount.
Decimal round5(const Decimal &value);

// value × rate ÷ 100, exact (no rounding). Inline: it sits in every tax and discount line.
inline Decimal percent(const Decimal &value, const Decimal &rate)
{
    return Decimal::productMovedLeft(value, rate, 2);
}

// The exact sum, added in order; zero when there are no values.
Decimal sumOf(std::span<const Decimal> values);
Decimal sumOf(std::initializer_list<Decimal> values);

// A number as a user typed it: white space trimmed, thousands commas and spaces ignored, an
// optional "-", ASCII digits with an optional point. Absent when the text is anything else.
std::optional<Decimal> parseDecimalInput(const QString &text);

// The JSON string form of decimal fields: the plain text, read back by the decimal syntax.
struct DecimalConverter
{
    static QString toJson(const Decimal &value);
    // Throws ArgumentError (name "value") when the text does not fit the decimal syntax.
    static Decimal fromJson(const QString &text);
};

} // namespace ravlo
