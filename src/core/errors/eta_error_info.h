#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace ravlo {

// The authority's structured error: code, message, the property it concerns and nested errors.
struct EtaErrorInfo
{
    std::optional<QString> code;
    std::optional<QString> message;
    std::optional<QString> target;
    std::optional<QString> propertyPath;
    QList<EtaErrorInfo> details;

    // Nested errors deeper than this below the outermost object are not read: the authority sends
    // two or three levels, and hostile nesting must not exhaust the stack.
    static constexpr int kMaxDepth = 32;

    // Reads an error object tolerantly (key aliases, any letter case, numbers and booleans as
    // text); nothing when the value is not an object or holds none of the fields. Never throws.
    static std::optional<EtaErrorInfo> fromJson(const nlohmann::ordered_json &value);

    // {"code", "message", "target", "propertyPath", "details"}, each only when present or not empty.
    nlohmann::ordered_json toJson() const;

    // This error, then depth first and in list order every error of its details tree.
    QList<EtaErrorInfo> flattened() const;

    // The present parts among code, message and "(target: ...)", joined with blanks.
    QString toString() const;

    // Field by field, the details in order. Written out: a defaulted one cannot see the
    // comparison of the list of the type being defined.
    friend bool operator==(const EtaErrorInfo &a, const EtaErrorInfo &b);
};

} // namespace ravlo
