#pragma once

#include "core/utils/decimal.h"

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

private:
    QString m_field;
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

} // namespace strict

inline OrderedJson toJsonText(const QString &text)
{
    return OrderedJson(text.toStdString());
}

inline QString fromJsonText(const OrderedJson &value)
{
    const auto &s = value.get_ref<const std::string &>();
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace ravlo
