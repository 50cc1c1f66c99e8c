#pragma once

// Internal to the entity sources: JSON writing, strict reading, the debug text and the hash of a
// plain value type, all driven by one list of its fields. Include it only from .cpp files.

#include "core/json/strict_json.h"
#include "core/utils/date_time.h"
#include "core/utils/decimal.h"
#include "core/utils/enum_names.h"

#include <QHash>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace ravlo::field_list {

// A type's fields, specialised once in the type's source file:
//
//   template<> struct field_list::FieldList<TaxDraft> {
//       template<typename S, typename V> static void visit(S &t, V &&v)
//       {
//           v("taxType", t.taxType);
//           ...
//       }
//   };
//
// The list gives (JSON key, member) pairs in declaration order; S is T or const T. Writing, reading,
// the debug text and the hash all walk it, so they cannot disagree on names or order.
//
// A format that words an unknown enumeration name its own way says so in its list:
//
//       static constexpr strict::UnknownName unknownName = strict::UnknownName::notSupported;
template<typename T>
struct FieldList;

template<typename T, typename V>
void forEachField(T &value, V &&visitor)
{
    FieldList<std::remove_const_t<T>>::visit(value, std::forward<V>(visitor));
}

// A nested value with its own JSON form, text form and hash.
template<typename T>
concept JsonValue = requires(const T &t) {
    { t.toJson() } -> std::same_as<OrderedJson>;
    T::fromJson(OrderedJson());
};

// ---- writing

inline OrderedJson jsonValue(const QString &s)
{
    return toJsonText(s);
}
inline OrderedJson jsonValue(const Decimal &d)
{
    return OrderedJson(d.toPlainString());
}
inline OrderedJson jsonValue(const DateTime &t)
{
    return toJsonText(t.toIso8601());
}
inline OrderedJson jsonValue(bool b)
{
    return OrderedJson(b);
}
inline OrderedJson jsonValue(std::int64_t i)
{
    return OrderedJson(i);
}
template<NamedEnum E>
OrderedJson jsonValue(E e)
{
    return toJsonText(valueName(e));
}
template<JsonValue T>
OrderedJson jsonValue(const T &t)
{
    return t.toJson();
}
template<typename T>
OrderedJson jsonValue(const QList<T> &list)
{
    OrderedJson array = OrderedJson::array();
    for (const T &element : list)
        array.push_back(jsonValue(element));
    return array;
}

// Optional fields are written only when present.
template<typename T>
OrderedJson writeObject(const T &value)
{
    OrderedJson object = OrderedJson::object();
    forEachField(value, [&object]<typename F>(const char *key, const F &field) {
        if constexpr (requires { field.has_value(); }) {
            if (field)
                object[key] = jsonValue(*field);
        } else {
            object[key] = jsonValue(field);
        }
    });
    return object;
}

// ---- reading: a missing or null key keeps the default already in place

inline void readField(const OrderedJson &o, const char *key, QString &out)
{
    if (auto s = strict::optionalString(o, key))
        out = std::move(*s);
}
inline void readField(const OrderedJson &o, const char *key, std::optional<QString> &out)
{
    out = strict::optionalString(o, key);
}
inline void readField(const OrderedJson &o, const char *key, std::optional<Decimal> &out)
{
    out = strict::optionalDecimal(o, key);
}
inline void readField(const OrderedJson &o, const char *key, std::optional<DateTime> &out)
{
    out = strict::optionalDateTime(o, key);
}
inline void readField(const OrderedJson &o, const char *key, bool &out)
{
    out = strict::boolOr(o, key, out);
}
inline void readField(const OrderedJson &o, const char *key, std::int64_t &out)
{
    out = strict::integerOr(o, key, out);
}
inline void readField(const OrderedJson &o, const char *key, std::optional<std::int64_t> &out)
{
    out = strict::optionalInteger(o, key);
}
inline void readField(const OrderedJson &o, const char *key, QStringList &out)
{
    out = strict::stringList(o, key);
}
template<NamedEnum E>
void readField(const OrderedJson &o, const char *key, E &out, strict::UnknownName wording)
{
    out = strict::enumOr(o, key, out, wording);
}
template<NamedEnum E>
void readField(const OrderedJson &o, const char *key, std::optional<E> &out, strict::UnknownName wording)
{
    out = strict::optionalEnum<E>(o, key, wording);
}
template<JsonValue T>
void readField(const OrderedJson &o, const char *key, T &out)
{
    if (const OrderedJson *v = strict::optionalObject(o, key))
        out = strict::within(QString::fromUtf8(key), [v] { return T::fromJson(*v); });
}
template<JsonValue T>
void readField(const OrderedJson &o, const char *key, std::optional<T> &out)
{
    out.reset();
    if (const OrderedJson *v = strict::optionalObject(o, key))
        out = strict::within(QString::fromUtf8(key), [v] { return T::fromJson(*v); });
}
template<JsonValue T>
void readField(const OrderedJson &o, const char *key, QList<T> &out)
{
    out.clear();
    const OrderedJson *array = strict::optionalArray(o, key);
    if (!array)
        return;
    out.reserve(static_cast<qsizetype>(array->size()));
    for (std::size_t i = 0; i < array->size(); ++i) {
        const QString path = QString::fromUtf8(key) + u'[' + QString::number(i) + u']';
        const OrderedJson &element = strict::requireObject((*array)[i], path);
        out.append(strict::within(path, [&element] { return T::fromJson(element); }));
    }
}

template<typename T>
constexpr strict::UnknownName unknownNameWording()
{
    if constexpr (requires { FieldList<T>::unknownName; })
        return FieldList<T>::unknownName;
    else
        return strict::UnknownName::expectedOneOf;
}

// Starts from the default value, so a missing or null key leaves the default in place.
template<typename T>
T readObject(const OrderedJson &json, const char *typeName)
{
    strict::requireObject(json, QString::fromLatin1(typeName));
    T value;
    const strict::UnknownName wording = unknownNameWording<T>();
    forEachField(value, [&json, wording](const char *key, auto &field) {
        if constexpr (requires { readField(json, key, field, wording); })
            readField(json, key, field, wording);
        else
            readField(json, key, field);
    });
    return value;
}

// ---- debug text

inline QString describe(const QString &s)
{
    return s;
}
inline QString describe(const Decimal &d)
{
    return d.toString();
}
inline QString describe(const DateTime &t)
{
    return t.toIso8601();
}
inline QString describe(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}
inline QString describe(std::int64_t i)
{
    return QString::number(i);
}
template<NamedEnum E>
QString describe(E e)
{
    return ravlo::toString(e);
}
template<JsonValue T>
QString describe(const T &t)
{
    return t.toString();
}
template<typename T>
QString describe(const std::optional<T> &o)
{
    return o ? describe(*o) : QStringLiteral("null");
}
template<typename T>
QString describe(const QList<T> &list)
{
    QString text = QStringLiteral("[");
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            text += u", ";
        text += describe(list[i]);
    }
    return text + u']';
}

// TypeName(key: value, ...)
template<typename T>
QString describeObject(const T &value, const char *typeName)
{
    QString text = QString::fromLatin1(typeName) + u'(';
    bool first = true;
    forEachField(value, [&](const char *key, const auto &field) {
        if (!first)
            text += u", ";
        first = false;
        text += QString::fromLatin1(key) + u": " + describe(field);
    });
    return text + u')';
}

// ---- hash, consistent with the defaulted equality

inline void combine(std::size_t &seed, std::size_t h)
{
    seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

inline std::size_t hashOf(const QString &s)
{
    return qHash(s);
}
inline std::size_t hashOf(const Decimal &d)
{
    return d.hash();
}
inline std::size_t hashOf(const DateTime &t)
{
    return std::hash<DateTime>()(t);
}
inline std::size_t hashOf(bool b)
{
    return b ? 1 : 2;
}
template<std::integral I>
std::size_t hashOf(I i)
{
    return std::hash<I>()(i);
}
template<NamedEnum E>
std::size_t hashOf(E e)
{
    return static_cast<std::size_t>(e);
}
template<JsonValue T>
std::size_t hashOf(const T &t)
{
    return std::hash<T>()(t);
}
template<typename T>
std::size_t hashOf(const std::optional<T> &o)
{
    if (!o)
        return 0x5bd1e995u;
    std::size_t seed = 1;
    combine(seed, hashOf(*o));
    return seed;
}
template<typename T>
std::size_t hashOf(const QList<T> &list)
{
    std::size_t seed = static_cast<std::size_t>(list.size());
    for (const T &element : list)
        combine(seed, hashOf(element));
    return seed;
}

template<typename T>
std::size_t hashObject(const T &value, const char *typeName)
{
    std::size_t seed = qHash(QLatin1StringView(typeName));
    forEachField(value, [&seed](const char *, const auto &field) { combine(seed, hashOf(field)); });
    return seed;
}

} // namespace ravlo::field_list

// The std::hash of a type with a field list; use it after the ravlo namespace is closed.
#define RAVLO_DEFINE_FIELD_LIST_HASH(Type)                                                                        \
    std::size_t std::hash<ravlo::Type>::operator()(const ravlo::Type &value) const noexcept                       \
    {                                                                                                             \
        return ravlo::field_list::hashObject(value, #Type);                                                       \
    }
