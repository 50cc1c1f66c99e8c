#pragma once

#include "core/json/outside_json.h"
#include "core/utils/date_time.h"
#include "core/utils/decimal.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace ravlo {

// Reads a decoded JSON object from the outside leniently: a key is found under its aliases and in
// any letter case, values convert between numbers and texts, and nothing ever fails on content:
// an accessor answers absent (or an empty list) instead.
//
// Lookup of key and aliases, in order: the exact key with a value that is not null, else the key
// in lower case with a value that is not null; a null value counts as missing.
class JsonReader
{
public:
    using Json = nlohmann::ordered_json;
    using Aliases = std::initializer_list<QStringView>;

    // Texts nested deeper than this are refused by tryFrom before decoding.
    static constexpr int kMaxDepth = kMaxOutsideJsonDepth;

    // A reader over a decoded object; throws ArgumentError when `object` is not an object.
    explicit JsonReader(Json object);

    // An object gives a reader over it; a text is decoded when it starts, after white space, with
    // "{" or a double quote, and a decoded text is tried again (an object encoded twice). Anything
    // else, and malformed JSON, gives absent.
    static std::optional<JsonReader> tryFrom(const Json &value);
    static std::optional<JsonReader> tryFrom(QStringView text);
    static std::optional<JsonReader> tryFrom(const QString &text) { return tryFrom(QStringView(text)); }
    // As tryFrom of a text, for UTF-8 bytes such as an answer's body.
    static std::optional<JsonReader> tryFromUtf8(std::string_view text);

    // The decoded object itself, unchanged.
    const Json &raw() const;

    // The value found, or nullptr. It lives as long as this reader or any reader made from it.
    const Json *value(QStringView key, Aliases aliases = {}) const;
    // Texts as they are; integers, floating numbers and booleans as their text form.
    std::optional<QString> string(QStringView key, Aliases aliases = {}) const;
    // string trimmed; absent when that is empty.
    std::optional<QString> nonEmpty(QStringView key, Aliases aliases = {}) const;
    // Integers as they are, floating numbers and numeric texts truncated toward zero.
    std::optional<std::int64_t> integer(QStringView key, Aliases aliases = {}) const;
    // Exact: integers, finite floating numbers by their shortest text, texts by the decimal syntax.
    std::optional<Decimal> decimal(QStringView key, Aliases aliases = {}) const;
    // Booleans, "true"/"false" in any letter case, numbers (true when not zero).
    std::optional<bool> boolean(QStringView key) const;
    std::optional<DateTime> dateTime(QStringView key, Aliases aliases = {}) const;
    // tryFrom of the value: a nested object, or a text holding one.
    std::optional<JsonReader> object(QStringView key, Aliases aliases = {}) const;
    // A reader for each object of an array, other elements skipped; empty for anything else.
    std::vector<JsonReader> objects(QStringView key, Aliases aliases = {}) const;
    // Each element of an array that is not null, as text; empty for anything else.
    QStringList strings(QStringView key) const;
    // True when the key in lower case is present, even with a null value.
    bool has(QStringView key) const;

private:
    struct State;
    JsonReader(std::shared_ptr<const Json> root, const Json *object);

    std::shared_ptr<const State> m_state;
};

// The text form of a scalar JSON value as JsonReader::string gives it; absent for objects, arrays
// and null. Floating numbers: shortest round-trip digits, plain with ".0" for whole values, with an
// exponent from 1e21 up and below 1e-6 (1e+21, 1e-7).
std::optional<QString> jsonScalarText(const nlohmann::ordered_json &value);

} // namespace ravlo
