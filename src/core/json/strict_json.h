#pragma once

#include "core/utils/date_time.h"
#include "core/utils/decimal.h"
#include "core/utils/enum_names.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace ravlo {

using OrderedJson = nlohmann::ordered_json;

// A stored value (a draft, settings) that does not have the shape it must have. The message
// names the field, so a broken file says where it broke.
class JsonFormatError : public std::runtime_error
{
public:
    JsonFormatError(const QString &field, const QString &problem);
    const QString &field() const { return m_field; }
    const QString &problem() const { return m_problem; }

private:
    QString m_field;
    QString m_problem;
};

// Strict reading of the system's own stored JSON: a missing required key, a value of the wrong
// type or an unreadable decimal throws JsonFormatError. A key holding null counts as missing.
// (The authority's answers are read tolerantly through JsonReader instead.)
namespace strict {

const OrderedJson &requireObject(const OrderedJson &value, const char *field);
// The member, or nullptr when missing or null; `object` must be an object.
const OrderedJson *member(const OrderedJson &object, const char *key);

QString requireString(const OrderedJson &object, const char *key);
std::optional<QString> optionalString(const OrderedJson &object, const char *key);
QString stringOr(const OrderedJson &object, const char *key, const QString &fallback);

bool boolOr(const OrderedJson &object, const char *key, bool fallback);
std::optional<bool> optionalBool(const OrderedJson &object, const char *key);

// Any JSON number, truncated toward zero.
std::optional<std::int64_t> optionalInteger(const OrderedJson &object, const char *key);
std::int64_t integerOr(const OrderedJson &object, const char *key, std::int64_t fallback);

// A decimal written as a JSON string in the plain decimal form.
Decimal requireDecimal(const OrderedJson &object, const char *key);
std::optional<Decimal> optionalDecimal(const OrderedJson &object, const char *key);
Decimal decimalOr(const OrderedJson &object, const char *key, const Decimal &fallback);

QStringList stringList(const OrderedJson &object, const char *key); // missing: empty

// The value itself must be an object; `field` names it in the error ("lines[2]").
const OrderedJson &requireObject(const OrderedJson &value, const QString &field);
// The member when present; it must be an object, or an array.
const OrderedJson *optionalObject(const OrderedJson &object, const char *key);
const OrderedJson *optionalArray(const OrderedJson &object, const char *key);

// A date-time string in the bare ISO 8601 syntax (parseIso8601DateTime): with a zone it reads as
// UTC, without as local time.
std::optional<DateTime> optionalDateTime(const OrderedJson &object, const char *key);

// How a stored format words an enumeration name it does not know. Each format keeps the wording
// it has always given, as users and logs have seen it.
enum class UnknownName {
    expectedOneOf, // expected one of a, b, found "x"
    notSupported,  // `x` is not one of the supported values: a, b
};

[[noreturn]] void notAName(const char *key, const QString &found, const QString &accepted,
                           UnknownName wording = UnknownName::expectedOneOf);

// An enumeration stored by its value name; any other text is refused with the accepted names.
template<NamedEnum E>
std::optional<E> optionalEnum(const OrderedJson &object, const char *key,
                              UnknownName wording = UnknownName::expectedOneOf)
{
    const std::optional<QString> text = optionalString(object, key);
    if (!text)
        return std::nullopt;
    if (const std::optional<E> value = enumByName<E>(*text))
        return value;
    QString accepted;
    for (const E value : enumValues<E>()) {
        if (!accepted.isEmpty())
            accepted += u", ";
        accepted += valueName(value);
    }
    notAName(key, *text, accepted, wording);
}

template<NamedEnum E>
E requireEnum(const OrderedJson &object, const char *key)
{
    const std::optional<E> value = optionalEnum<E>(object, key);
    if (!value)
        throw JsonFormatError(QString::fromUtf8(key), QStringLiteral("is required"));
    return *value;
}

template<NamedEnum E>
E enumOr(const OrderedJson &object, const char *key, E fallback, UnknownName wording = UnknownName::expectedOneOf)
{
    return optionalEnum<E>(object, key, wording).value_or(fallback);
}

// Runs `read`; a JsonFormatError from it is raised again with its field placed under `path`, so
// an error deep inside a nested value names the whole way to it ("lines[1].taxes[0].subType").
template<typename F>
decltype(auto) within(const QString &path, F &&read)
{
    try {
        return read();
    } catch (const JsonFormatError &e) {
        throw JsonFormatError(path + u'.' + e.field(), e.problem());
    }
}

} // namespace strict

inline OrderedJson toJsonText(const QString &text)
{
    return OrderedJson(text.toStdString());
}

// Writes the member only when the value is present.
inline void putOptionalText(OrderedJson &object, const char *key, const std::optional<QString> &value)
{
    if (value)
        object[key] = toJsonText(*value);
}

// Writes the member only when present, as UTC ISO-8601 text: readers of the authority's answers
// take every time as UTC, so a local value written as is would read back as another instant.
inline void putUtcTime(OrderedJson &object, const char *key, const std::optional<DateTime> &value)
{
    if (value)
        object[key] = toJsonText(value->toUtc().toIso8601());
}

inline QString fromJsonText(const OrderedJson &value)
{
    const auto &s = value.get_ref<const std::string &>();
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace ravlo
