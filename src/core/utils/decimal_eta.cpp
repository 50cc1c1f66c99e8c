/*
 * Helpers for computed amounts over Decimal, with two ways to read text: user input is cleaned and
 * pattern-checked before Decimal::parse, while the JSON form goes to it directly.
 */
#include "core/utils/decimal_eta.h"

#include "core/errors/argument_error.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

const Decimal &hundred()
{
    static const Decimal value(100);
    return value;
}

Decimal round5(const Decimal &value)
{
    // 2.000005 becomes 2.00001 and -2.000005 becomes -2.00001; a value with at most five fraction
    // digits passes unchanged.
    return value.rounded(5, Decimal::Rounding::HalfAwayFromZero);
}

Decimal sumOf(std::span<const Decimal> values)
{
    Decimal sum;
    for (const Decimal &v : values)
        sum += v;
    return sum;
}

Decimal sumOf(std::initializer_list<Decimal> values)
{
    // The list's array outlives this call, so the span over it stays valid.
    return sumOf(std::span<const Decimal>(values.begin(), values.size()));
}

std::optional<Decimal> parseDecimalInput(const QString &text)
{
    // [0-9] rather than \d: Arabic-Indic and other digits are not accepted.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(u"-?([0-9]+\\.?[0-9]*|\\.[0-9]+)"_s));
    QString cleaned = text.trimmed();
    cleaned.remove(u',');
    cleaned.remove(u' ');
    // Stricter than Decimal::parse, which also takes an exponent such as "1e3"; "1,234.5" arrives
    // here as "1234.5".
    if (cleaned.isEmpty() || !pattern.match(cleaned).hasMatch())
        return std::nullopt;
    return Decimal::parse(cleaned);
}

QString DecimalConverter::toJson(const Decimal &value)
{
    return value.toString();
}

Decimal DecimalConverter::fromJson(const QString &text)
{
    auto value = Decimal::parse(text);
    if (!value)
        throw ArgumentError(u"value"_s, u"Invalid decimal text"_s, text);
    return std::move(*value);
}

} // namespace ravlo
