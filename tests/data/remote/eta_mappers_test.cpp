/*
 * Checks how the EtaMappers functions turn JSON answers of the ETA service into the program's own
 * values. Most tests write an answer as literal JSON, wrap it in a JsonReader or pass it as a Json
 * value, and compare the result with a value built by hand. Three rules recur: a key may have
 * several spellings, a value of the wrong type falls back to a default, and list entries of the
 * wrong kind are skipped. An answer that is missing or cannot be decoded must raise
 * UnexpectedFailure instead, and those tests compare its message. The tests share only constant
 * fixtures, so they can run in any order.
 */
#include "data/remote/eta_mappers.h"

#include "core/errors/failure.h"
#include "support/test_values.h"

#include "support/printers.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace Qt::Literals::StringLiterals;
using Json = nlohmann::ordered_json;

namespace ravlo {
namespace {

using ravlo::test::dec;

JsonReader reader(const char *json)
{
    // Calling value() on an empty result throws, so a typing mistake in a fixture stops the test
    // here instead of passing as an answer with no fields.
    return JsonReader::tryFrom(QString::fromUtf8(json)).value();
}

// Returns the message of the UnexpectedFailure that run raises. Exceptions of other types are not
// caught and fail the test through gtest. If nothing is thrown, the marker text comes back, which
// matches no expected message, so the comparison fails and prints the reason.
QString failureMessage(const std::function<void()> &run)
{
    try {
        run();
    } catch (const UnexpectedFailure &failure) {
        return failure.message();
    }
    return u"<no UnexpectedFailure>"_s;
}

// ---- document summaries ----------------------------------------------------------------------

DocumentSummary fullSummary()
{
    // The expected value for the fixture that fills every field listed here. Neighbouring fields
    // get different values, for example the six request dates run from 1 to 6 February, so a
    // mapper that swaps two of them is caught.
    DocumentSummary s;
    s.uuid = u"U1"_s;
    s.submissionUUID = u"S1"_s;
    s.longId = u"L1"_s;
    s.publicUrl = u"https://example.test/U1"_s;
    s.internalId = u"INV-1"_s;
    // Lower case on purpose: the fixture sends "I", and type names are expected to be folded to
    // lower case.
    s.typeName = u"i"_s;
    s.typeVersionName = u"1.0"_s;
    s.issuerId = u"100"_s;
    s.issuerName = u"Issuer"_s;
    s.issuerType = PartyType::business;
    s.receiverId = u"200"_s;
    s.receiverName = u"Receiver"_s;
    s.receiverType = PartyType::person;
    s.dateTimeIssued = DateTime::utc(2024, 1, 31, 9, 5, 0);
    s.dateTimeReceived = DateTime::utc(2024, 1, 31, 9, 6, 0);
    // The fixture sends this amount as a JSON number and the discount below as text; both forms
    // must give the same exact decimal.
    s.totalSales = dec("100.50");
    s.totalDiscount = dec("0.5");
    s.netAmount = dec("100");
    s.total = dec("114");
    s.status = DocumentStatus::valid;
    s.cancelRequestDate = DateTime::utc(2024, 2, 1);
    s.rejectRequestDate = DateTime::utc(2024, 2, 2);
    s.cancelRequestDelayedDate = DateTime::utc(2024, 2, 3);
    s.rejectRequestDelayedDate = DateTime::utc(2024, 2, 4);
    s.declineCancelRequestDate = DateTime::utc(2024, 2, 5);
    s.declineRejectRequestDate = DateTime::utc(2024, 2, 6);
    s.documentStatusReason = u"reason"_s;
    s.createdByUserId = u"user"_s;
    s.frozen = true;
    s.lateSubmissionRequestNumber = u"LATE-1"_s;
    return s;
}

struct SummaryCase
{
    // Becomes part of the gtest name, so it must be unique within the suite and hold only letters,
    // digits and underscores.
    const char *name;
    const char *json;
    // A function rather than a value, so the expected summary is built inside the running test and
    // each case can set just the fields that differ from the defaults.
    std::function<DocumentSummary()> expected;
};

class DocumentSummaryMapping : public testing::TestWithParam<SummaryCase>
{
};

// Compares whole summaries, so a field that should have stayed at its default but was filled also
// fails the case.
TEST_P(DocumentSummaryMapping, ReadsEveryFieldUnderItsSpellings)
{
    EXPECT_EQ(EtaMappers::documentSummary(reader(GetParam().json)), GetParam().expected());
}

// Each case pairs an answer with the summary it must give. To cover a new spelling, add it to a
// fixture here and keep the expected value complete, since unset members are compared too.
INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentSummaryMapping,
    testing::Values(
        SummaryCase{"FirstSpellings",
                    R"({"uuid":"U1","submissionUUID":"S1","longId":"L1","publicUrl":"https://example.test/U1",
                        "internalId":"INV-1","typeName":"I","typeVersionName":"1.0","issuerId":"100",
                        "issuerName":"Issuer","issuerType":"B","receiverId":"200","receiverName":"Receiver",
                        "receiverType":"P","dateTimeIssued":"2024-01-31T09:05:00Z",
                        "dateTimeReceived":"2024-01-31T09:06:00Z","totalSales":100.50,"totalDiscount":"0.5",
                        "netAmount":100,"total":"114","status":"Valid","cancelRequestDate":"2024-02-01T00:00:00Z",
                        "rejectRequestDate":"2024-02-02T00:00:00Z","cancelRequestDelayedDate":"2024-02-03T00:00:00Z",
                        "rejectRequestDelayedDate":"2024-02-04T00:00:00Z",
                        "declineCancelRequestDate":"2024-02-05T00:00:00Z",
                        "declineRejectRequestDate":"2024-02-06T00:00:00Z","documentStatusReason":"reason",
                        "createdByUserId":"user","freezeStatus":{"frozen":true},
                        "lateSubmissionRequestNumber":"LATE-1"})",
                    fullSummary},
        SummaryCase{"AlternativeSpellings",
                    R"({"uuid":"U1","submissionId":"S1","internalID":"INV-1","documentType":"EI",
                        "documentTypeVersion":"1.0","totalSalesAmount":"10","totalDiscountAmount":"1",
                        "totalAmount":"9"})",
                    [] {
                        // The same members as in the first case, reached through other keys:
                        // submissionId, internalID, documentType, documentTypeVersion and the
                        // totals ending in Amount. The folding to lower case applies to
                        // documentType as well, so "EI" becomes "ei".
                        DocumentSummary s;
                        s.uuid = u"U1"_s;
                        s.submissionUUID = u"S1"_s;
                        s.internalId = u"INV-1"_s;
                        s.typeName = u"ei"_s;
                        s.typeVersionName = u"1.0"_s;
                        s.totalSales = Decimal(10);
                        s.totalDiscount = Decimal(1);
                        s.total = Decimal(9);
                        return s;
                    }},
        SummaryCase{"FirstSpellingWinsOverAlternative",
                    R"({"submissionUuid":"second","submissionUUID":"first","total":"1","totalAmount":"2"})",
                    [] {
                        // Precedence comes from the mapper, not from the position in the answer:
                        // submissionUuid stands first in the fixture, yet the value under
                        // submissionUUID is taken. Likewise total (1) beats totalAmount (2).
                        DocumentSummary s;
                        s.submissionUUID = u"first"_s;
                        s.total = Decimal(1);
                        return s;
                    }},
        SummaryCase{"AnyLetterCase",
                    R"({"UUID":"U1","INTERNALID":"INV-1","TypeName":"C","STATUS":"cancelled",
                        "FreezeStatus":{"FROZEN":"TRUE"}})",
                    [] {
                        // Letter case is ignored in keys, in nested keys, in the status word and
                        // in the flag, where the text "TRUE" counts as true.
                        DocumentSummary s;
                        s.uuid = u"U1"_s;
                        s.internalId = u"INV-1"_s;
                        s.typeName = u"c"_s;
                        s.status = DocumentStatus::cancelled;
                        s.frozen = true;
                        return s;
                    }},
        SummaryCase{"WrongTypesCountAsAbsent",
                    R"({"uuid":42,"internalId":{"a":1},"longId":["x"],"total":"abc","netAmount":true,
                        "dateTimeIssued":"yesterday","issuerType":"X","status":[1],"freezeStatus":"yes",
                        "publicUrl":"   "})",
                    [] {
                        // A number is still accepted where text is wanted, so uuid 42 becomes
                        // "42". The rest fall back to defaults: an object or list as text, "abc"
                        // or true as an amount, "yesterday" as a date, the unlisted party type "X"
                        // and a publicUrl of blanks.
                        DocumentSummary s;
                        s.uuid = u"42"_s;
                        return s;
                    }},
        SummaryCase{"TextsAreTrimmed", R"({"uuid":"  U1 ","issuerName":" Issuer "})",
                    [] {
                        DocumentSummary s;
                        s.uuid = u"U1"_s;
                        s.issuerName = u"Issuer"_s;
                        return s;
                    }},
        SummaryCase{"FreezeStatusAsEncodedText", R"({"freezeStatus":"{\"frozen\":1}"})",
                    [] {
                        // The freeze status may arrive as text that itself holds a JSON object. It
                        // has to be decoded before frozen is read, and the number 1 counts as
                        // true.
                        DocumentSummary s;
                        s.frozen = true;
                        return s;
                    }},
        SummaryCase{"NullsAndNothingGiveDefaults", R"({"uuid":null,"freezeStatus":null,"status":null})",
                    [] { return DocumentSummary(); }}),
    [](const testing::TestParamInfo<SummaryCase> &info) { return std::string(info.param.name); });

// A plain TEST beside the parameterized suite of the same name. It does not use that fixture
// class, so GetParam is not available here.
TEST(DocumentSummaryMapping, ReadsAnObjectEncodedTwice)
{
    // The inner Json is a string holding the object's text, dump() quotes and escapes it, and the
    // outer Json makes a string of that again. Two rounds of decoding are therefore needed before
    // the object appears.
    const auto doubled = JsonReader::tryFrom(Json(Json(R"({"uuid":"U1","typeName":"I"})").dump()));
    ASSERT_TRUE(doubled);
    const DocumentSummary s = EtaMappers::documentSummary(*doubled);
    EXPECT_EQ(s.uuid, u"U1"_s);
    EXPECT_EQ(s.typeName, u"i"_s);
}

// ---- document details ------------------------------------------------------------------------

constexpr const char *kDocument = R"({
    "issuer": {"type": "B", "id": "100", "name": "Issuer",
               "address": {"branchID": "0", "country": "EG", "governate": "Cairo", "regionCity": "Nasr City",
                           "street": "Street", "buildingNumber": "1", "postalCode": "", "floor": "2"}},
    "receiver": {"type": "P", "id": "200", "name": "Receiver"},
    "documentType": "I",
    "documentTypeVersion": "1.0",
    "dateTimeIssued": "2024-01-31T09:05:00Z",
    "taxpayerActivityCode": "4620",
    "internalID": "INV-1",
    "references": ["R1", null, "R2"],
    "invoiceLines": [
        {"description": "Pen", "itemType": "EGS", "itemCode": "EG-1-1", "unitType": "EA", "internalCode": " ",
         "quantity": "2", "unitValue": {"currencySold": "USD", "amountEGP": "50", "amountSold": "1",
                                        "currencyExchangeRate": "50"},
         "discount": {"rate": "10", "amount": "10"}, "netTotal": "90", "itemsDiscount": "1",
         "valueDifference": "0", "taxableItems": [{"taxType": "T1", "subType": "V009", "rate": 14,
                                                   "amount": "12.46"}, 7],
         "total": "101.46", "weightUnitType": "KG", "weightQuantity": "0.5"},
        {"description": "Bare"}
    ],
    "taxTotals": [{"taxType": "T1", "amount": "1"}, {"taxType": "T2", "amount": "3"}, {"taxType": "T1", "amount": "2"}],
    "totalSalesAmount": "100", "totalDiscountAmount": "10", "netAmount": "90", "extraDiscountAmount": "0",
    "totalItemsDiscountAmount": "1", "totalAmount": "101.46",
    "purchaseOrderReference": "PO-1", "salesOrderDescription": "  ",
    "payment": {"bankName": "Bank", "bankAccountIban": "EG00"},
    "delivery": {"approach": "", "terms": null},
    "serviceDeliveryDate": "2024-01-30"
})";

// Walks through kDocument, which mixes complete values with blanks, nulls and stray entries, so
// that one document shows both what is read and what is dropped.
TEST(DocumentContentMapping, ReadsTheAuthorityDocument)
{
    // The second argument is the display text. It is expected back unchanged in prettyJson, so it
    // need not be related to the document being read.
    const DocumentContent c = EtaMappers::documentContent(reader(kDocument), u"raw"_s);

    EXPECT_EQ(c.documentType, DocumentTypeCode::invoice);
    EXPECT_EQ(c.documentTypeVersion, u"1.0"_s);
    EXPECT_EQ(c.dateTimeIssued, DateTime::utc(2024, 1, 31, 9, 5, 0));
    EXPECT_EQ(c.taxpayerActivityCode, u"4620"_s);
    EXPECT_EQ(c.internalId, u"INV-1"_s);
    EXPECT_EQ(c.issuer.type, PartyType::business);
    ASSERT_TRUE(c.issuer.address);
    EXPECT_EQ(c.issuer.address->branchId, u"0"_s);
    EXPECT_EQ(c.issuer.address->governate, u"Cairo"_s);
    // The fixture has an empty postalCode, and an empty text counts as absent. The branch id "0"
    // above is real text and stays.
    EXPECT_EQ(c.issuer.address->postalCode, std::nullopt);
    EXPECT_EQ(c.issuer.address->floor, u"2"_s);
    // The receiver has no address in the fixture, so the address must be nullopt and not an
    // address with empty members.
    EXPECT_EQ(c.receiver, (PartySnapshot{PartyType::person, u"200"_s, u"Receiver"_s, std::nullopt}));
    // The null between R1 and R2 is left out and does not become an empty reference.
    EXPECT_EQ(c.references, (QStringList{u"R1"_s, u"R2"_s}));

    ASSERT_EQ(c.lines.size(), 2);
    const LineSnapshot &pen = c.lines[0];
    EXPECT_EQ(pen.description, u"Pen"_s);
    // The fixture holds a single blank, which trimming leaves empty and so absent.
    EXPECT_EQ(pen.internalCode, std::nullopt);
    EXPECT_EQ(pen.quantity, Decimal(2));
    EXPECT_EQ(pen.currencySold, u"USD"_s);
    EXPECT_EQ(pen.amountEGP, Decimal(50));
    EXPECT_EQ(pen.amountSold, Decimal(1));
    EXPECT_EQ(pen.currencyExchangeRate, Decimal(50));
    EXPECT_EQ(pen.discountRate, Decimal(10));
    EXPECT_EQ(pen.discountAmount, Decimal(10));
    // The list of taxable items also holds the bare number 7, which is skipped. The rate comes as
    // a number and the amount as text, and both become decimals.
    EXPECT_EQ(pen.taxes, (QList<TaxItemSnapshot>{{u"T1"_s, u"V009"_s, Decimal(14), dec("12.46")}}));
    EXPECT_EQ(pen.total, dec("101.46"));
    EXPECT_EQ(pen.weightUnitType, u"KG"_s);
    EXPECT_EQ(pen.weightQuantity, dec("0.5"));

    // A line with nothing but a description is kept. Comparing it with a default LineSnapshot ties
    // the mapper's fallbacks to the member defaults, so changing one without the other fails here.
    LineSnapshot bare;
    bare.description = u"Bare"_s;
    EXPECT_EQ(c.lines[1], bare) << "no unitValue: EGP and 0; no quantity: 0";

    // Three entries go in and two come out. The T1 amounts are 1 and then 2: the result is 2, not
    // the sum 3, and T1 keeps its place ahead of T2.
    ASSERT_EQ(c.taxTotals.size(), 2);
    EXPECT_EQ(c.taxTotals.entries()[0], (TaxTotals::Entry{u"T1"_s, Decimal(2)})) << "a later T1 replaces the first";
    EXPECT_EQ(c.taxTotals.value(u"T2"), Decimal(3));

    EXPECT_EQ(c.totalAmount, dec("101.46"));
    EXPECT_EQ(c.extraDiscountAmount, Decimal(0));
    EXPECT_EQ(c.purchaseOrderReference, u"PO-1"_s);
    EXPECT_EQ(c.salesOrderDescription, std::nullopt);
    ASSERT_TRUE(c.payment);
    EXPECT_EQ(c.payment->bankName, u"Bank"_s);
    EXPECT_EQ(c.payment->bankAccountIban, u"EG00"_s);
    EXPECT_EQ(c.delivery, std::nullopt) << "a delivery of blanks is no delivery";
    EXPECT_EQ(c.serviceDeliveryDate, u"2024-01-30"_s);
    EXPECT_EQ(c.prettyJson, u"raw"_s);
}

// Parts of the wrong shape must neither throw nor spoil their neighbours: a text as issuer, a text
// as references, an object as lines, and tax totals that are not objects.
TEST(DocumentContentMapping, WrongShapesGiveEmptyParts)
{
    const DocumentContent c = EtaMappers::documentContent(
        reader(R"({"issuer":"nobody","references":"R1","invoiceLines":{"a":1},"taxTotals":[1,"x"],
                   "payment":{"bankName":"  "},"delivery":{"grossWeight":"2.5"}})"),
        QString());
    EXPECT_EQ(c.issuer, PartySnapshot());
    EXPECT_TRUE(c.references.isEmpty());
    EXPECT_TRUE(c.lines.isEmpty());
    EXPECT_TRUE(c.taxTotals.isEmpty());
    // The only payment member in the fixture is blank, so the payment as a whole counts as absent,
    // by the same rule as the delivery of blanks in the test above.
    EXPECT_EQ(c.payment, std::nullopt);
    ASSERT_TRUE(c.delivery) << "a weight alone makes a delivery";
    EXPECT_EQ(c.delivery->grossWeight, dec("2.5"));
}

// When the answer has no summary fields of its own, they are taken from the embedded document.
TEST(DocumentDetailsMapping, FillsAnEmptySummaryFromADocumentSentAsText)
{
    // Wrapping the fixture in std::string stores it as a JSON text value, not as a nested object,
    // so the mapper has to decode it first. Status and dateTimeReceived stand outside the document
    // and must come from the answer itself.
    const Json answer = {{"document", std::string(kDocument)}, {"status", "Valid"},
                         {"dateTimeReceived", "2024-01-31T10:00:00Z"}};
    const DocumentDetails d = EtaMappers::documentDetails(JsonReader(answer), u"ASKED"_s);

    ASSERT_TRUE(d.content);
    // Neither the answer nor the document carries a uuid, so the one that was asked for is used.
    EXPECT_EQ(d.summary.uuid, u"ASKED"_s);
    EXPECT_EQ(d.summary.internalId, u"INV-1"_s);
    EXPECT_EQ(d.summary.typeName, u"i"_s);
    EXPECT_EQ(d.summary.typeVersionName, u"1.0"_s);
    EXPECT_EQ(d.summary.issuerId, u"100"_s);
    EXPECT_EQ(d.summary.issuerType, PartyType::business);
    EXPECT_EQ(d.summary.receiverName, u"Receiver"_s);
    EXPECT_EQ(d.summary.receiverType, PartyType::person);
    EXPECT_EQ(d.summary.dateTimeIssued, DateTime::utc(2024, 1, 31, 9, 5, 0));
    EXPECT_EQ(d.summary.totalSales, Decimal(100));
    EXPECT_EQ(d.summary.totalDiscount, Decimal(10));
    EXPECT_EQ(d.summary.netAmount, Decimal(90));
    EXPECT_EQ(d.summary.total, dec("101.46"));
    EXPECT_EQ(d.summary.status, DocumentStatus::valid);
    EXPECT_EQ(d.summary.dateTimeReceived, DateTime::utc(2024, 1, 31, 10, 0, 0));
    // The display text is the decoded document indented by two blanks. Json here is ordered_json,
    // which keeps keys in the order they came, so "issuer" stays first; a sorting JSON type would
    // begin with "dateTimeIssued".
    EXPECT_EQ(d.content->prettyJson, QString::fromStdString(Json::parse(kDocument).dump(2)));
    EXPECT_TRUE(d.content->prettyJson.startsWith(u"{\n  \"issuer\": {\n    \"type\": \"B\""));
}

TEST(DocumentDetailsMapping, ReadsADocumentEncodedTwiceUnderRawDocument)
{
    // dump() turns the document text into a quoted JSON string, which is then stored as text once
    // more. The key is also a different one, RawDocument instead of document.
    const Json answer = {{"RawDocument", Json(std::string(kDocument)).dump()}};
    const DocumentDetails d = EtaMappers::documentDetails(JsonReader(answer), u"ASKED"_s);
    ASSERT_TRUE(d.content);
    EXPECT_EQ(d.content->lines.size(), 2);
    EXPECT_TRUE(d.content->prettyJson.startsWith(u"{\n  \"issuer\""));
}

// With its own uuid and internal id, the summary is left as it came. The document has issuer id
// 100, yet issuerId stays empty, while the content is still read.
TEST(DocumentDetailsMapping, KeepsACompleteSummaryAsItCame)
{
    const Json answer = {{"uuid", "U1"}, {"internalId", "OWN"}, {"document", Json::parse(kDocument)}};
    const DocumentDetails d = EtaMappers::documentDetails(JsonReader(answer), u"ASKED"_s);
    EXPECT_EQ(d.summary.uuid, u"U1"_s);
    EXPECT_EQ(d.summary.internalId, u"OWN"_s);
    EXPECT_EQ(d.summary.issuerId, std::nullopt);
    EXPECT_TRUE(d.content);
}

// The counterpart of the previous test: without an internal id the document fills the gaps, but
// does not overwrite. The issuer id 100 is taken over, whereas "Own name" survives although the
// document says "Issuer".
TEST(DocumentDetailsMapping, FillsOnlyAbsentFieldsWhenTheInternalIdIsMissing)
{
    const Json answer = {{"uuid", "U1"}, {"issuerName", "Own name"}, {"document", Json::parse(kDocument)}};
    const DocumentDetails d = EtaMappers::documentDetails(JsonReader(answer), u"ASKED"_s);
    EXPECT_EQ(d.summary.uuid, u"U1"_s);
    EXPECT_EQ(d.summary.internalId, u"INV-1"_s);
    EXPECT_EQ(d.summary.issuerName, u"Own name"_s);
    EXPECT_EQ(d.summary.issuerId, u"100"_s);
}

TEST(DocumentDetailsMapping, WithoutADocumentKeepsTheSummaryAndHasNoContent)
{
    // Three ways to have no usable document: no key, a text that is not JSON, and a list. In each
    // case the summary survives, the uuid that was asked for is still filled in, and content is
    // nullopt, not an empty content.
    for (const char *json : {R"({"internalId":"INV-9","total":"5"})", R"({"internalId":"INV-9","total":"5","document":"not json"})",
                             R"({"internalId":"INV-9","total":"5","document":[1,2]})"}) {
        const DocumentDetails d = EtaMappers::documentDetails(reader(json), u"ASKED"_s);
        DocumentSummary expected;
        expected.uuid = u"ASKED"_s;
        expected.internalId = u"INV-9"_s;
        expected.total = Decimal(5);
        EXPECT_EQ(d.summary, expected) << json;
        EXPECT_EQ(d.content, std::nullopt) << json;
    }
}

// Of the four entries in validationSteps, the plain text is skipped and three remain in order, so
// the step at index 2 is the fourth entry of the fixture.
TEST(DocumentDetailsMapping, ReadsValidationAndTransformationStatus)
{
    const DocumentDetails d = EtaMappers::documentDetails(reader(R"({
        "transformationStatus": " Transformed ",
        "validationResults": {"status": "Invalid", "validationSteps": [
            {"status": "Valid"},
            {"stepName": "Signature", "status": "Invalid",
             "error": {"errorCode": "E1", "error": "Bad signature", "propertyPath": "signatures"}},
            "not a step",
            {"name": "Named", "stepName": "Other", "status": 3}
        ]}})"),
                                                           u"ASKED"_s);
    ASSERT_TRUE(d.validation);
    EXPECT_EQ(d.validation->status, ValidationStatus::invalid);
    ASSERT_EQ(d.validation->steps.size(), 3);
    // A step without a name gets this fixed label, and one without an error object gets no error.
    EXPECT_EQ(d.validation->steps[0], (ValidationStepResult{u"Validation step"_s, ValidationStatus::valid, {}}));
    EXPECT_EQ(d.validation->steps[1].name, u"Signature"_s);
    EXPECT_EQ(d.validation->steps[1].status, ValidationStatus::invalid);
    ASSERT_TRUE(d.validation->steps[1].error);
    EXPECT_EQ(d.validation->steps[1].error->propertyPath, u"signatures"_s);
    // This step has both keys, and name wins over stepName. Its status is the number 3, which
    // matches no status word and so gives unknown instead of dropping the step.
    EXPECT_EQ(d.validation->steps[2].name, u"Named"_s);
    EXPECT_EQ(d.validation->steps[2].status, ValidationStatus::unknown);
    EXPECT_EQ(d.transformationStatus, u"Transformed"_s);

    // A list in place of the results object counts as no validation at all.
    const DocumentDetails none = EtaMappers::documentDetails(reader(R"({"validationResults":[1]})"), u"A"_s);
    EXPECT_EQ(none.validation, std::nullopt);
    EXPECT_EQ(none.transformationStatus, std::nullopt);
}

// An absent answer and a body that could not be read as JSON, such as an HTML page from a proxy,
// must end in the same failure. Here a default result would look like a real document without
// data.
TEST(DocumentDetailsMapping, AnAnswerThatIsNoObjectFails)
{
    EXPECT_EQ(failureMessage([] { EtaMappers::documentDetails(std::nullopt, u"U"_s); }), u"Empty document"_s);
    EXPECT_EQ(failureMessage([] { EtaMappers::documentDetails(JsonReader::tryFrom(u"<html>proxy</html>"_s), u"U"_s); }),
              u"Empty document"_s);
}

struct PrettyCase
{
    const char *name;
    Json value;
    // nullopt means that the value cannot be shown as text.
    std::optional<QString> expected;
};

class PrettyText : public testing::TestWithParam<PrettyCase>
{
};

TEST_P(PrettyText, IndentsByTwoBlanks)
{
    EXPECT_EQ(EtaMappers::pretty(GetParam().value), GetParam().expected);
}

// Text that holds JSON is decoded and indented, other text is returned as it is. Key order is kept
// ("b" before "a") and the Arabic letter is not escaped. The byte 0xFF is not valid UTF-8, on
// which dump() throws by default, and the expected outcome is nullopt.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrettyText,
    testing::Values(PrettyCase{"TextHoldingJson", Json(R"({"a":[1,"ب"]})"), u"{\n  \"a\": [\n    1,\n    \"ب\"\n  ]\n}"_s},
                    PrettyCase{"TextNotJson", Json("plain words"), u"plain words"_s},
                    PrettyCase{"DecodedObject", Json{{"b", 1.5}, {"a", nullptr}}, u"{\n  \"b\": 1.5,\n  \"a\": null\n}"_s},
                    PrettyCase{"DecodedNumber", Json(7), u"7"_s},
                    PrettyCase{"NotUtf8", Json{{"a", std::string("\xff")}}, std::nullopt}),
    [](const testing::TestParamInfo<PrettyCase> &info) { return std::string(info.param.name); });

// ---- document types ----------------------------------------------------------------------------

struct TypesCase
{
    const char *name;
    Json value;
    // How many entries are objects and so survive the mapping; 0 stands for an answer of the wrong
    // shape.
    qsizetype count;
};

class DocumentTypesMapping : public testing::TestWithParam<TypesCase>
{
};

TEST_P(DocumentTypesMapping, TakesTheObjectsOfTheList)
{
    const QList<DocumentTypeInfo> types = EtaMappers::documentTypes(GetParam().value);
    ASSERT_EQ(types.size(), GetParam().count);
    if (!types.isEmpty()) {
        // Checks that the first entry still comes first and that its name "I" was folded to lower
        // case.
        EXPECT_EQ(types[0].name, u"i"_s);
    }
}

// The number and the text between the two objects must be skipped, so this list counts as 2
// wherever it is used.
const Json kTypeList = Json::parse(R"([{"id":1,"name":"I"},7,"x",{"id":2,"name":"C"}])");

// The list may come bare, under result in any letter case, or inside an object sent as text.
// Decoded values of another shape give an empty list and no failure, including a text that is not
// JSON.
INSTANTIATE_TEST_SUITE_P(Cases, DocumentTypesMapping,
                         testing::Values(TypesCase{"BareList", kTypeList, 2},
                                         TypesCase{"UnderResult", Json{{"result", kTypeList}}, 2},
                                         TypesCase{"UnderResultInAnyCase", Json{{"RESULT", kTypeList}}, 2},
                                         TypesCase{"ObjectAsText", Json(Json{{"result", kTypeList}}.dump()), 2},
                                         TypesCase{"ResultNotAList", Json{{"result", Json{{"id", 1}}}}, 0},
                                         TypesCase{"ObjectWithoutResult", Json{{"id", 1}}, 0},
                                         TypesCase{"Number", Json(3), 0},
                                         TypesCase{"TextNotJson", Json("<html></html>"), 0}),
                         [](const testing::TestParamInfo<TypesCase> &info) { return std::string(info.param.name); });

TEST(DocumentTypesMapping, ABodyThatIsNotJsonFails)
{
    // An empty optional stands for a body that could not be decoded. That must fail, because an
    // empty list would read as an answer with no document types.
    EXPECT_EQ(failureMessage([] { EtaMappers::documentTypes(std::optional<Json>()); }), u"Unexpected ETA response"_s);
    EXPECT_EQ(EtaMappers::documentTypes(std::optional<Json>(kTypeList)).size(), 2);
}

TEST(DocumentTypesMapping, ReadsIdsNamesAndVersions)
{
    const DocumentTypeInfo type = EtaMappers::documentType(reader(R"({
        "ID": "5", "Name": " EI ", "documentTypeVersions": [
            {"id": 11, "name": "1.0"},
            {"id": 12.9, "versionNumber": 1.0},
            {"name": " ", "versionNumber": "0.9"},
            {},
            null
        ]})"));
    EXPECT_EQ(type.id, 5);
    EXPECT_EQ(type.name, u"ei"_s);
    // Five entries give four versions, since only the null is dropped. The id 12.9 is cut to 12,
    // not rounded to 13; the number 1.0 keeps its fraction as "1.0"; a blank name gives way to
    // versionNumber; and the empty object becomes id 0 with an empty name.
    EXPECT_EQ(type.versions, (QList<DocumentTypeVersionInfo>{{11, u"1.0"_s}, {12, u"1.0"_s}, {0, u"0.9"_s}, {0, QString()}}));

    // An id that is no number becomes 0, and a number as name becomes its text.
    EXPECT_EQ(EtaMappers::documentType(reader(R"({"id":"x","name":3})")), (DocumentTypeInfo{0, u"3"_s, {}}));
}

// ---- item codes --------------------------------------------------------------------------------

TEST(EgsCodeRequestMapping, ReadsBothSpellings)
{
    // One expected value serves both fixtures, which proves that the two sets of keys lead to the
    // same members.
    EgsCodeRequest expected;
    expected.requestId = u"77"_s;
    expected.codeTypeName = u"EGS"_s;
    expected.itemCode = u"EG-100-1"_s;
    expected.codeName = u"Pen"_s;
    expected.codeNameAr = u"قلم"_s;
    expected.description = u"Blue pen"_s;
    expected.parentItemCode = u"10000000"_s;
    expected.parentLevelName = u"Pens"_s;
    expected.status = CodeRequestStatus::approved;
    expected.active = true;
    expected.activeFrom = DateTime::utc(2024, 1, 1);
    expected.activeTo = DateTime::utc(2025, 1, 1);
    expected.requestCreationDateTimeUtc = DateTime::utc(2023, 12, 31, 8, 0, 0);

    const char *first = R"({"codeUsageRequestID":77,"codeTypeName":"EGS","itemCode":"EG-100-1","codeName":"Pen",
        "codeNameAr":"قلم","description":"Blue pen","parentItemCode":"10000000","parentLevelName":"Pens",
        "status":"Approved","active":true,"activeFrom":"2024-01-01T00:00:00Z","activeTo":"2025-01-01T00:00:00Z",
        "requestCreationDateTimeUtc":"2023-12-31T08:00:00Z"})";
    // Also varies the types and letter case: the request id is text instead of the number 77, the
    // status is lower case and the active flag is the text "TRUE".
    const char *second = R"({"codeUsageRequestId":"77","codeType":"EGS","codeLookupValue":"EG-100-1",
        "codeNamePrimaryLang":"Pen","codeNameSecondaryLang":"قلم","codeDescriptionPrimaryLang":"Blue pen",
        "parentCodeLookupValue":"10000000","parentLevelName":"Pens","STATUS":"approved","active":"TRUE",
        "activeFrom":"2024-01-01T00:00:00Z","activeTo":"2025-01-01T00:00:00Z",
        "requestCreationDateTimeUtc":"2023-12-31T08:00:00Z"})";
    EXPECT_EQ(EtaMappers::egsCodeRequest(reader(first)), expected);
    EXPECT_EQ(EtaMappers::egsCodeRequest(reader(second)), expected);
}

TEST(EgsCodeRequestMapping, MissingValuesTakeTheirDefaults)
{
    const EgsCodeRequest r = EtaMappers::egsCodeRequest(reader(R"({"codeTypeName":" ","active":"maybe","status":5})"));
    EXPECT_EQ(r, EgsCodeRequest()) << "EGS, an empty item code, unknown status, no active flag";
    // Zero is an explicit false, unlike "maybe" above, which leaves the flag unset.
    EXPECT_EQ(EtaMappers::egsCodeRequest(reader(R"({"active":0})")).active, false);
}

TEST(PublishedCodeMapping, ReadsBothSpellings)
{
    // The third member is filled from codeTypeLevelNamePrimaryLang in one spelling and from
    // parentLevelName in the other.
    const PublishedCode expected{u"EG-1"_s, u"Pen"_s, u"Level"_s};
    EXPECT_EQ(EtaMappers::publishedCode(reader(
                  R"({"codeLookupValue":"EG-1","codeNamePrimaryLang":"Pen","codeTypeLevelNamePrimaryLang":"Level"})")),
              expected);
    EXPECT_EQ(EtaMappers::publishedCode(reader(R"({"itemCode":"EG-1","codeName":"Pen","parentLevelName":"Level"})")),
              expected);
    EXPECT_EQ(EtaMappers::publishedCode(reader("{}")), PublishedCode());
}

// ---- result lists ------------------------------------------------------------------------------

std::vector<Json> raws(const std::vector<JsonReader> &readers)
{
    // Copies the raw JSON out of the readers, so that lists of them can be compared and printed as
    // plain Json values.
    std::vector<Json> out;
    for (const JsonReader &r : readers)
        out.push_back(r.raw());
    return out;
}

TEST(ResultList, ABareListAndAListUnderResultGiveTheSameReaders)
{
    // Only the objects with "a" and "c" may remain. The text entry holds an encoded object but is
    // still skipped: decoding from text applies to the answer as a whole, as the last check shows,
    // not to single entries.
    const Json list = Json::parse(R"([{"a":1},2,null,"{\"b\":2}",{"c":3}])");
    const std::vector<Json> expected = {Json{{"a", 1}}, Json{{"c", 3}}};
    EXPECT_EQ(raws(EtaMappers::resultList(list)), expected);
    EXPECT_EQ(raws(EtaMappers::resultList(Json{{"Result", list}})), expected);
    EXPECT_EQ(raws(EtaMappers::resultList(Json(Json{{"result", list}}.dump()))), expected);
}

TEST(ResultList, AnythingElseGivesNoReaders)
{
    // All of these are decoded JSON without a usable list: result as an object, a list under
    // another key, a text, a number and null. They give no readers and raise no failure.
    for (const Json &value : {Json{{"result", Json{{"a", 1}}}}, Json{{"items", Json::array({Json{{"a", 1}}})}},
                              Json("text"), Json(1), Json()}) {
        EXPECT_TRUE(EtaMappers::resultList(value).empty()) << value.dump();
    }
}

TEST(ResultList, ABodyThatIsNotJsonFails)
{
    EXPECT_EQ(failureMessage([] { EtaMappers::resultList(std::optional<Json>()); }), u"Unexpected ETA response"_s);
    // A body that decodes to an empty object is a valid answer with nothing in it, in contrast to
    // the absent body above.
    EXPECT_TRUE(EtaMappers::resultList(std::optional<Json>(Json::object())).empty());
}

// ---- notifications -----------------------------------------------------------------------------

struct KindCase
{
    // Pasted unquoted into the fixture, so 7 is a number while the form with inner quotes is a
    // JSON text.
    const char *typeId; // JSON value
    NotificationKind kind;
};

TEST(NotificationMapping, KindFollowsTheTypeIdAsText)
{
    // Number and text forms of an id give the same kind. The text is compared without trimming, so
    // a blank before the 7 leads to general, as do the unlisted 12 and null.
    const KindCase cases[] = {
        {"6", NotificationKind::documentReceived},   {"7", NotificationKind::documentValidated},
        {"\"7\"", NotificationKind::documentValidated}, {"8", NotificationKind::documentCancelled},
        {"\"9\"", NotificationKind::documentRejected}, {"12", NotificationKind::general},
        {"\" 7\"", NotificationKind::general},       {"null", NotificationKind::general},
    };
    for (const KindCase &c : cases) {
        // Each typeId must be valid JSON, because the reader made from this text is dereferenced
        // straight away.
        const QString json = u"{\"notificationId\":\"N\",\"typeId\":"_s + QString::fromUtf8(c.typeId) + u'}';
        EXPECT_EQ(EtaMappers::notification(*JsonReader::tryFrom(json)).kind, c.kind) << c.typeId;
    }
}

TEST(NotificationMapping, ReadsTheAuthorityNotification)
{
    // Both message keys are present, and finalMessage must win although message comes first. The
    // numeric id 123 becomes text behind the prefix "eta-".
    const AppNotification n = EtaMappers::notification(reader(R"({"notificationId":123,"typeId":7,
        "typeName":"Document validated","message":"second","finalMessage":"first",
        "deliveredDateTime":"2024-01-31T09:05:00Z"})"));
    AppNotification expected;
    expected.id = u"eta-123"_s;
    expected.source = NotificationSource::eta;
    expected.kind = NotificationKind::documentValidated;
    expected.title = u"Document validated"_s;
    expected.body = u"first"_s;
    expected.createdAt = DateTime::utc(2024, 1, 31, 9, 5, 0);
    EXPECT_EQ(n, expected);
}

TEST(NotificationMapping, MissingValuesTakeTheirDefaults)
{
    // A clock that stands still makes the fallback time predictable: the received time "soon" is
    // no date, so createdAt must equal the clock's time.
    const ManualClock clock(DateTime::utc(2024, 5, 1, 12, 0, 0));
    // There is no notificationId, so the id has to be made from what the notification says. The
    // checks below need it to be repeatable for equal content and different for other content; a
    // random id would fail the first of these.
    const JsonReader bare = reader(R"({"typeName":"  ","message":"only","receivedDateTime":"soon"})");
    const AppNotification first = EtaMappers::notification(bare, clock);
    const AppNotification second = EtaMappers::notification(bare, clock);

    EXPECT_TRUE(first.id.startsWith(u"eta-"));
    // The prefix "eta-" is four characters long, so something must follow it.
    EXPECT_GT(first.id.size(), 4);
    EXPECT_EQ(first.id, second.id) << "a notification fetched again keeps its id";
    const AppNotification other =
        EtaMappers::notification(reader(R"({"message":"other","receivedDateTime":"soon"})"), clock);
    EXPECT_NE(first.id, other.id) << "notifications that say different things get different ids";
    EXPECT_EQ(first.title, u"ETA notification"_s);
    EXPECT_EQ(first.body, u"only"_s);
    EXPECT_EQ(first.createdAt, DateTime::utc(2024, 5, 1, 12, 0, 0));
    EXPECT_TRUE(first.createdAt.isUtc());
    EXPECT_FALSE(first.read);
    EXPECT_EQ(first.documentUuid, std::nullopt);
    EXPECT_EQ(first.submissionId, std::nullopt);
}

// ---- submissions -------------------------------------------------------------------------------

TEST(SubmissionResultMapping, KeepsAcceptedDocumentsWithAUuidAndEveryRejectedDocument)
{
    // The two lists follow different rules. An accepted entry needs a uuid that is not blank, so
    // INV-2, INV-3 and the bare text "U5" drop out and two of five remain. A rejected entry only
    // has to be an object, so just the 8 is dropped and three of four remain.
    const SubmissionResult r = EtaMappers::submissionResult(reader(R"({
        "submissionUUID": "SUB",
        "acceptedDocuments": [
            {"uuid": " U1 ", "longId": "L1", "internalID": "INV-1"},
            {"uuid": "  ", "internalId": "INV-2"},
            {"internalId": "INV-3"},
            {"uuid": "U4", "longId": "", "internalId": null},
            "U5"
        ],
        "rejectedDocuments": [
            {"internalId": "INV-6", "error": {"code": "E1", "message": "Bad", "details": [{"code": "E2"}]}},
            {"receiptNumber": "R-7"},
            {"error": "nothing"},
            8
        ]})"));
    EXPECT_EQ(r.submissionId, u"SUB"_s);
    // Trimming turns " U1 " into "U1"; the empty longId and the null internal id of U4 both count
    // as absent.
    EXPECT_EQ(r.accepted, (QList<AcceptedDocument>{{u"U1"_s, u"L1"_s, u"INV-1"_s}, {u"U4"_s, {}, {}}}));
    ASSERT_EQ(r.rejected.size(), 3);
    EXPECT_EQ(r.rejected[0].internalId, u"INV-6"_s);
    ASSERT_TRUE(r.rejected[0].error);
    EXPECT_EQ(r.rejected[0].error->code, u"E1"_s);
    EXPECT_EQ(r.rejected[0].error->details.size(), 1);
    // receiptNumber stands in for a missing internal id.
    EXPECT_EQ(r.rejected[1], (RejectedDocument{u"R-7"_s, std::nullopt}));
    // The error in this entry is a text, not an object, so it is ignored as well.
    EXPECT_EQ(r.rejected[2], RejectedDocument()) << "a rejected document without an internal id is kept";
}

TEST(SubmissionResultMapping, ReadsTheSubmissionIdUnderEachSpelling)
{
    // The last fixture has two spellings at once: submissionId, here in capitals, takes precedence
    // over submissionUuid.
    for (const char *json : {R"({"submissionId":"S"})", R"({"submissionUUID":"S"})", R"({"submissionuuid":"S"})",
                             R"({"SUBMISSIONID":"S","submissionUuid":"other"})"}) {
        EXPECT_EQ(EtaMappers::submissionResult(reader(json)).submissionId, u"S"_s) << json;
    }
    EXPECT_EQ(EtaMappers::submissionResult(reader("{}")), SubmissionResult());
}

TEST(SubmissionResultMapping, AnAnswerThatIsNoObjectFails)
{
    EXPECT_EQ(failureMessage([] { EtaMappers::submissionResult(JsonReader::tryFrom(u"<html/>"_s)); }),
              u"ETA returned an empty submission"_s);
}

TEST(SubmissionStatusMapping, ReadsTheOverallStatusAndTheDocuments)
{
    // The status text contains a blank and must still map to partiallyValid. The stray "x" among
    // the documents is skipped, which moves U2 to index 1.
    const SubmissionStatusInfo s = EtaMappers::submissionStatus(reader(R"({
        "overallStatus": "Partially Valid",
        "documentSummary": [{"uuid": "U1", "status": "Valid"}, "x", {"uuid": "U2", "status": "Invalid"}]})"));
    EXPECT_EQ(s.overallStatus, SubmissionStatus::partiallyValid);
    ASSERT_EQ(s.documents.size(), 2);
    EXPECT_EQ(s.documents[0].uuid, u"U1"_s);
    EXPECT_EQ(s.documents[1].status, DocumentStatus::invalid);

    // An answer that is present but has the wrong types gives defaults, whereas an absent answer
    // fails, as the next check shows.
    EXPECT_EQ(EtaMappers::submissionStatus(reader(R"({"overallStatus":{},"documentSummary":{}})")),
              SubmissionStatusInfo());
    EXPECT_EQ(failureMessage([] { EtaMappers::submissionStatus(std::nullopt); }), u"Empty submission"_s);
}

} // namespace
} // namespace ravlo
