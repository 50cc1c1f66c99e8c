/*
 * Compiles small schemas from text, applies them to parsed documents and checks the exact errors,
 * their order and their paths. The helpers schemaOf and errorsOf chain the steps: schema text to
 * CompiledSchema, document text to JsonValue, then validate. Bad schemas must fail at compile time
 * with JsonSchemaCompileError, while bad documents give a list of JsonSchemaError. Where the
 * parser could not produce the input, as with very deep nesting or a C++ double, the tests build
 * the JsonValue directly.
 */
#include "core/json/json_schema.h"
#include "core/json/raw_json_parser.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

// Lets JsonSchemaCompileError pass through, which the tests of refused schemas rely on.
CompiledSchema schemaOf(const QString &text)
{
    return CompiledSchema::compile(text);
}

std::vector<JsonSchemaError> errorsOf(const QString &schema, const QString &document)
{
    return schemaOf(schema).validate(RawJsonParser::parse(document));
}

// Reaches "party" and "line" through references, so errors found there must still carry the path
// in the document and not the path in the schema. "dateTimeIssued" is required but has no schema
// of its own.
const QString kInvoiceSchema = uR"({
  "type": "object",
  "required": ["issuer", "dateTimeIssued", "invoiceLines"],
  "definitions": {
    "party": {"type": "object", "required": ["id", "name"],
              "properties": {"id": {"type": "string", "pattern": "^[0-9]+$"}, "name": {"type": "string", "maxLength": 5}}},
    "line": {"type": "object", "additionalProperties": false,
             "properties": {"itemCode": {"type": "string", "minLength": 2},
                            "quantity": {"type": "number", "exclusiveMinimum": 0},
                            "unitType": {"enum": ["EA", "KG"]}}}
  },
  "properties": {
    "issuer": {"$ref": "#/definitions/party"},
    "invoiceLines": {"type": "array", "items": {"$ref": "#/definitions/line"}},
    "totalAmount": {"type": ["number", "string"], "minimum": 0, "maximum": 1000000}
  }
})"_s;

} // namespace

TEST(JsonSchema, CollectsEveryErrorWithItsInstancePath)
{
    const auto errors = errorsOf(kInvoiceSchema, uR"({
      "issuer": {"id": "12a", "name": "Too long"},
      "invoiceLines": [
        {"itemCode": "X", "quantity": 1, "unitType": "EA"},
        {"itemCode": "EG-1", "quantity": 0, "unitType": "BOX", "extra": true}
      ],
      "totalAmount": -0.5
    })"_s);
    // The comparison covers the order too: the missing property of the root comes first, then the
    // members in turn. Array indexes count from 0. "X" has 1 character where 2 are needed, "Too
    // long" has 8 where 5 are allowed, and a quantity of 0 fails because the minimum is exclusive.
    // The first invoice line breaks only the length rule.
    const std::vector<JsonSchemaError> expected = {
        {u"#"_s, u"required prop missing: dateTimeIssued"_s},
        {u"#/issuer/id"_s, u"string does not match pattern: ^[0-9]+$"_s},
        {u"#/issuer/name"_s, u"string longer than 5"_s},
        {u"#/invoiceLines/0/itemCode"_s, u"string shorter than 2"_s},
        {u"#/invoiceLines/1/quantity"_s, u"value must be greater than 0"_s},
        {u"#/invoiceLines/1/unitType"_s, u"value is not one of the allowed values"_s},
        {u"#/invoiceLines/1/extra"_s, u"additional prop not allowed: extra"_s},
        {u"#/totalAmount"_s, u"value must be at least 0"_s},
    };
    EXPECT_EQ(errors, expected);

    // A root of the wrong type gives the type error alone; the missing required properties are not
    // reported on top of it.
    const auto root = errorsOf(kInvoiceSchema, u"[]"_s);
    ASSERT_EQ(root.size(), 1u);
    EXPECT_EQ(root[0], (JsonSchemaError{u"#"_s, u"type mismatch: expected object, found array"_s}));
}

TEST(JsonSchema, ComparesNumbersExactly)
{
    // Both limits are chosen so that a double could not hold the line. 99999999999999999999.99999
    // would round to 1e20 and 0.09999999999999999999999 to the same double as 0.1, so the cases
    // pass only if limits and values are compared as decimals.
    const QString schema = uR"({"minimum": 0.1, "maximum": 99999999999999999999.99999})"_s;
    struct Case
    {
        QString number;
        bool valid;
    };
    const Case cases[] = {
        {u"0.1"_s, true},
        {u"0.1000"_s, true},
        {u"1E-1"_s, true},
        {u"0.09999999999999999999999"_s, false},
        {u"99999999999999999999.99999"_s, true},
        {u"99999999999999999999.999991"_s, false},
        {u"1e20"_s, false},
    };
    const CompiledSchema compiled = schemaOf(schema);
    for (const Case &c : cases)
        EXPECT_EQ(compiled.isValid(RawJsonParser::parse(c.number)), c.valid) << c.number.toStdString();

    // An integer type accepts a whole number written with a fraction, and enum compares by value.
    EXPECT_TRUE(schemaOf(uR"({"type": "integer", "enum": [1, 2.5]})"_s).isValid(RawJsonParser::parse(u"1.000"_s)));
    // As a double this number would be exactly 1 and would wrongly count as whole.
    EXPECT_FALSE(schemaOf(uR"({"type": "integer"})"_s).isValid(RawJsonParser::parse(u"1.0000000000000000000001"_s)));
}

TEST(JsonSchema, RefusesReferencesOutsideTheSchemaWithoutFetching)
{
    // The first two point to other documents. The rest stay inside but lead nowhere: a fragment
    // that is not a pointer, a missing key, index 3 in an array of one element, and a reference
    // that is not a string.
    const QString refused[] = {
        uR"({"$ref": "http://127.0.0.1:1/schema.json#"})"_s,
        uR"({"properties": {"a": {"$ref": "other.json#/definitions/a"}}})"_s,
        uR"({"$ref": "#anchor"})"_s,
        uR"({"$ref": "#/definitions/missing"})"_s,
        uR"({"$ref": "#/definitions/a/3", "definitions": {"a": [true]}})"_s,
        uR"({"$ref": 5})"_s,
    };
    for (const QString &schema : refused)
        EXPECT_THROW(schemaOf(schema), JsonSchemaCompileError) << schema.toStdString();
}

TEST(JsonSchema, RefusesMalformedKeywords)
{
    // Wrong keyword values are refused when compiling, before any document is seen. They include
    // an unknown type name, a negative and a fractional length, a pattern with unclosed brackets
    // and an empty anyOf.
    const QString refused[] = {
        uR"({"type": "decimal"})"_s,      uR"({"maxLength": -1})"_s,     uR"({"maxLength": 1.5})"_s,
        uR"({"minimum": "0"})"_s,         uR"({"pattern": "(["})"_s,      uR"({"anyOf": []})"_s,
        uR"({"properties": {"a": 1}})"_s, uR"({"required": [1]})"_s,
    };
    for (const QString &schema : refused)
        EXPECT_THROW(schemaOf(schema), JsonSchemaCompileError) << schema.toStdString();
}

TEST(JsonSchema, RefusesReferenceCyclesThatNeverReachAValue)
{
    // In these schemas the reference comes back to itself while still looking at the same value,
    // so following it would never end. The first loops through a and b, the second through the
    // root inside anyOf, and the third is entered from a property.
    const QString cycles[] = {
        uR"({"$ref": "#/definitions/a", "definitions": {"a": {"$ref": "#/definitions/b"}, "b": {"$ref": "#/definitions/a"}}})"_s,
        uR"({"anyOf": [{"type": "string"}, {"$ref": "#"}]})"_s,
        uR"({"definitions": {"a": {"allOf": [{"$ref": "#/definitions/a"}]}}, "properties": {"x": {"$ref": "#/definitions/a"}}})"_s,
    };
    for (const QString &schema : cycles) {
        // Uses try and catch instead of EXPECT_THROW because the message matters: another compile
        // error must not pass for the cycle error.
        try {
            schemaOf(schema);
            ADD_FAILURE() << "compiled " << schema.toStdString();
        } catch (const JsonSchemaCompileError &e) {
            EXPECT_EQ(e.message(), u"reference cycle that never reaches a value"_s);
        }
    }

    // Recursion that goes down the document is fine.
    const CompiledSchema tree = schemaOf(
        uR"({"type": "object", "required": ["name"], "properties": {"name": {"type": "string"}, "children": {"type": "array", "items": {"$ref": "#"}}}})"_s);
    // Each step through "children" moves to a smaller part of the document, so the recursion ends.
    // The empty object on the third level lacks "name", and its path lists both steps down.
    const auto errors = tree.validate(RawJsonParser::parse(uR"({"name": "a", "children": [{"name": "b", "children": [{}]}]})"_s));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], (JsonSchemaError{u"#/children/0/children/0"_s, u"required prop missing: name"_s}));
}

TEST(JsonSchema, BoundsNestingOfSchemasAndDocuments)
{
    // Built as a value: the parser itself stops at its own depth limit.
    JsonValue deepSchema = true;
    // Runs kMaxDepth + 1 times, so the innermost schema sits one level more than kMaxDepth below
    // the root.
    for (int i = 0; i <= CompiledSchema::kMaxDepth; ++i)
        deepSchema = JsonObject{{u"items"_s, std::move(deepSchema)}};
    EXPECT_THROW(CompiledSchema::compile(deepSchema), JsonSchemaCompileError);

    JsonValue deepDocument = JsonArray{};
    for (int i = 0; i < CompiledSchema::kMaxDepth + 10; ++i)
        deepDocument = JsonArray{std::move(deepDocument)};
    // This schema is shallow and refers to itself, so it compiles; the depth comes from the
    // document alone. The limit must give a single error, and isValid must refuse the document as
    // well.
    const CompiledSchema anyDepth = schemaOf(uR"({"type": "array", "items": {"$ref": "#"}})"_s);
    const auto errors = anyDepth.validate(deepDocument);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, u"value nested too deeply"_s);
    EXPECT_FALSE(anyDepth.isValid(deepDocument));
}

TEST(JsonSchema, EscapesPointerSegmentsAndCountsCodePoints)
{
    // In a pointer segment "~" becomes "~0" and "/" becomes "~1", so the key "a/b~c" appears as
    // "a~1b~0c". The value "ab" has two characters where one is allowed.
    const auto errors = errorsOf(uR"({"properties": {"a/b~c": {"maxLength": 1}}})"_s, uR"({"a/b~c": "ab"})"_s);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].instancePath, u"#/a~1b~0c"_s);
    // One code point outside the BMP is one character.
    EXPECT_TRUE(errorsOf(uR"({"maxLength": 1})"_s, u"\"\U0001F600\""_s).empty());
    // Escaped pointer segments in references resolve.
    EXPECT_FALSE(schemaOf(uR"({"definitions": {"a/b": {"type": "string"}}, "$ref": "#/definitions/a~1b"})"_s)
                     .isValid(RawJsonParser::parse(u"1"_s)));
}

TEST(JsonSchema, ReportsValuesWithoutExactJsonForm)
{
    // 1.5 is a C++ double here, not the RawJsonNumber that the parser makes. It is reported only
    // once a keyword such as "type" looks at it.
    const auto errors = schemaOf(u"{}"_s).validate(JsonObject{{u"a"_s, 1.5}});
    EXPECT_TRUE(errors.empty()); // nothing constrains the member
    const auto typed = schemaOf(uR"({"properties": {"a": {"type": "number"}}})"_s).validate(JsonObject{{u"a"_s, 1.5}});
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed[0], (JsonSchemaError{u"#/a"_s, u"value has no exact JSON form"_s}));
}
