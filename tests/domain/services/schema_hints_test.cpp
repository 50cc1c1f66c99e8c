/*
 * Checks how text limits are read from a JSON schema, how schema violations are turned into paths
 * of an invoice draft, and whether a schema requires signatures. The hint tests start from the
 * built-in limits, put the schema's own numbers over them and compare whole objects, so a stray or
 * missing entry fails. The path tests feed instance paths, messages and line ids to the mapping
 * directly. The last test ties both sides together: one schema supplies the limits for the draft
 * validator and the rules for the built JSON, and both must point at the same draft paths.
 */
#include "domain/services/schema_hints.h"

#include "core/json/eta_json_writer.h"
#include "core/json/raw_json_parser.h"
#include "domain/services/eta_document_builder.h"
#include "domain/services/invoice_calculator.h"
#include "domain/services/invoice_validator.h"
#include "invoice_test_tables.h"

#include <functional>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

// Parses the text and reads hints from its root, which has to be a JSON object: std::get throws
// for a root of another kind, so such schemas can't be tested through this helper.
SchemaHints hintsOf(const QString &schema)
{
    return SchemaHints::fromSchema(std::get<JsonObject>(RawJsonParser::parse(schema).storage()));
}

} // namespace

TEST(SchemaHints, DefaultsHoldTheBuiltInLimits)
{
    const SchemaHints &d = SchemaHints::defaults();
    EXPECT_EQ(d.maxLengths.size(), 34);
    // The two parties have separate entries, so the same field can differ between them: 200 for
    // the issuer's name, 100 for the receiver's.
    EXPECT_EQ(d.maxLength(u"issuer.name"), 200);
    EXPECT_EQ(d.maxLength(u"receiver.name"), 100);
    // Line limits are stored once under a wildcard key such as lines.*.itemCode, so a lookup with
    // a concrete line id like L7 has to find the wildcard entry.
    EXPECT_EQ(d.maxLength(u"lines.L7.description"), 500);
    // A path without a limit gives nullopt rather than 0, which would read as a limit that no text
    // meets.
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
    // Starting from the defaults shows that the schema is laid over them: internalId goes from 50
    // to 60, and receiver.address.country gains an entry, while paths the schema gives no usable
    // limit for keep their built-in value.
    SchemaHints expected = SchemaHints::defaults();
    expected.maxLengths[u"internalId"_s] = 60;
    expected.maxLengths[u"issuer.name"_s] = 150;
    expected.maxLengths[u"receiver.address.country"_s] = 2;
    expected.maxLengths[u"receiver.address.branchId"_s] = 9;
    expected.maxLengths[u"lines.*.itemCode"_s] = 77;
    EXPECT_EQ(hints, expected);
}

// Cyclic and dangling references must end the walk quietly, neither looping nor discarding limits
// found elsewhere in the schema.
TEST(SchemaHints, CutsReferenceAndCombinatorCyclesAndKeepsWhatIsReachable)
{
    struct Case
    {
        const char *name;
        QString schema;
        // The limit expected for internalId; nullopt means the schema adds nothing and the result
        // must equal the defaults.
        std::optional<int> internalId;
    };
    const Case cases[] = {
        {"reference cycle", uR"({
          "definitions": {"a": {"$ref": "#/definitions/b"}, "b": {"$ref": "#/definitions/a"}},
          "properties": {"issuer": {"$ref": "#/definitions/a"}, "receiver": {"$ref": "#/nowhere"}}
        })"_s, std::nullopt},
        {"combinator through a reference to itself", uR"({
          "definitions": {"a": {"allOf": [{"$ref": "#/definitions/a"}]}},
          "allOf": [{"$ref": "#/definitions/a"}]
        })"_s, std::nullopt},
        // Three branches per level: a lookup that retried every path would take 3^16 steps.
        {"branching cycle beside the limit", uR"({
          "definitions": {"a": {"anyOf": [{"$ref": "#/definitions/a"}, {"$ref": "#/definitions/a"}, {"oneOf": [{"$ref": "#/definitions/a"}]}]}},
          "allOf": [{"$ref": "#/definitions/a"}, {"$ref": "#/definitions/a"}, {"properties": {"internalID": {"maxLength": 60}}}]
        })"_s, 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SchemaHints expected = SchemaHints::defaults();
        if (c.internalId)
            expected.maxLengths[u"internalId"_s] = *c.internalId;
        EXPECT_EQ(hintsOf(c.schema), expected);
    }
}

// The root's allOf counts as the first level. chain(15) passes the root and d0 to d14, sixteen
// combinators, and still reads the 60 in d15. chain(16) needs a seventeenth, so the built-in 50
// stays. The chain of 5000 checks that depth alone can't make the walk run on; it has no cycle
// that could stop it.
TEST(SchemaHints, StopsFollowingCombinatorsSixteenLevelsDown)
{
    // A chain of distinct definitions, each one level deeper; the limit sits at the end.
    const auto chain = [](int depth) {
        QString definitions;
        // Each entry ends with a comma, and the definition added after the loop has none, which
        // keeps the JSON valid for any depth.
        for (int i = 0; i < depth; ++i)
            definitions += u"\"d%1\": {\"allOf\": [{\"$ref\": \"#/definitions/d%2\"}]},"_s.arg(i).arg(i + 1);
        definitions += u"\"d%1\": {\"properties\": {\"internalID\": {\"maxLength\": 60}}}"_s.arg(depth);
        return hintsOf(u"{\"definitions\": {"_s + definitions + u"}, \"allOf\": [{\"$ref\": \"#/definitions/d0\"}]}"_s);
    };
    EXPECT_EQ(chain(15).maxLength(u"internalId"), 60);
    EXPECT_EQ(chain(16).maxLength(u"internalId"), 50);
    EXPECT_EQ(chain(5000).maxLength(u"internalId"), 50);
}

// Array positions in the built document become line ids, names are matched without regard to case,
// and nested objects are flattened into the draft's fields, as with discount/rate becoming
// discountRate.
TEST(SchemaDocumentValidator, MapsInstancePathsToDraftPaths)
{
    // Position 0 in invoiceLines stands for L1 and position 1 for L2. Position 7 and the
    // non-numeric x name no line, so those cases fall back to the whole list, "lines".
    const QStringList lines{u"L1"_s, u"L2"_s};
    struct Case
    {
        QString instancePath;
        QString message;
        QString draftPath;
    };
    // A missing property is reported at its parent, so its name comes from the message:
    // #/invoiceLines/0 with itemCode missing gives lines.L1.itemCode. A problem inside a tax entry
    // stops at the entry, taxes.2. A known party keeps an unknown field as written
    // (receiver.Name), while an unknown top-level part such as delivery falls back to "document".
    // The leading # is optional.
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

// The input breaks three rules: dateTimeIssued is missing, ABCD has four characters where three
// are allowed, and the signature lacks its value. The last one is dropped, leaving two issues.
TEST(SchemaDocumentValidator, ReportsSchemaViolationsExceptAboutSignatures)
{
    const SchemaDocumentValidator validator(CompiledSchema::compile(uR"({
      "type": "object",
      "required": ["internalID", "dateTimeIssued", "signatures"],
      "properties": {"internalID": {"type": "string", "maxLength": 3},
                     "signatures": {"type": "array", "minItems": 1, "items": {"required": ["value"]}}}
    })"_s));
    const auto issues = validator.validate(uR"({"internalID": "ABCD", "signatures": [{}]})"_s, QStringList{});
    // The assertion ends the test on a wrong count, before the indexing below could read past the
    // end.
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_EQ(issues[0].path, u"dateTimeIssued"_s);
    EXPECT_EQ(issues[0].code, IssueCode::schemaViolation);
    EXPECT_EQ(issues[0].severity, IssueSeverity::error);
    EXPECT_EQ(issues[0].param(u"message").toString(), u"required prop missing: dateTimeIssued"_s);
    EXPECT_EQ(issues[1].path, u"internalId"_s);

    // The required signatures are absent altogether here, and that is not reported either, so an
    // unsigned document can be checked before signing.
    EXPECT_TRUE(validator.validate(uR"({"internalID": "A", "dateTimeIssued": "2024-01-31T09:05:00Z"})"_s, QStringList{}).empty());
    // Text that doesn't parse becomes a single issue on the whole document instead of an
    // exception.
    const auto broken = validator.validate(u"{"_s, QStringList{});
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0].path, u"document"_s);
}

TEST(SchemaHints, ReadsTheSignatureRequirementFromTheRootRequiredList)
{
    struct Case
    {
        const char *name;
        QString schema;
        // Three outcomes: true or false when a deciding list is found, nullopt when the schema
        // gives no answer. Callers must not read nullopt as false.
        std::optional<bool> expected;
    };
    // For a JSON object just the root's list counts, so a nested one can't decide. A root
    // reference replaces its siblings: the target's empty list gives false although signatures
    // stands beside the reference, and a broken reference gives nullopt. Other text, including a
    // JSON array, is searched for the first required list: SIGNATURES comes before issuer in the
    // sample, hence true.
    const Case cases[] = {
        {"root requires signatures", uR"({"required": ["issuer", "Signatures"]})"_s, true},
        {"root does not", uR"({"required": ["issuer"], "properties": {}})"_s, false},
        {"only a nested object requires them",
         uR"({"properties": {"issuer": {"required": ["signatures"]}}, "required": ["issuer"]})"_s, false},
        {"nested list first, root list after it",
         uR"({"definitions": {"x": {"required": ["id"]}}, "required": ["internalID", "signatures"]})"_s, true},
        {"root without a required list",
         uR"({"properties": {"issuer": {"required": ["signatures"]}}})"_s, std::nullopt},
        {"root reference", uR"({"$ref": "#/definitions/doc", "definitions": {"doc": {"required": ["signatures"]}}})"_s,
         true},
        {"root reference to a document without them",
         uR"({"required": ["signatures"], "$ref": "#/definitions/doc", "definitions": {"doc": {"required": []}}})"_s,
         false},
        {"broken root reference", uR"({"$ref": "#/nowhere", "required": ["signatures"]})"_s, std::nullopt},
        {"no text", QString(), std::nullopt},
        {"text that is not JSON: first list anywhere",
         uR"(schema: {"items": {"required": ["SIGNATURES"]}, "required" : [ "issuer" ]})"_s, true},
        {"text that is not JSON without a list", u"not a schema"_s, std::nullopt},
        {"a JSON list is not a schema", uR"([{"required": ["signatures"]}])"_s, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SchemaHints::requiresSignatures(c.schema), c.expected) << c.name;
}

namespace {

// A small schema of the shape of the authority's: a party definition behind references, limits on
// texts of the document, the parties and the lines, and signatures required at the root.
const QString kSmallSchema = uR"({
  "type": "object",
  "required": ["issuer", "receiver", "documentType", "internalID", "invoiceLines", "signatures"],
  "definitions": {
    "party": {"type": "object", "required": ["type", "name"], "properties": {
      "name": {"type": "string", "maxLength": 30},
      "address": {"type": "object", "properties": {"regionCity": {"type": "string", "maxLength": 15}}}}}
  },
  "properties": {
    "issuer": {"$ref": "#/definitions/party"},
    "receiver": {"$ref": "#/definitions/party"},
    "internalID": {"type": "string", "maxLength": 12},
    "invoiceLines": {"type": "array", "items": {"type": "object", "required": ["description", "unitValue"],
      "properties": {"description": {"type": "string", "maxLength": 20},
                     "unitValue": {"type": "object", "required": ["currencySold", "amountEGP"]}}}},
    "signatures": {"type": "array", "minItems": 1}
  }
})"_s;

// A draft that stays within the limits of kSmallSchema, so a case that lengthens one text produces
// just the issues for that text. Two lines are needed to show that an issue lands on the right
// line id.
InvoiceDraft checkedDraft()
{
    InvoiceDraft d;
    d.id = u"draft"_s;
    d.internalId = u"INV-1"_s;
    d.dateTimeIssued = DateTime::utc(2024, 1, 31, 10, 0, 0);
    d.activityCode = u"4620"_s;
    d.issuer = PartyDraft{PartyType::business, u"123456789"_s, u"Seller Co"_s, AddressDraft{}};
    d.receiver = PartyDraft{PartyType::business, u"987654321"_s, u"Buyer Co"_s, AddressDraft{}};
    for (const QString &id : {u"L1"_s, u"L2"_s}) {
        LineDraft line;
        line.id = id;
        line.description = u"Widget"_s;
        line.quantity = Decimal(1);
        line.unitPrice = Decimal(100);
        line.taxes = {TaxDraft{u"T1"_s, u"V009"_s, Decimal(14), std::nullopt}};
        d.lines.append(line);
    }
    return d;
}

} // namespace

// The validator's text limits come from the same schema as the check of the built document, so a
// draft the validator finds too long is the one the schema refuses, at the same draft path.
TEST(SchemaDocumentValidator, AcceptsWhatTheSchemaAcceptsAndMapsTooLongFieldsToTheDraft)
{
    struct Case
    {
        const char *name;
        std::function<void(InvoiceDraft &)> change;
        // The draft paths expected from both the schema check and the draft validator; empty means
        // both accept the text lengths.
        QStringList paths;
    };
    // Each text that is too long exceeds its limit by one: 13 characters for 12, 21 for 20, 16 for
    // 15 and 31 for 30. The padded id has 16 characters but 12 once trimmed, so it passes only if
    // the built document carries the trimmed text and the validator measures it the same way.
    const Case cases[] = {
        {"within every limit", [](InvoiceDraft &) {}, {}},
        {"limits count trimmed text", [](InvoiceDraft &d) { d.internalId = u"  INV-12345678  "_s; }, {}},
        {"internal id", [](InvoiceDraft &d) { d.internalId = u"INV-123456789"_s; }, {u"internalId"_s}},
        {"second line's description",
         [](InvoiceDraft &d) { d.lines[1].description = QString(21, u'd'); },
         {u"lines.L2.description"_s}},
        {"receiver's city through the party reference",
         [](InvoiceDraft &d) { d.receiver.address.regionCity = QString(16, u'c'); },
         {u"receiver.address.regionCity"_s}},
        {"issuer's name and first line",
         [](InvoiceDraft &d) {
             d.issuer.name = QString(31, u'n');
             d.lines[0].description = QString(21, u'd');
         },
         {u"issuer.name"_s, u"lines.L1.description"_s}},
    };
    const CompiledSchema compiled = CompiledSchema::compile(kSmallSchema);
    const SchemaDocumentValidator checker(compiled);
    // The clock equals the draft's issue time, so the result doesn't depend on the day the test
    // runs.
    ValidationContext context{.codeTables = test::invoiceCodeTables(), .now = DateTime::utc(2024, 1, 31, 10, 0, 0)};
    // Without this the validator would measure against other limits than the compiled schema, and
    // the two path lists could differ.
    context.schemaHints = SchemaHints::fromSchema(std::get<JsonObject>(RawJsonParser::parse(kSmallSchema).storage()));
    const InvoiceCalculator calculator(test::invoiceCodeTables());

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InvoiceDraft draft = checkedDraft();
        // The change comes before calculating and building, so the calculation, the document and
        // the validator see the same draft.
        c.change(draft);
        const CalculatedInvoice calculation = calculator.calculate(draft);
        const JsonObject document = EtaDocumentBuilder::build(draft, calculation);

        QStringList schemaPaths;
        for (const ValidationIssue &issue :
             checker.validate(QString::fromUtf8(EtaJsonWriter::encode(document)), draft)) {
            EXPECT_EQ(issue.code, IssueCode::schemaViolation);
            schemaPaths.append(issue.path);
        }
        QStringList tooLong;
        for (const ValidationIssue &issue : InvoiceValidator::validate(draft, calculation, context)) {
            // The validator may report other kinds of problem; text length is the part the two
            // checks are compared on.
            if (issue.code == IssueCode::tooLong)
                tooLong.append(issue.path);
        }
        // The two checks may report in different orders, so the lists are sorted before comparing.
        // Duplicates still count: a path reported twice fails.
        schemaPaths.sort();
        tooLong.sort();
        QStringList expected = c.paths;
        expected.sort();
        EXPECT_EQ(schemaPaths, expected);
        EXPECT_EQ(tooLong, expected);
        // Signed, the accepted document is valid for the schema itself.
        if (expected.isEmpty()) {
            // The single signature meets both the required entry and minItems of 1, which the
            // unsigned document could not.
            const JsonObject signedDocument =
                EtaDocumentBuilder::build(draft, calculation, {DocumentSignature{u"I"_s, u"ANY"_s}});
            EXPECT_TRUE(compiled.isValid(RawJsonParser::parse(QString::fromUtf8(EtaJsonWriter::encode(signedDocument)))));
        }
    }
}
