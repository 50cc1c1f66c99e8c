#include "core/json/json_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {
namespace {

using Json = JsonReader::Json;

std::string utf8(const QString &text)
{
    return text.toUtf8().toStdString();
}

std::string lowered(const std::string &key)
{
    return utf8(QString::fromUtf8(key.data(), qsizetype(key.size())).toLower());
}

// The lookup as the reader did it with an index of every key in lower case (later entries win):
// the exact key when its value is not null, else the indexed one when its value is not null.
const Json *indexedLookup(const Json &object, const QString &key)
{
    std::unordered_map<std::string, const Json *> index;
    for (auto it = object.begin(); it != object.end(); ++it)
        index.insert_or_assign(lowered(it.key()), &it.value());
    const std::string exact = utf8(key);
    if (const auto it = object.find(exact); it != object.end() && !it->is_null())
        return &*it;
    const auto lower = index.find(lowered(exact));
    return lower != index.end() && !lower->second->is_null() ? lower->second : nullptr;
}

bool indexedHas(const Json &object, const QString &key)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (lowered(it.key()) == lowered(utf8(key)))
            return true;
    }
    return false;
}

TEST(JsonReaderLookup, FindsWhatAnIndexOfLowerCaseKeysFound)
{
    // Spellings that meet in lower case, also through non-ASCII letters (the Kelvin sign lowers to
    // "k", the dotted capital I to "i" and a combining dot).
    const QStringList spellings = {u"key"_s,   u"Key"_s,       u"KEY"_s,  u"kEy"_s,      u"\u212Aey"_s,
                                   u"item"_s,  u"ITEM"_s,      u"\u0130tem"_s, u"total"_s, u"Total"_s,
                                   u"t\u00F6tal"_s, u"T\u00D6TAL"_s, u"x"_s, u"X"_s,      u""_s};
    std::mt19937 random(20241215);
    std::uniform_int_distribution<int> pick(0, int(spellings.size()) - 1);
    std::uniform_int_distribution<int> members(0, 8);
    std::uniform_int_distribution<int> kind(0, 3);
    for (int round = 0; round < 3'000; ++round) {
        Json object = Json::object();
        const int count = members(random);
        for (int i = 0; i < count; ++i) {
            const int k = kind(random);
            object[utf8(spellings[pick(random)])] = k == 0 ? Json(nullptr) : k == 1 ? Json(i) : Json(std::to_string(i));
        }
        const JsonReader reader(object);
        for (const QString &key : spellings) {
            const Json *expected = indexedLookup(object, key);
            const Json *found = reader.value(key);
            ASSERT_EQ(found == nullptr, expected == nullptr) << object.dump() << " " << utf8(key);
            if (found) {
                ASSERT_EQ(*found, *expected) << object.dump() << " " << utf8(key);
            }
            ASSERT_EQ(reader.has(key), indexedHas(object, key)) << object.dump() << " " << utf8(key);
        }
    }
}

} // namespace
} // namespace ravlo
