#pragma once

#include "core/json/json_value.h"

#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

namespace ravlo {

// One place where a document breaks its schema: `instancePath` is a JSON Pointer to the value
// with a leading "#" ("#" for the whole document, "#/invoiceLines/0/itemCode").
struct JsonSchemaError
{
    QString instancePath;
    QString message;

    friend bool operator==(const JsonSchemaError &, const JsonSchemaError &) = default;
};

// A schema that cannot be used: a keyword of the wrong form, a reference outside the schema, a
// reference cycle that never reaches a value, or nesting beyond the limit. `schemaPath` is a JSON
// Pointer into the schema with a leading "#".
class JsonSchemaCompileError : public std::runtime_error
{
public:
    JsonSchemaCompileError(QString message, QString schemaPath);
    const QString &message() const { return m_message; }
    const QString &schemaPath() const { return m_schemaPath; }

private:
    QString m_message;
    QString m_schemaPath;
};

// A JSON Schema (draft 4 to 7 forms) compiled once and applied to many documents. Supported:
// type, enum, properties, required, additionalProperties, items (one schema or a list),
// minLength, maxLength, pattern, minimum, maximum, exclusiveMinimum, exclusiveMaximum (boolean
// or number), allOf, anyOf, oneOf, boolean schemas, and "$ref" to "#" or "#/..." within the same
// schema (its sibling keywords ignored, as in those drafts). Other keywords are ignored; a
// reference anywhere else is refused, never fetched. Numbers are compared exactly; string lengths
// are counted in code points. Copies share the compiled form and are safe to use from any thread.
class CompiledSchema
{
public:
    // Schemas nested deeper than this are refused; documents nested deeper give an error there.
    static constexpr int kMaxDepth = 512;

    // Throws JsonSchemaCompileError.
    static CompiledSchema compile(const JsonValue &schema);
    // The schema's JSON text; throws RawJsonFormatError or JsonSchemaCompileError.
    static CompiledSchema compile(const QString &schemaText);

    // Every error, in document order within each schema keyword; empty when the document conforms.
    // A missing required property gives the message "required prop missing: " and its name.
    std::vector<JsonSchemaError> validate(const JsonValue &document) const;
    bool isValid(const JsonValue &document) const;

    struct Node;

private:
    std::shared_ptr<const std::vector<Node>> m_nodes;
};

} // namespace ravlo
