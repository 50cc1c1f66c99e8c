#pragma once

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

namespace ravlo {

// The top-level members of a cloud record's JSON object, as the adapters take them: texts
// decoded, numbers as the integer or double the full JSON parser gives, nested arrays and objects
// by their kind alone.
class RecordFields
{
public:
    enum class Kind : std::uint8_t { null, text, integer, real, boolean, nested };

    struct Field
    {
        QStringView name;
        QString text;
        std::int64_t integer = 0;
        double real = 0;
        Kind kind = Kind::null;
        bool flag = false;
    };

    // The record however it is written; throws InvalidInputFailure when it is not a JSON object.
    static RecordFields read(const QString &text);
    // The quick reading of a record as the cloud writes them; none for any text the full parser
    // must judge (malformed, exponents, integers past 18 digits, deep nesting, lone surrogates,
    // a byte-order mark). Only texts that parser takes are read, and read as it reads them.
    static std::optional<RecordFields> scan(const QString &text);
    // The members of an object the full parser decoded.
    static RecordFields fromJson(const nlohmann::ordered_json &object);

    // In text order. A repeated name is listed each time it occurs; its last value counts, as with
    // the full parser.
    const std::vector<Field> &fields() const { return m_fields; }
    // The last member of that name.
    const Field *find(QStringView name) const;

private:
    QString m_source;               // what the names of a scanned record point into
    std::vector<QString> m_names;   // names that are not in the source as they read
    std::vector<Field> m_fields;

    friend class RecordScanner;
};

} // namespace ravlo
