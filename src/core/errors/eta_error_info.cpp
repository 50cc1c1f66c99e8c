/*
 * Turns the authority's error JSON into a tree of errors and back, and gives that tree as a flat
 * list or a single line of text. Reading runs through one recursive function that looks up each
 * field under its aliases, then descends into the nested errors while counting the depth. Writing
 * uses one fixed key per field, so a value read under an alias comes back under the fixed key.
 */
#include "core/errors/eta_error_info.h"

#include <QStringList>

#include <algorithm>
#include <string_view>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

using Json = nlohmann::ordered_json;

// Folds only A to Z, byte by byte, so the result does not depend on the locale and all other bytes
// must match exactly.
bool equalsIgnoringAsciiCase(std::string_view key, std::string_view alias)
{
    if (key.size() != alias.size())
        return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        auto a = static_cast<unsigned char>(key[i]);
        auto b = static_cast<unsigned char>(alias[i]);
        if (a >= 'A' && a <= 'Z')
            a = static_cast<unsigned char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<unsigned char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

// The text of a scalar entry, trimmed; nothing for null, objects, arrays and blank texts.
std::optional<QString> scalarText(const Json &value)
{
    QString text;
    // Numbers and booleans keep their JSON spelling: a code of 400 is read as "400".
    if (value.is_string())
        text = QString::fromStdString(value.get_ref<const std::string &>());
    else if (value.is_number() || value.is_boolean())
        text = QString::fromStdString(value.dump());
    else
        return std::nullopt;
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Alias order outranks key order: {"errorCode": "B", "code": "A"} gives "A" for the code. A null,
// blank or container value does not end the search, so a later alias can still supply the text.
std::optional<QString> findText(const Json &object, std::initializer_list<std::string_view> aliases)
{
    for (const auto alias : aliases) {
        for (const auto &[key, value] : object.items()) {
            if (!equalsIgnoringAsciiCase(key, alias))
                continue;
            if (auto text = scalarText(value))
                return text;
        }
    }
    return std::nullopt;
}

// The pointer leads into the given object and is valid only as long as that object is. A matching
// key without an array is passed over, so "details": null still lets an "innerError" array be
// used, but an empty "details" array wins.
const Json *findDetails(const Json &object)
{
    for (const std::string_view alias : {std::string_view("details"), std::string_view("innerError")}) {
        for (const auto &[key, value] : object.items()) {
            if (equalsIgnoringAsciiCase(key, alias) && value.is_array())
                return &value;
        }
    }
    return nullptr;
}

std::optional<EtaErrorInfo> read(const Json &value, int depth)
{
    if (!value.is_object())
        return std::nullopt;
    EtaErrorInfo info;
    info.code = findText(value, {"code", "errorCode"});
    info.message = findText(value, {"message", "error"});
    info.target = findText(value, {"target", "propertyName"});
    info.propertyPath = findText(value, {"propertyPath"});
    // The outermost object has depth 0, so an object at depth 32 is still read, without its own
    // details.
    if (depth < EtaErrorInfo::kMaxDepth) {
        if (const Json *details = findDetails(value)) {
            for (const auto &element : *details) {
                if (auto child = read(element, depth + 1))
                    info.details.append(std::move(*child));
            }
        }
    }
    // Tested after the details, so an object without any text of its own is kept when a nested
    // error was read from it.
    if (!info.code && !info.message && !info.target && !info.propertyPath && info.details.isEmpty())
        return std::nullopt;
    return info;
}

} // namespace

std::optional<EtaErrorInfo> EtaErrorInfo::fromJson(const nlohmann::ordered_json &value)
{
    return read(value, 0);
}

nlohmann::ordered_json EtaErrorInfo::toJson() const
{
    Json json = Json::object();
    if (code)
        json["code"] = code->toStdString();
    if (message)
        json["message"] = message->toStdString();
    if (target)
        json["target"] = target->toStdString();
    if (propertyPath)
        json["propertyPath"] = propertyPath->toStdString();
    if (!details.isEmpty()) {
        Json array = Json::array();
        for (const auto &child : details)
            array.push_back(child.toJson());
        json["details"] = std::move(array);
    }
    return json;
}

QList<EtaErrorInfo> EtaErrorInfo::flattened() const
{
    QList<EtaErrorInfo> result;
    // An explicit stack instead of recursion; children are pushed in reverse so that the first
    // child comes out first.
    QList<const EtaErrorInfo *> pending{this};
    while (!pending.isEmpty()) {
        // The stack points into this tree and not into the result, whose growth may move its
        // elements.
        const EtaErrorInfo *next = pending.takeLast();
        result.append(*next);
        for (auto it = next->details.crbegin(); it != next->details.crend(); ++it)
            pending.append(&*it);
    }
    return result;
}

bool operator==(const EtaErrorInfo &a, const EtaErrorInfo &b)
{
    // The four-iterator form also compares lengths, so a list that merely begins like the other is
    // unequal.
    return a.code == b.code && a.message == b.message && a.target == b.target && a.propertyPath == b.propertyPath
           && std::equal(a.details.cbegin(), a.details.cend(), b.details.cbegin(), b.details.cend());
}

QString EtaErrorInfo::toString() const
{
    QStringList parts;
    if (code)
        parts.append(*code);
    if (message)
        parts.append(*message);
    if (target)
        parts.append(u"(target: "_s + *target + u')');
    return parts.join(u' ');
}

} // namespace ravlo
