/*
 * Pins the JSON text in which LocalCodecs stores document summaries and the document list of a
 * submission, and the way that text is read back. The writing tests compare whole strings, so key
 * order, number and date formats and omitted keys are all fixed, while the round-trip tests rely
 * on the equality of the value types. Reading is checked from two sides: input that is tolerated
 * and falls back to defaults, and input that must throw either a parse error or a JsonFormatError.
 * Small builder functions supply the sample values, and two parameterised suites hold the tables
 * for document lists.
 */
#include "data/local/local_codecs.h"

#include "core/json/strict_json.h"
#include "support/test_values.h"

#include "support/printers.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::Literals::StringLiterals;
using Json = nlohmann::ordered_json;

namespace ravlo {
namespace {

using ravlo::test::dec;

// The values differ from field to field, so a codec that exchanges two keys fails the comparison.
// A field added to DocumentSummary has to be set here too, otherwise the full round trip can't
// notice that the codec drops it.
DocumentSummary codecsFullSummary()
{
    DocumentSummary s;
    s.uuid = u"U1"_s;
    s.submissionUUID = u"S1"_s;
    s.longId = u"L1"_s;
    s.publicUrl = u"https://example.test/U1"_s;
    s.internalId = u"INV-1"_s;
    s.typeName = u"ei"_s;
    s.typeVersionName = u"1.0"_s;
    s.issuerId = u"100"_s;
    s.issuerName = u"شركة"_s;
    // Issuer and receiver get different types, stored as "B" and "F", so mixing up the two keys
    // shows in the text.
    s.issuerType = PartyType::business;
    s.receiverId = u"200"_s;
    s.receiverName = u"Receiver"_s;
    s.receiverType = PartyType::foreigner;
    s.dateTimeIssued = DateTime::utc(2024, 1, 31, 9, 5, 0);
    s.dateTimeReceived = DateTime::utc(2024, 1, 31, 9, 6, 7, 123456);
    // The scale of these decimals is not stored: 100.50 is written as "100.5" and 100.00000 as
    // "100", yet the values still compare equal after reading.
    s.totalSales = dec("100.50");
    s.totalDiscount = dec("0.50");
    s.netAmount = dec("100.00000");
    s.total = dec("-1");
    s.status = DocumentStatus::cancelled;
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

// Because text is compared, not parsed JSON, even spacing counts. Amounts are JSON strings, a
// whole second is written with .000Z while 123456 microseconds give .123456Z, and the frozen flag
// sits inside a freezeStatus object of its own.
TEST(SummaryCodec, WritesEveryKeyInItsOrder)
{
    const QString expected = QString::fromUtf8(
        R"({"uuid":"U1","submissionUUID":"S1","longId":"L1","publicUrl":"https://example.test/U1",)"
        R"("internalId":"INV-1","typeName":"ei","typeVersionName":"1.0","issuerId":"100","issuerName":"شركة",)"
        R"("issuerType":"B","receiverId":"200","receiverName":"Receiver","receiverType":"F",)"
        R"("dateTimeIssued":"2024-01-31T09:05:00.000Z","dateTimeReceived":"2024-01-31T09:06:07.123456Z",)"
        R"("totalSales":"100.5","totalDiscount":"0.5","netAmount":"100","total":"-1","status":"Cancelled",)"
        R"("cancelRequestDate":"2024-02-01T00:00:00.000Z","rejectRequestDate":"2024-02-02T00:00:00.000Z",)"
        R"("cancelRequestDelayedDate":"2024-02-03T00:00:00.000Z","rejectRequestDelayedDate":"2024-02-04T00:00:00.000Z",)"
        R"("declineCancelRequestDate":"2024-02-05T00:00:00.000Z","declineRejectRequestDate":"2024-02-06T00:00:00.000Z",)"
        R"("documentStatusReason":"reason","createdByUserId":"user","freezeStatus":{"frozen":true},)"
        R"("lateSubmissionRequestNumber":"LATE-1"})");
    EXPECT_EQ(LocalCodecs::summaryToJson(codecsFullSummary()).toStdString(), expected.toStdString());
}

// The status is written even when its text is empty, and the flag even when it is false. Reading
// must give an equal object, so a missing key has to come back as the same default that a fresh
// DocumentSummary holds.
TEST(SummaryCodec, ABareSummaryKeepsOnlyTheKeysAlwaysWritten)
{
    DocumentSummary bare;
    bare.uuid = u"U1"_s;
    const QString text = LocalCodecs::summaryToJson(bare);
    EXPECT_EQ(text, uR"({"uuid":"U1","status":"","freezeStatus":{"frozen":false}})"_s);
    EXPECT_EQ(LocalCodecs::summaryFromJson(text), bare);
}

TEST(SummaryCodec, WritesLocalTimesAsUtc)
{
    DocumentSummary s;
    // toLocal changes how the time is expressed, not the instant. On a machine whose zone is UTC
    // both forms look alike, so a codec that forgets the conversion fails only in other zones.
    s.dateTimeIssued = DateTime::utc(2024, 1, 31, 9, 5, 0).toLocal();
    const Json stored = Json::parse(LocalCodecs::summaryToJson(s).toStdString());
    EXPECT_EQ(stored["dateTimeIssued"], "2024-01-31T09:05:00.000Z");
    EXPECT_EQ(LocalCodecs::summaryFromJson(LocalCodecs::summaryToJson(s)).dateTimeIssued,
              DateTime::utc(2024, 1, 31, 9, 5, 0));
}

// Covers each pairing of the values that enumValues lists. The flag follows the status, true for
// valid and false otherwise, so both of its values pass through the codec as well.
TEST(SummaryCodec, RoundTripsEveryStatusAndPartyType)
{
    for (const DocumentStatus status : enumValues<DocumentStatus>()) {
        for (const PartyType type : enumValues<PartyType>()) {
            DocumentSummary s = codecsFullSummary();
            s.status = status;
            s.issuerType = type;
            s.receiverType = type;
            s.frozen = status == DocumentStatus::valid;
            EXPECT_EQ(LocalCodecs::summaryFromJson(LocalCodecs::summaryToJson(s)), s)
                << toString(status).toStdString() << " " << toString(type).toStdString();
        }
    }
}

// The input differs from what summaryToJson writes: the uuid key is in capitals, the status is in
// lower case and the total is a JSON number instead of a string. The type name is also normalised
// on reading, so "I" becomes "i".
TEST(SummaryCodec, ReadsTheAuthorityKeysLeniently)
{
    const DocumentSummary s =
        LocalCodecs::summaryFromJson(uR"({"UUID":"U1","typeName":"I","status":"valid","total":12})"_s);
    EXPECT_EQ(s.uuid, u"U1"_s);
    EXPECT_EQ(s.typeName, u"i"_s);
    EXPECT_EQ(s.status, DocumentStatus::valid);
    EXPECT_EQ(s.total, Decimal(12));
    EXPECT_FALSE(s.frozen) << "a missing freezeStatus reads as not frozen";
}

// There are two kinds of refusal, and a caller has to expect both. Text that is not complete JSON,
// the empty string included, gives the JSON library's parse_error, while valid JSON whose top
// level is not an object gives JsonFormatError.
TEST(SummaryCodec, RefusesTextThatIsNotASummaryObject)
{
    EXPECT_THROW(LocalCodecs::summaryFromJson(u"{\"uuid\":"_s), Json::parse_error);
    EXPECT_THROW(LocalCodecs::summaryFromJson(QString()), Json::parse_error);
    EXPECT_THROW(LocalCodecs::summaryFromJson(u"[]"_s), JsonFormatError);
    // Once the C++ escapes are resolved, this is a JSON string whose content is itself a summary
    // object. It is refused, not unwrapped and parsed a second time.
    EXPECT_THROW(LocalCodecs::summaryFromJson(u"\"{\\\"uuid\\\":\\\"U1\\\"}\""_s), JsonFormatError)
        << "stored text is never double-encoded";
}

// The error carries one nested error in its details, so the codec has to recurse in both
// directions. The nested one has no target and the document has no uuid or longId, which checks
// that unset keys are left out at each level.
LocalSubmissionDocument documentWithError()
{
    EtaErrorInfo nested;
    nested.code = u"E2"_s;
    nested.message = u"Inner"_s;
    nested.propertyPath = u"invoiceLines[0].total"_s;
    EtaErrorInfo error;
    error.code = u"E1"_s;
    error.message = u"Outer"_s;
    error.target = u"INV-2"_s;
    error.propertyPath = u"document"_s;
    error.details = {nested};

    LocalSubmissionDocument d;
    d.internalId = u"INV-2"_s;
    d.state = LocalDocumentState::notAccepted;
    d.draftId = u"D2"_s;
    d.error = error;
    return d;
}

// The three documents stand for one without an error, one with a nested error and one with nothing
// but its internal id. The last still gets a state, "unknown", whereas its unset optionals leave
// no key behind. Reading the same text back ties the two directions together.
TEST(DocumentsCodec, WritesEachDocumentWithItsKeysInOrder)
{
    LocalSubmissionDocument accepted;
    accepted.internalId = u"INV-1"_s;
    accepted.state = LocalDocumentState::rejectedByReceiver;
    accepted.uuid = u"U1"_s;
    accepted.longId = u"L1"_s;
    accepted.draftId = u"D1"_s;
    LocalSubmissionDocument bare;
    bare.internalId = u"INV-3"_s;

    const QString text = LocalCodecs::documentsToJson({accepted, documentWithError(), bare});
    EXPECT_EQ(text, QString::fromUtf8(
                        R"([{"internalId":"INV-1","state":"rejectedByReceiver","uuid":"U1","longId":"L1","draftId":"D1"},)"
                        R"({"internalId":"INV-2","state":"notAccepted","draftId":"D2","error":{"code":"E1",)"
                        R"("message":"Outer","target":"INV-2","propertyPath":"document","details":[{"code":"E2",)"
                        R"("message":"Inner","propertyPath":"invoiceLines[0].total"}]}},)"
                        R"({"internalId":"INV-3","state":"unknown"}])"));
    EXPECT_EQ(LocalCodecs::documentsFromJson(text), (QList<LocalSubmissionDocument>{accepted, documentWithError(), bare}));
}

TEST(DocumentsCodec, RoundTripsEveryState)
{
    QList<LocalSubmissionDocument> documents;
    for (const LocalDocumentState state : enumValues<LocalDocumentState>()) {
        LocalSubmissionDocument d;
        // The state's name doubles as the internal id, so a printed difference between the lists
        // shows which state went wrong.
        d.internalId = valueName(state);
        d.state = state;
        documents.append(d);
    }
    EXPECT_EQ(LocalCodecs::documentsFromJson(LocalCodecs::documentsToJson(documents)), documents);
}

// The empty list has its own text because an empty string can't stand for it: documentsFromJson
// throws a parse error on that.
TEST(DocumentsCodec, AnEmptyListIsTheEmptyArray)
{
    EXPECT_EQ(LocalCodecs::documentsToJson({}), u"[]"_s);
    EXPECT_TRUE(LocalCodecs::documentsFromJson(u"[]"_s).isEmpty());
}

// The name becomes part of the test's name, so it must be unique in the table and made of letters,
// digits or underscores, as GoogleTest demands.
struct ReadCase
{
    const char *name;
    const char *json;
    QList<LocalSubmissionDocument> expected;
};

// Holds no state; it gives TEST_P its parameter type and keeps this table apart from the one of
// BrokenDocuments.
class DocumentsReading : public testing::TestWithParam<ReadCase>
{
};

TEST_P(DocumentsReading, ReadsStoredDocuments)
{
    EXPECT_EQ(LocalCodecs::documentsFromJson(QString::fromUtf8(GetParam().json)), GetParam().expected);
}

// The default state is also what the reader falls back to, so a case that expects the fallback
// passes just the id. The id must end in a null character, because fromUtf16 without a length
// reads up to it.
LocalSubmissionDocument doc(const char16_t *internalId, LocalDocumentState state = LocalDocumentState::unknown)
{
    LocalSubmissionDocument d;
    d.internalId = QString::fromUtf16(internalId);
    d.state = state;
    return d;
}

// Elements that are not objects are dropped, and an unusable state or error costs only that value,
// not the document. State names are matched exactly, so "Valid" reads as unknown. Repeated ids are
// neither merged nor sorted: B, A, B gives three documents in that order.
INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentsReading,
    testing::Values(
        ReadCase{"SkipsElementsThatAreNotObjects", R"([1,{"internalId":"A","state":"valid"},"x",null,[]])",
                 {doc(u"A", LocalDocumentState::valid)}},
        ReadCase{"UnknownStateNameReadsAsUnknown", R"([{"internalId":"A","state":"accepted"}])", {doc(u"A")}},
        ReadCase{"StateNamesAreExact", R"([{"internalId":"A","state":"Valid"}])", {doc(u"A")}},
        ReadCase{"NonTextStateReadsAsUnknown", R"([{"internalId":"A","state":3}])", {doc(u"A")}},
        ReadCase{"MissingStateReadsAsUnknown", R"([{"internalId":"A"}])", {doc(u"A")}},
        ReadCase{"EmptyOrUnreadableErrorIsNone", R"([{"internalId":"A","error":{}},{"internalId":"B","error":5}])",
                 {doc(u"A"), doc(u"B")}},
        ReadCase{"NullOptionalsAreAbsent", R"([{"internalId":"A","uuid":null,"longId":null,"draftId":null}])",
                 {doc(u"A")}},
        ReadCase{"KeepsArrayOrder", R"([{"internalId":"B"},{"internalId":"A"},{"internalId":"B"}])",
                 {doc(u"B"), doc(u"A"), doc(u"B")}}),
    [](const testing::TestParamInfo<ReadCase> &info) { return std::string(info.param.name); });

// The field must point to a string in each row, even where no path is expected, because the test
// reads its first character to choose the branch.
struct BrokenCase
{
    const char *name;
    const char *json;
    const char *field; // empty for a decoding error
};

class BrokenDocuments : public testing::TestWithParam<BrokenCase>
{
};

TEST_P(BrokenDocuments, AreRefusedNamingTheField)
{
    const BrokenCase &c = GetParam();
    if (*c.field == '\0') {
        EXPECT_THROW(LocalCodecs::documentsFromJson(QString::fromUtf8(c.json)), Json::parse_error);
        return;
    }
    // The field name can only be examined in a handler, which EXPECT_THROW does not offer.
    // Reaching ADD_FAILURE means that nothing was thrown; an exception of another type leaves the
    // try block and fails the test too.
    try {
        LocalCodecs::documentsFromJson(QString::fromUtf8(c.json));
        ADD_FAILURE() << "no error";
    } catch (const JsonFormatError &e) {
        EXPECT_EQ(e.field(), QString::fromUtf8(c.field));
    }
}

// Indexes count positions in the stored array, skipped elements included: in MissingInternalId the
// "x" at index 1 is passed over and the error still names documents[2]. Optional ids may be null,
// as the table above shows, but a number, object or boolean in their place refuses the whole list.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenDocuments,
    testing::Values(BrokenCase{"NotJson", "[{", ""}, BrokenCase{"Empty", "", ""},
                    BrokenCase{"NotAnArray", R"({"internalId":"A"})", "documents"},
                    BrokenCase{"MissingInternalId", R"([{"internalId":"A"},"x",{"state":"valid"}])",
                               "documents[2].internalId"},
                    BrokenCase{"NumericInternalId", R"([{"internalId":7}])", "documents[0].internalId"},
                    BrokenCase{"NumericUuid", R"([{"internalId":"A","uuid":1}])", "documents[0].uuid"},
                    BrokenCase{"ObjectLongId", R"([{"internalId":"A","longId":{}}])", "documents[0].longId"},
                    BrokenCase{"BooleanDraftId", R"([{"internalId":"A","draftId":true}])", "documents[0].draftId"}),
    [](const testing::TestParamInfo<BrokenCase> &info) { return std::string(info.param.name); });

TEST(SubmissionStatusName, ReadsExactValueNamesOnly)
{
    for (const SubmissionStatus status : enumValues<SubmissionStatus>())
        EXPECT_EQ(LocalCodecs::submissionStatusFromName(valueName(status)), status);
    // The loop would still pass if the enum's names and the reader changed together, so this
    // literal pins one stored spelling. Capitalised names, a null string and an absent optional
    // give unknown instead of an exception.
    EXPECT_EQ(LocalCodecs::submissionStatusFromName(u"partiallyValid"_s), SubmissionStatus::partiallyValid);
    EXPECT_EQ(LocalCodecs::submissionStatusFromName(u"PartiallyValid"_s), SubmissionStatus::unknown);
    EXPECT_EQ(LocalCodecs::submissionStatusFromName(u"Valid"_s), SubmissionStatus::unknown);
    EXPECT_EQ(LocalCodecs::submissionStatusFromName(QString()), SubmissionStatus::unknown);
    EXPECT_EQ(LocalCodecs::submissionStatusFromName(std::optional<QString>()), SubmissionStatus::unknown);
    EXPECT_EQ(LocalCodecs::submissionStatusFromName(std::optional<QString>(u"invalid"_s)), SubmissionStatus::invalid);
}

} // namespace
} // namespace ravlo
