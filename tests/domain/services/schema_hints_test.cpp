#include "domain/services/schema_hints.h"

#include "core/json/raw_json_parser.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

SchemaHints hintsOf(const QString &schema)
{
    return SchemaHints::fromSchema(std::get<JsonObject>(RawJsonParser::parse(schema).storage()));
}

} // namespace

TEST(SchemaHints, DefaultsHoldTheBuiltInLimits)
{
    const SchemaHints &d = SchemaHints::defaults();
    EXPECT_EQ(d.maxLengths.size(), 34);
    EXPECT_EQ(d.maxLength(u"issuer.name"), 200);
    EXPECT_EQ(d.maxLength(u"receiver.name"), 100);
    EXPECT_EQ(d.maxLength(u"lines.L7.description"), 500);
    EXPECT_EQ(d.maxLength(u"receiver.address.branchId"), std::nullopt);
    EXPECT_EQ(d.maxLength(u"issuer.address.country"), std::nullopt);
}

TEST(SchemaHints, FollowsReferencesCaseAndCombinatorsToTheSchemaLimits)
{
    const SchemaHints hints = hintsOf(uR"({
      "definitions": {
        "party": {"properties": {"name": {"maxLength": 150}}},
        "base": {"properties": {"other": {"maxLength": 1}}},
        "line": {"allOf": [{"$ref": "#/definitions/base"}, {"properties": {"itemCode": {"maxLength": 77}}}]}
      },
      "properties": {
        "InternalID": {"maxLength": 60},
        "issuer": {"$ref": "#/definitions/party"},
        "receiver": {"properties": {"address": {"properties": {"country": {"maxLength": 2}, "branchID": {"maxLength": 9}}}}},
        "invoiceLines": {"items": {"$ref": "#/definitions/line"}},
        "purchaseOrderReference": {"maxLength": 50.5},
        "salesOrderReference": {"maxLength": "50"},
        "proformaInvoiceNumber": {"$ref": "http://127.0.0.1:1/x.json#/a"}
      }
    })"_s);
    SchemaHints expected = SchemaHints::defaults();
    expected.maxLengths[u"internalId"_s] = 60;
    expected.maxLengths[u"issuer.name"_s] = 150;
    expected.maxLengths[u"receiver.address.country"_s] = 2;
    expected.maxLengths[u"receiver.address.branchId"_s] = 9;
    expected.maxLengths[u"lines.*.itemCode"_s] = 77;
    EXPECT_EQ(hints, expected);
}

TEST(SchemaHints, CutsReferenceCyclesAndKeepsDefaults)
{
    const SchemaHints hints = hintsOf(uR"({
      "definitions": {"a": {"$ref": "#/definitions/b"}, "b": {"$ref": "#/definitions/a"}},
      "properties": {"issuer": {"$ref": "#/definitions/a"}, "receiver": {"$ref": "#/nowhere"}}
    })"_s);
    EXPECT_EQ(hints, SchemaHints::defaults());
}

TEST(SchemaDocumentValidator, MapsInstancePathsToDraftPaths)
{
    const QStringList lines{u"L1"_s, u"L2"_s};
    struct Case
    {
        QString instancePath;
        QString message;
        QString draftPath;
    };
    const Case cases[] = {
        {u"#/invoiceLines/1/unitValue/amountEGP"_s, u"x"_s, u"lines.L2.unitPrice"_s},
        {u"#/invoiceLines/0/unitValue/currencySold"_s, u"x"_s, u"lines.L1.currencySold"_s},
        {u"#/invoiceLines/0/unitValue/currencyExchangeRate"_s, u"x"_s, u"lines.L1.exchangeRate"_s},
        {u"#/invoiceLines/0/discount/rate"_s, u"x"_s, u"lines.L1.discountRate"_s},
        {u"#/invoiceLines/0/discount/amount"_s, u"x"_s, u"lines.L1.discountAmount"_s},
        {u"#/invoiceLines/7"_s, u"x"_s, u"lines"_s},
        {u"#/invoiceLines/x"_s, u"x"_s, u"lines"_s},
        {u"#/invoiceLines/1"_s, u"x"_s, u"lines.L2"_s},
        {u"#/invoiceLines/0/taxableItems/2/rate"_s, u"x"_s, u"lines.L1.taxes.2"_s},
        {u"#/invoiceLines/0/itemCode"_s, u"x"_s, u"lines.L1.itemCode"_s},
        {u"#/invoiceLines/0"_s, u"required prop missing: itemCode"_s, u"lines.L1.itemCode"_s},
        {u"#"_s, u"required prop missing: dateTimeIssued"_s, u"dateTimeIssued"_s},
        {u""_s, u"type mismatch"_s, u"document"_s},
        {u"#/receiver/address/regionCity"_s, u"x"_s, u"receiver.address.regionCity"_s},
        {u"/issuer/address/BRANCHID"_s, u"x"_s, u"issuer.address.branchId"_s},
        {u"#/receiver/address"_s, u"x"_s, u"receiver.address"_s},
        {u"#/receiver/Name"_s, u"x"_s, u"receiver.Name"_s},
        {u"#/delivery/approach"_s, u"x"_s, u"document"_s},
        {u"#/internalID"_s, u"x"_s, u"internalId"_s},
        {u"#/taxpayerActivityCode"_s, u"x"_s, u"activityCode"_s},
        {u"#/documentTypeVersion"_s, u"x"_s, u"documentVersion"_s},
        {u"#/documentType"_s, u"x"_s, u"documentType"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SchemaDocumentValidator::draftPath(c.instancePath, c.message, lines), c.draftPath)
            << c.instancePath.toStdString();
}

TEST(SchemaDocumentValidator, ReportsSchemaViolationsExceptAboutSignatures)
{
    const SchemaDocumentValidator validator(CompiledSchema::compile(uR"({
      "type": "object",
      "required": ["internalID", "dateTimeIssued", "signatures"],
      "properties": {"internalID": {"type": "string", "maxLength": 3},
                     "signatures": {"type": "array", "minItems": 1, "items": {"required": ["value"]}}}
    })"_s));
    const auto issues = validator.validate(uR"({"internalID": "ABCD", "signatures": [{}]})"_s, {});
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_EQ(issues[0].path, u"dateTimeIssued"_s);
    EXPECT_EQ(issues[0].code, IssueCode::schemaViolation);
    EXPECT_EQ(issues[0].severity, IssueSeverity::error);
    EXPECT_EQ(issues[0].param(u"message").toString(), u"required prop missing: dateTimeIssued"_s);
    EXPECT_EQ(issues[1].path, u"internalId"_s);

    EXPECT_TRUE(validator.validate(uR"({"internalID": "A", "dateTimeIssued": "2024-01-31T09:05:00Z"})"_s, {}).empty());
    const auto broken = validator.validate(u"{"_s, {});
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0].path, u"document"_s);
}
