/*
 * Holds JSON objects in insertion order and converts decoded nlohmann values into JsonValue.
 * Members live in one vector; set and find both locate a key through indexOf, which scans that
 * vector until set has built a hash of positions beside it. fromJson recurses through arrays and
 * objects and appends members directly, so the objects it returns have no hash yet.
 */
#include "core/json/json_value.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace ravlo {

// A key listed twice keeps its first position and takes its last value.
JsonObject::JsonObject(std::initializer_list<Member> members)
{
    m_members.reserve(members.size());
    for (const Member &m : members)
        set(m.first, m.second);
}

namespace {
// The sixteenth distinct key makes set build the hash; smaller objects are scanned.
constexpr std::size_t kIndexFrom = 16;
} // namespace

std::ptrdiff_t JsonObject::indexOf(QStringView key) const
{
    if (m_index) {
        const auto it = m_index->constFind(key.toString());
        return it == m_index->cend() ? -1 : std::ptrdiff_t(*it);
    }
    for (std::size_t i = 0; i < m_members.size(); ++i) {
        if (m_members[i].first == key)
            return std::ptrdiff_t(i);
    }
    return -1;
}

void JsonObject::set(QString key, JsonValue value)
{
    const std::ptrdiff_t i = indexOf(key);
    if (i >= 0) {
        m_members[std::size_t(i)].second = std::move(value);
        return;
    }
    m_members.emplace_back(std::move(key), std::move(value));
    if (m_members.size() < kIndexFrom)
        return;
    // Copies share the index until one of them grows.
    if (!m_index || m_index.use_count() > 1) {
        // Adding to a hash that another copy still uses would give that copy a position past the
        // end of its own members, so a fresh one is built from all members here.
        auto index = std::make_shared<QHash<QString, std::size_t>>();
        index->reserve(qsizetype(m_members.size()));
        for (std::size_t j = 0; j < m_members.size(); ++j)
            index->insert(m_members[j].first, j);
        m_index = std::move(index);
    } else {
        m_index->insert(m_members.back().first, m_members.size() - 1);
    }
}

// The pointer goes into the member vector, so a later set that appends a key can leave it
// dangling.
const JsonValue *JsonObject::find(QStringView key) const
{
    const std::ptrdiff_t i = indexOf(key);
    return i < 0 ? nullptr : &m_members[std::size_t(i)].second;
}

// Order counts: the same members added in another order compare unequal.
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
        // 9223372036854775807 still becomes a 64-bit integer, while 9223372036854775808 is kept as
        // its digits.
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
