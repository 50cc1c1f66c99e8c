#pragma once

#include "core/json/raw_json_number.h"
#include "core/utils/decimal.h"

#include <nlohmann/json_fwd.hpp>

#include <QHash>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <memory>
#include <variant>
#include <vector>

namespace ravlo {

class JsonValue;

using JsonArray = std::vector<JsonValue>;

// A JSON object that keeps its entries in insertion order. Setting a key that is already present
// replaces its value in place, as a map would.
class JsonObject
{
public:
    using Member = std::pair<QString, JsonValue>;

    JsonObject() = default;
    JsonObject(std::initializer_list<Member> members);

    void set(QString key, JsonValue value);
    // The value under exactly this key, or nullptr.
    const JsonValue *find(QStringView key) const;

    // Defined below, once JsonValue is complete.
    bool empty() const;
    std::size_t size() const;
    void reserve(std::size_t n);
    std::vector<Member>::const_iterator begin() const;
    std::vector<Member>::const_iterator end() const;

    friend bool operator==(const JsonObject &, const JsonObject &);

private:
    friend class JsonValue;
    std::ptrdiff_t indexOf(QStringView key) const;

    std::vector<Member> m_members;
    // Positions by key, kept once an object grows large, so that reading a document with very
    // many keys stays linear. Never part of equality; read-only between changes.
    std::shared_ptr<QHash<QString, std::size_t>> m_index;
};

// A value that has no JSON form (for example a binary value of a decoded document); the writer
// refuses it by its type name.
struct JsonUnsupported
{
    QString typeName;

    friend bool operator==(const JsonUnsupported &, const JsonUnsupported &) = default;
};

// One value of a document for the authority. Amounts are Decimal or RawJsonNumber; a double can be
// held only so that the writer can refuse it loudly.
class JsonValue
{
public:
    using Storage = std::variant<std::nullptr_t, bool, std::int64_t, Decimal, RawJsonNumber, QString, double,
                                 JsonObject, JsonArray, JsonUnsupported>;

    JsonValue() noexcept : m_value(nullptr) {}
    JsonValue(std::nullptr_t) noexcept : m_value(nullptr) {}
    JsonValue(bool value) noexcept : m_value(value) {}
    JsonValue(int value) noexcept : m_value(std::int64_t(value)) {}
    JsonValue(long value) noexcept : m_value(std::int64_t(value)) {}
    JsonValue(long long value) noexcept : m_value(std::int64_t(value)) {}
    JsonValue(unsigned value) noexcept : m_value(std::int64_t(value)) {}
    JsonValue(Decimal value) noexcept : m_value(std::move(value)) {}
    JsonValue(RawJsonNumber value) noexcept : m_value(std::move(value)) {}
    JsonValue(QString value) noexcept : m_value(std::move(value)) {}
    JsonValue(const char16_t *value) : m_value(QString::fromUtf16(value)) {}
    // Texts are QString; a plain char pointer would otherwise turn into a boolean.
    JsonValue(const char *) = delete;
    JsonValue(double value) noexcept : m_value(value) {}
    JsonValue(float value) noexcept : m_value(double(value)) {}
    JsonValue(JsonObject value) noexcept : m_value(std::move(value)) {}
    JsonValue(JsonArray value) noexcept : m_value(std::move(value)) {}
    JsonValue(JsonUnsupported value) noexcept : m_value(std::move(value)) {}
    // An absent optional is null, so that an optional field is left out of an object.
    template<typename T>
    JsonValue(const std::optional<T> &value) : JsonValue(value ? JsonValue(*value) : JsonValue())
    {
    }

    // A decoded value: floating numbers become doubles (which the writer refuses), unsigned
    // integers beyond 64-bit signed range keep their digits as a RawJsonNumber.
    static JsonValue fromJson(const nlohmann::ordered_json &json);

    bool isNull() const { return std::holds_alternative<std::nullptr_t>(m_value); }
    const Storage &storage() const { return m_value; }

    friend bool operator==(const JsonValue &, const JsonValue &) = default;

private:
    Storage m_value;
};

inline bool JsonObject::empty() const
{
    return m_members.empty();
}
inline std::size_t JsonObject::size() const
{
    return m_members.size();
}
inline void JsonObject::reserve(std::size_t n)
{
    m_members.reserve(n);
}
inline std::vector<JsonObject::Member>::const_iterator JsonObject::begin() const
{
    return m_members.begin();
}
inline std::vector<JsonObject::Member>::const_iterator JsonObject::end() const
{
    return m_members.end();
}

} // namespace ravlo
