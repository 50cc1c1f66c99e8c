/*
 * Reads typed members out of a parsed JSON object and throws JsonFormatError, naming the field,
 * when a value has the wrong form. Member reads go through member(), which folds a missing key and
 * a null into nullptr; the optional readers turn that into an empty result and otherwise check the
 * type. The require functions refuse the empty result and the Or functions put a fallback in its
 * place, so a fallback never hides a value of the wrong type.
 */
#include "core/json/strict_json.h"

#include "core/json/eta_date_time.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

// The base class holds the joined text for what(), while field and problem are also kept apart so
// that within() can put a path before the field.
JsonFormatError::JsonFormatError(const QString &field, const QString &problem)
    : std::runtime_error(QString(field + u": " + problem).toStdString()), m_field(field), m_problem(problem)
{
}

namespace strict {

namespace {

QString name(const char *key)
{
    return QString::fromUtf8(key);
}

const char *typeName(const OrderedJson &v)
{
    return v.type_name();
}

// Never returns, so callers may use the value as the checked type right after the call, and
// optionalInteger() can end on it without a return.
[[noreturn]] void wrongType(const char *key, const char *expected, const OrderedJson &v)
{
    throw JsonFormatError(name(key), u"expected " + QString::fromLatin1(expected) + u", found "
                                         + QString::fromLatin1(typeName(v)));
}

} // namespace

const OrderedJson &requireObject(const OrderedJson &value, const char *field)
{
    if (!value.is_object())
        wrongType(field, "an object", value);
    return value;
}

const OrderedJson *member(const OrderedJson &object, const char *key)
{
    // A non-object reads like an object without the key, so a caller that must tell the two apart
    // calls requireObject() first.
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    // Points into the object itself, so it is valid only while that object lives and is not
    // changed.
    return &*it;
}

// Only absence is refused: an empty string is present and is returned as it is.
QString requireString(const OrderedJson &object, const char *key)
{
    auto value = optionalString(object, key);
    if (!value)
        throw JsonFormatError(name(key), u"is required"_s);
    return *value;
}

std::optional<QString> optionalString(const OrderedJson &object, const char *key)
{
    const OrderedJson *v = member(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        wrongType(key, "a string", *v);
    return fromJsonText(*v);
}

QString stringOr(const OrderedJson &object, const char *key, const QString &fallback)
{
    return optionalString(object, key).value_or(fallback);
}

std::optional<bool> optionalBool(const OrderedJson &object, const char *key)
{
    const OrderedJson *v = member(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        wrongType(key, "a boolean", *v);
    return v->get<bool>();
}

bool boolOr(const OrderedJson &object, const char *key, bool fallback)
{
    return optionalBool(object, key).value_or(fallback);
}

std::optional<std::int64_t> optionalInteger(const OrderedJson &object, const char *key)
{
    const OrderedJson *v = member(object, key);
    if (!v)
        return std::nullopt;
    if (v->is_number_integer())
        return v->get<std::int64_t>();
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX))
            throw JsonFormatError(name(key), u"number out of range"_s);
        return static_cast<std::int64_t>(u);
    }
    if (v->is_number_float()) {
        const double d = v->get<double>();
        // The bounds lie just inside the signed 64-bit range, which ends near 9.223e18, because
        // casting a double beyond that range is undefined; NaN and infinity are refused for the
        // same reason. A value such as -2.7 passes and becomes -2.
        if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
            throw JsonFormatError(name(key), u"number out of range"_s);
        return static_cast<std::int64_t>(std::trunc(d));
    }
    wrongType(key, "a number", *v);
}

std::int64_t integerOr(const OrderedJson &object, const char *key, std::int64_t fallback)
{
    return optionalInteger(object, key).value_or(fallback);
}

std::optional<Decimal> optionalDecimal(const OrderedJson &object, const char *key)
{
    const OrderedJson *v = member(object, key);
    if (!v)
        return std::nullopt;
    // A bare JSON number is refused: "1.50" in quotes is parsed, while 1.50 without them gives
    // "expected a decimal string, found number".
    if (!v->is_string())
        wrongType(key, "a decimal string", *v);
    auto d = Decimal::parse(std::string_view(v->get_ref<const std::string &>()));
    if (!d)
        throw JsonFormatError(name(key), u"not a decimal number"_s);
    return d;
}

Decimal requireDecimal(const OrderedJson &object, const char *key)
{
    auto d = optionalDecimal(object, key);
    if (!d)
        throw JsonFormatError(name(key), u"is required"_s);
    return std::move(*d);
}

Decimal decimalOr(const OrderedJson &object, const char *key, const Decimal &fallback)
{
    auto d = optionalDecimal(object, key);
    return d ? std::move(*d) : fallback;
}

QStringList stringList(const OrderedJson &object, const char *key)
{
    const OrderedJson *v = member(object, key);
    if (!v)
        return {};
    if (!v->is_array())
        wrongType(key, "an array", *v);
    QStringList out;
    out.reserve(static_cast<qsizetype>(v->size()));
    for (const auto &element : *v) {
        // A null element is refused here, although a null in place of the whole list counts as
        // missing and gives an empty list.
        if (!element.is_string())
            wrongType(key, "an array of strings", element);
        out.append(fromJsonText(element));
    }
    return out;
}

const OrderedJson &requireObject(const OrderedJson &value, const QString &field)
{
    if (!value.is_object())
        throw JsonFormatError(field, u"expected an object, found "_s + QString::fromLatin1(typeName(value)));
    return value;
}

const OrderedJson *optionalObject(const OrderedJson &object, const char *key)
{
    const OrderedJson *v = member(object, key);
    if (v && !v->is_object())
        wrongType(key, "an object", *v);
    return v;
}

const OrderedJson *optionalArray(const OrderedJson &object, const char *key)
{
    const OrderedJson *v = member(object, key);
    if (v && !v->is_array())
        wrongType(key, "an array", *v);
    return v;
}

std::optional<DateTime> optionalDateTime(const OrderedJson &object, const char *key)
{
    const std::optional<QString> text = optionalString(object, key);
    if (!text)
        return std::nullopt;
    std::optional<DateTime> value = parseIso8601DateTime(*text);
    if (!value)
        throw JsonFormatError(name(key), u"not an ISO 8601 date-time: \""_s + *text + u'"');
    return value;
}

// Always throws; optionalEnum() relies on that, as it has no return after the call.
void notAName(const char *key, const QString &found, const QString &accepted, UnknownName wording)
{
    if (wording == UnknownName::notSupported)
        throw JsonFormatError(name(key), u'`' + found + u"` is not one of the supported values: "_s + accepted);
    throw JsonFormatError(name(key), u"expected one of "_s + accepted + u", found \"" + found + u'"');
}

} // namespace strict

} // namespace ravlo
