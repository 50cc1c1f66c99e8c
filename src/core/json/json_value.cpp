#include "core/json/json_value.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace ravlo {

JsonObject::JsonObject(std::initializer_list<Member> members)
{
    m_members.reserve(members.size());
    for (const Member &m : members)
        set(m.first, m.second);
}

void JsonObject::set(QString key, JsonValue value)
{
    for (Member &m : m_members) {
        if (m.first == key) {
            m.second = std::move(value);
            return;
        }
    }
    m_members.emplace_back(std::move(key), std::move(value));
}

const JsonValue *JsonObject::find(QStringView key) const
{
    for (const Member &m : m_members) {
        if (m.first == key)
            return &m.second;
    }
    return nullptr;
}

bool operator==(const JsonObject &a, const JsonObject &b)
{
    return a.m_members == b.m_members;
}

JsonValue JsonValue::fromJson(const nlohmann::ordered_json &json)
{
    using Type = nlohmann::ordered_json::value_t;
    switch (json.type()) {
    case Type::null:
        return {};
    case Type::boolean:
        return json.get<bool>();
    case Type::number_integer:
        return JsonValue(static_cast<long long>(json.get<std::int64_t>()));
    case Type::number_unsigned: {
        const auto u = json.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return JsonValue(static_cast<long long>(u));
        return RawJsonNumber{QString::number(u)};
    }
    case Type::number_float:
        return json.get<double>();
    case Type::string:
        return QString::fromStdString(json.get_ref<const std::string &>());
    case Type::array: {
        JsonArray array;
        array.reserve(json.size());
        for (const auto &element : json)
            array.push_back(fromJson(element));
        return array;
    }
    case Type::object: {
        // Decoded keys are already unique.
        JsonObject object;
        object.reserve(json.size());
        for (auto it = json.begin(); it != json.end(); ++it)
            object.m_members.emplace_back(QString::fromStdString(it.key()), fromJson(it.value()));
        return object;
    }
    case Type::binary:
    case Type::discarded:
        break;
    }
    return JsonUnsupported{QString::fromUtf8(json.type_name())};
}

} // namespace ravlo
