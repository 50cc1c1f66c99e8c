// Schemas from arbitrary JSON text: the hints never fail, the compiler either compiles or throws
// its own error, and a compiled schema checks any document (here: the schema text itself and
// a few small values) without throwing.
#include "core/json/json_schema.h"
#include "core/json/raw_json_parser.h"
#include "domain/services/schema_hints.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace ravlo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    (void)SchemaHints::requiresSignatures(text);
    JsonValue schema;
    try {
        schema = RawJsonParser::parse(text);
    } catch (const RawJsonFormatError &) {
        return 0;
    }
    if (const auto *object = std::get_if<JsonObject>(&schema.storage())) {
        const SchemaHints hints = SchemaHints::fromSchema(*object);
        for (auto it = hints.maxLengths.cbegin(); it != hints.maxLengths.cend(); ++it)
            (void)hints.maxLength(it.key());
    }
    std::optional<CompiledSchema> compiled;
    try {
        compiled = CompiledSchema::compile(schema);
    } catch (const JsonSchemaCompileError &) {
        return 0;
    }
    static const JsonValue kSmall[] = {
        RawJsonParser::parse(QStringLiteral("{}")),
        RawJsonParser::parse(QStringLiteral(R"({"a": [1, "x", null, true, 2.5e3], "internalID": "ABC"})")),
        RawJsonParser::parse(QStringLiteral("[[[]]]")),
    };
    // A document that conforms has no errors, and every error has a JSON Pointer path.
    const auto check = [&](const JsonValue &document) {
        const std::vector<JsonSchemaError> errors = compiled->validate(document);
        if (errors.empty() != compiled->isValid(document))
            std::abort();
        for (const JsonSchemaError &error : errors) {
            if (!error.instancePath.startsWith(u'#'))
                std::abort();
        }
    };
    check(schema);
    for (const JsonValue &document : kSmall)
        check(document);
    return 0;
}
