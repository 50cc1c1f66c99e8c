/*
 * Checks how the authority's JSON answers are turned into receipt structures, from single status
 * texts up to pages, submissions, nested errors and packages. The tests parse short JSON literals,
 * hand them to a mapper and compare the fields, so a table row often stands for one alias or one
 * precedence rule. An absent optional and an empty string are different results and are kept apart
 * in the expected values. The mappers answer odd shapes with empty results, whereas
 * ReceiptError::fromJson can throw on them.
 */
#include "domain/receipts/receipt_mappers.h"

#include "core/json/strict_json.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

using Json = nlohmann::ordered_json;

// Throws when the literal is not valid JSON, so a typing slip ends the test with an exception. The
// ordered type keeps members in the order written.
Json mapperJson(const char *text)
{
    return Json::parse(text);
}

std::optional<QString> qs(const char16_t *text)
{
    return QString::fromUtf16(text);
}

} // namespace

TEST(ReceiptStatusParsing, ReadsTheAuthorityTextsLeniently)
{
    struct Case
    {
        std::optional<QString> text;
        EtaReceiptStatus receipt;
        ReceiptSubmissionStatus submission;
    };
    // One text goes through both parsers because they do not agree on all words: Received counts
    // as submitted for a receipt but is unknown for a submission, and PartiallyValid is known for
    // a submission but not for a receipt. Letter case and blanks, also those inside the text, are
    // ignored; the underscore in in_progress is not.
    const Case cases[] = {
        {qs(u"In Progress"), EtaReceiptStatus::submitted, ReceiptSubmissionStatus::inProgress},
        {qs(u"  inprogress \t"), EtaReceiptStatus::submitted, ReceiptSubmissionStatus::inProgress},
        {qs(u"Received"), EtaReceiptStatus::submitted, ReceiptSubmissionStatus::unknown},
        {qs(u"Submitted"), EtaReceiptStatus::submitted, ReceiptSubmissionStatus::inProgress},
        {qs(u"Valid"), EtaReceiptStatus::valid, ReceiptSubmissionStatus::valid},
        {qs(u"INVALID"), EtaReceiptStatus::invalid, ReceiptSubmissionStatus::invalid},
        {qs(u"Canceled"), EtaReceiptStatus::cancelled, ReceiptSubmissionStatus::unknown},
        {qs(u"cancelled"), EtaReceiptStatus::cancelled, ReceiptSubmissionStatus::unknown},
        {qs(u"PartiallyValid"), EtaReceiptStatus::unknown, ReceiptSubmissionStatus::partiallyValid},
        {qs(u"Partially Valid"), EtaReceiptStatus::unknown, ReceiptSubmissionStatus::partiallyValid},
        {qs(u"in_progress"), EtaReceiptStatus::unknown, ReceiptSubmissionStatus::unknown},
        {qs(u"Rejected"), EtaReceiptStatus::unknown, ReceiptSubmissionStatus::unknown},
        {qs(u""), EtaReceiptStatus::unknown, ReceiptSubmissionStatus::unknown},
        {std::nullopt, EtaReceiptStatus::unknown, ReceiptSubmissionStatus::unknown},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.value_or(u"<none>"_s).toStdString());
        EXPECT_EQ(parseEtaReceiptStatus(c.text), c.receipt);
        EXPECT_EQ(parseReceiptSubmissionStatus(c.text), c.submission);
    }
}

TEST(ReceiptStatusParsing, ReadsPackageStatusFromAnyValue)
{
    // A status comes as a whole number from 1 to 4, as a number in quotes or as a word. 2.0 is a
    // floating-point value to the parser and is not taken as 2, and objects, booleans and null
    // give unknown.
    const std::pair<const char *, PackageStatus> cases[] = {
        {"1", PackageStatus::inProgress},     {"\"In Progress\"", PackageStatus::inProgress},
        {"2", PackageStatus::complete},       {"\"2\"", PackageStatus::complete},
        {"\"Completed\"", PackageStatus::complete}, {"\" complete \"", PackageStatus::complete},
        {"3", PackageStatus::error},          {"\"Error\"", PackageStatus::error},
        {"4", PackageStatus::deleted},        {"\"DELETED\"", PackageStatus::deleted},
        {"2.0", PackageStatus::unknown},      {"5", PackageStatus::unknown},
        {"null", PackageStatus::unknown},     {"{\"a\":2}", PackageStatus::unknown},
        {"true", PackageStatus::unknown},
    };
    for (const auto &[text, expected] : cases) {
        const Json value = mapperJson(text);
        EXPECT_EQ(parsePackageStatus(&value), expected) << text;
    }
    EXPECT_EQ(parsePackageStatus(nullptr), PackageStatus::unknown);
}

TEST(ReceiptStatusParsing, NamesValuesForLogsAndStorage)
{
    EXPECT_EQ(toString(EtaReceiptStatus::submitted), u"EtaReceiptStatus.submitted"_s);
    EXPECT_EQ(toString(ReceiptSubmissionStatus::partiallyValid), u"ReceiptSubmissionStatus.partiallyValid"_s);
    EXPECT_EQ(toString(PackageStatus::complete), u"PackageStatus.complete"_s);
    EXPECT_EQ(toString(PackageType::summary), u"PackageType.summary"_s);
    EXPECT_EQ(toString(PackageFormat::csv), u"PackageFormat.csv"_s);
    EXPECT_EQ(toString(PackageParty::both), u"PackageParty.both"_s);
    // Going through enumValues brings a status added to that list into the check without a new
    // line here. The name written for a value has to lead back to that same value.
    for (const ReceiptSubmissionStatus status : enumValues<ReceiptSubmissionStatus>())
        EXPECT_EQ(enumByName<ReceiptSubmissionStatus>(valueName(status)), status);
}

namespace {

using Field = std::function<std::optional<QString>(const EtaReceiptSummary &)>;

struct AliasCase
{
    const char *json;
    Field field;
    std::optional<QString> expected;
};

Field text(std::optional<QString> EtaReceiptSummary::*member)
{
    return [member](const EtaReceiptSummary &s) { return s.*member; };
}

} // namespace

TEST(ReceiptMappers, SummaryReadsEveryAlias)
{
    // uuid is a plain string and cannot be absent: blank or missing gives an empty string, where
    // the optional fields give no value. Wrapping it here lets both kinds share one table.
    const Field uuid = [](const EtaReceiptSummary &s) { return std::optional<QString>(s.uuid); };
    // documentType may be an object or a text. An object supplies the type's name and code when
    // the flat keys are missing, a text is taken as the code, and an empty object gives no code.
    // An identifier sent as a number is read as text, so 123 becomes "123".
    const AliasCase cases[] = {
        {R"({"uuid":" u1 "})", uuid, u"u1"_s},
        {R"({"UUID":"u1"})", uuid, u"u1"_s},
        {R"({"uuid":"  "})", uuid, u""_s},
        {R"({})", uuid, u""_s},
        {R"({"submissionUuid":"s"})", text(&EtaReceiptSummary::submissionUuid), u"s"_s},
        {R"({"submissionUUID":"s"})", text(&EtaReceiptSummary::submissionUuid), u"s"_s},
        {R"({"submissionId":"s"})", text(&EtaReceiptSummary::submissionUuid), u"s"_s},
        {R"({"internalId":"R-1"})", text(&EtaReceiptSummary::receiptNumber), u"R-1"_s},
        // The first key present with a value wins, even when that value is blank.
        {R"({"receiptNumber":" ","internalId":"R-1"})", text(&EtaReceiptSummary::receiptNumber), std::nullopt},
        {R"({"referenceUUID":"ref"})", text(&EtaReceiptSummary::referenceUuid), u"ref"_s},
        {R"({"currency":"EGP"})", text(&EtaReceiptSummary::currency), u"EGP"_s},
        {R"({"typeName":"Sale"})", text(&EtaReceiptSummary::typeName), u"Sale"_s},
        {R"({"documentTypeNamePrimaryLanguage":"Sale"})", text(&EtaReceiptSummary::typeName), u"Sale"_s},
        {R"({"documentTypeNamePrimaryLang":"Sale"})", text(&EtaReceiptSummary::typeName), u"Sale"_s},
        {R"({"documentType":{"receiptTypeName":"Return","receiptType":"r"}})", text(&EtaReceiptSummary::typeName),
         u"Return"_s},
        {R"({"typeName":"Sale","documentType":{"receiptTypeName":"Return"}})", text(&EtaReceiptSummary::typeName),
         u"Sale"_s},
        {R"({"documentTypeCode":"s","documentType":{"receiptType":"r"}})", text(&EtaReceiptSummary::typeCode), u"s"_s},
        {R"({"documentType":{"receiptType":"r"}})", text(&EtaReceiptSummary::typeCode), u"r"_s},
        {R"({"documentType":"s"})", text(&EtaReceiptSummary::typeCode), u"s"_s},
        {R"({"documentType":{}})", text(&EtaReceiptSummary::typeCode), std::nullopt},
        {R"({"issuerId":"1"})", text(&EtaReceiptSummary::issuerId), u"1"_s},
        {R"({"sellerId":"1"})", text(&EtaReceiptSummary::issuerId), u"1"_s},
        {R"({"sellerID":123})", text(&EtaReceiptSummary::issuerId), u"123"_s},
        {R"({"sellerName":"Shop"})", text(&EtaReceiptSummary::issuerName), u"Shop"_s},
        {R"({"buyerId":"9"})", text(&EtaReceiptSummary::receiverId), u"9"_s},
        {R"({"buyerName":"Ali"})", text(&EtaReceiptSummary::receiverName), u"Ali"_s},
        {R"({"posSerialNumber":"P1"})", text(&EtaReceiptSummary::posSerial), u"P1"_s},
        {R"({"deviceSerialNumber":"P1"})", text(&EtaReceiptSummary::posSerial), u"P1"_s},
        {R"({"PaymentMethod":" C "})", text(&EtaReceiptSummary::paymentMethod), u"C"_s},
    };
    for (const AliasCase &c : cases) {
        const EtaReceiptSummary s = ReceiptMappers::summary(JsonReader(mapperJson(c.json)));
        EXPECT_EQ(c.field(s), c.expected) << c.json;
    }
}

TEST(ReceiptMappers, SummaryReadsStatusDatesAndAmount)
{
    // A time without a zone is read as UTC, and one with an offset is converted: 11:05 at +02:00
    // is 09:05 UTC, so both fields hold the same moment. The amount comes from total here and from
    // totalAmount below, where a quoted number with blanks around it is accepted too.
    const EtaReceiptSummary s = ReceiptMappers::summary(JsonReader(mapperJson(
        R"({"status":"In Progress","dateTimeIssued":"2024-01-31T09:05:00","dateTimeReceived":"2024-01-31T11:05:00+02:00","total":12.50})")));
    EXPECT_EQ(s.status, EtaReceiptStatus::submitted);
    EXPECT_EQ(s.dateTimeIssued, DateTime::utc(2024, 1, 31, 9, 5));
    EXPECT_EQ(s.dateTimeReceived, DateTime::utc(2024, 1, 31, 9, 5));
    EXPECT_EQ(s.totalAmount, Decimal::fromString("12.5"));

    const EtaReceiptSummary exact = ReceiptMappers::summary(JsonReader(mapperJson(R"({"totalAmount":" 100.10 "})")));
    EXPECT_EQ(exact.totalAmount, Decimal::fromString("100.10"));
    EXPECT_EQ(exact.status, EtaReceiptStatus::unknown);
}

TEST(ReceiptMappers, DetailsWithoutReceiptObjectReadTheRoot)
{
    // With no receipt member the root object is taken as the receipt, and seller and buyer fill
    // the issuer and receiver fields. Of the four return entries two are kept: the blank uuid and
    // the bare text r3 are dropped. The raw document stays text and is not parsed.
    const EtaReceiptDetails d = ReceiptMappers::details(mapperJson(
        R"({"uuid":"u1","status":"Valid","statusReason":" late ","seller":{"rin":"100","companyTradeName":"Shop","deviceSerialNumber":"P9"},"buyer":{"id":"29","name":"Ali"},"returnReceipts":[{"uuid":" r1 "},{"uuid":""},"r3",{"uuid":"r2"}],"rawDocument":"{\"a\":1}"})"));
    EXPECT_EQ(d.summary.uuid, u"u1"_s);
    EXPECT_EQ(d.summary.status, EtaReceiptStatus::valid);
    EXPECT_EQ(d.summary.issuerId, u"100"_s);
    EXPECT_EQ(d.summary.issuerName, u"Shop"_s);
    EXPECT_EQ(d.summary.posSerial, u"P9"_s);
    EXPECT_EQ(d.summary.receiverId, u"29"_s);
    EXPECT_EQ(d.summary.receiverName, u"Ali"_s);
    EXPECT_EQ(d.statusReason, u"late"_s);
    EXPECT_EQ(d.returnReceipts, (QStringList{u"r1"_s, u"r2"_s}));
    EXPECT_EQ(d.rawDocument, u"{\"a\":1}"_s);
}

TEST(ReceiptMappers, DetailsCompleteTheReceiptFromRootAndParties)
{
    // Precedence differs by field. The root's submission UUID wins over the receipt's own, but the
    // receipt's received date wins over the root's, and the root's issue date fills in since the
    // receipt has none. Values on the receipt itself come before those in seller, so the issuer id
    // stays own while the missing name is taken from sellerName. A document that is an object is
    // not kept as raw text.
    const EtaReceiptDetails d = ReceiptMappers::details(mapperJson(
        R"({"submissionUUID":"root-sub","dateTimeIssued":"2024-01-31T09:05:00Z","dateTimeReceived":"2024-02-01T00:00:00Z",
            "document":{"not":"a string"},
            "receipt":{"uuid":"u1","submissionId":"own-sub","dateTimeReceived":"2024-01-31T10:00:00Z",
                       "sellerId":"own","seller":{"sellerId":"other","sellerName":"Seller"},
                       "buyer":{"id":"7","buyerName":"B"}}})"));
    EXPECT_EQ(d.summary.uuid, u"u1"_s);
    EXPECT_EQ(d.summary.submissionUuid, u"root-sub"_s);
    EXPECT_EQ(d.summary.dateTimeIssued, DateTime::utc(2024, 1, 31, 9, 5));
    EXPECT_EQ(d.summary.dateTimeReceived, DateTime::utc(2024, 1, 31, 10)); // the receipt's own wins
    EXPECT_EQ(d.summary.issuerId, u"own"_s);
    EXPECT_EQ(d.summary.issuerName, u"Seller"_s);
    EXPECT_EQ(d.summary.receiverId, u"7"_s);
    EXPECT_EQ(d.summary.receiverName, u"B"_s);
    EXPECT_FALSE(d.rawDocument.has_value());

    // Without a submission UUID at the root the receipt's own is used, and a text under document
    // is accepted as the raw document.
    const EtaReceiptDetails own = ReceiptMappers::details(mapperJson(R"({"receipt":{"submissionId":"own-sub"},"document":"raw"})"));
    EXPECT_EQ(own.summary.submissionUuid, u"own-sub"_s);
    EXPECT_EQ(own.rawDocument, u"raw"_s);
}

TEST(ReceiptMappers, AnswersThatAreNotObjectsReadAsEmpty)
{
    // Each body is valid JSON of an unusable shape; the quoted one is a JSON string whose content
    // does not parse. The results equal default-built structures and no exception is raised. In
    // the check after the loop, Json(...) builds a string value without parsing it, so the mapper
    // has to decode the object within.
    for (const char *body : {"null", "[1,2]", "\"not json\"", "42"}) {
        EXPECT_EQ(ReceiptMappers::details(mapperJson(body)), EtaReceiptDetails{}) << body;
        EXPECT_EQ(ReceiptMappers::page(mapperJson(body)), EtaReceiptPage{}) << body;
        EXPECT_EQ(ReceiptMappers::submission(mapperJson(body)), ReceiptSubmissionResult{}) << body;
        EXPECT_EQ(ReceiptMappers::submissionDetails(mapperJson(body)), ReceiptSubmissionDetails{}) << body;
    }
    // An object encoded as text is read.
    EXPECT_EQ(ReceiptMappers::page(Json(R"({"receipts":[{"uuid":"u"}]})")).receipts.size(), 1);
}

TEST(ReceiptMappers, PageCountsPagesFromMetadata)
{
    // A missing count reads as 1, with or without metadata. The count may also arrive under
    // capitalised keys, as a quoted number, or in metadata that is itself JSON encoded as text.
    const std::pair<const char *, std::int64_t> cases[] = {
        {R"({"receipts":[]})", 1},
        {R"({"metadata":{}})", 1},
        {R"({"metadata":{"totalPages":4}})", 4},
        {R"({"Metadata":{"TotalPages":"7"}})", 7},
        {R"({"metadata":"{\"totalPages\":2}"})", 2},
    };
    for (const auto &[body, pages] : cases)
        EXPECT_EQ(ReceiptMappers::page(mapperJson(body)).totalPages, pages) << body;

    // The list may also be called result, and the entry 5 is skipped without disturbing the order
    // of the others.
    const EtaReceiptPage p = ReceiptMappers::page(mapperJson(R"({"result":[{"uuid":"a"},5,{"uuid":"b"}]})"));
    ASSERT_EQ(p.receipts.size(), 2);
    EXPECT_EQ(p.receipts[0].uuid, u"a"_s);
    EXPECT_EQ(p.receipts[1].uuid, u"b"_s);
}

TEST(ReceiptMappers, SubmissionDropsAcceptedWithoutUuidAndKeepsRejected)
{
    // An accepted entry without a uuid is dropped, so three become two, while a rejected one
    // without it is kept together with its error. A blank longId becomes no value. An error may be
    // an object or plain text, which turns into the message, and r3 has none at all.
    const ReceiptSubmissionResult r = ReceiptMappers::submission(mapperJson(
        R"({"submissionUUID":" s1 ",
            "acceptedDocuments":[{"uuid":" a1 ","longId":" L1 "},{"longId":"L2"},{"uuid":"a3","longId":"  "}],
            "rejectedDocuments":[{"error":{"code":"E1","message":"bad"}},{"uuid":" r2 ","error":"plain"},{"uuid":"r3"}]})"));
    EXPECT_EQ(r.submissionId, u"s1"_s);
    EXPECT_EQ(r.accepted, (QList<AcceptedReceipt>{{u"a1"_s, u"L1"_s}, {u"a3"_s, std::nullopt}}));
    ASSERT_EQ(r.rejected.size(), 3);
    EXPECT_EQ(r.rejected[0].uuid, std::nullopt);
    ASSERT_TRUE(r.rejected[0].error);
    EXPECT_EQ(r.rejected[0].error->code, u"E1"_s);
    EXPECT_EQ(r.rejected[0].error->message, u"bad"_s);
    EXPECT_EQ(r.rejected[1].uuid, u"r2"_s);
    EXPECT_EQ(r.rejected[1].error, (ReceiptError{.message = u"plain"_s}));
    EXPECT_EQ(r.rejected[2].error, std::nullopt);

    const ReceiptSubmissionResult aliases = ReceiptMappers::submission(
        mapperJson(R"({"submissionUuid":"s","acceptedReceipts":[{"uuid":"a"}],"rejectedReceipts":[{"uuid":"r"}]})"));
    EXPECT_EQ(aliases.submissionId, u"s"_s);
    EXPECT_EQ(aliases.accepted.size(), 1);
    EXPECT_EQ(aliases.rejected.size(), 1);
}

TEST(ReceiptMappers, SubmissionDetailsReadStatesAndStepErrors)
{
    // Four summaries give three receipts because the blank uuid is dropped. In the first receipt
    // four error entries give three: a nested error keeps its code and details and takes on the
    // entry's stepName, an entry without a nested error is read as the error itself, and a bare
    // text in the list is ignored. A text under error becomes the message, and a blank stepName
    // counts as none.
    const ReceiptSubmissionDetails d = ReceiptMappers::submissionDetails(mapperJson(
        R"({"overallStatus":"PartiallyValid","metadata":{"totalPages":2},
            "documentSummary":[
              {"uuid":" u1 ","status":"Invalid","longId":"L",
               "errors":[{"stepName":" Structure ","error":{"code":"X","details":[{"code":"X1"}]}},
                         {"code":"Y","message":"itself"},
                         "skipped",
                         {"stepName":"  ","error":"text"}]},
              {"uuid":"  ","status":"Valid"},
              {"uuid":"u2","status":"Valid","errors":{"stepName":"S","error":{"code":"Z"}}},
              {"uuid":"u3","status":"received","longId":" ","errors":null}]})"));
    EXPECT_EQ(d.status, ReceiptSubmissionStatus::partiallyValid);
    EXPECT_EQ(d.totalPages, 2);
    ASSERT_EQ(d.receipts.size(), 3);

    const SubmittedReceiptState &first = d.receipts[0];
    EXPECT_EQ(first.uuid, u"u1"_s);
    EXPECT_EQ(first.status, EtaReceiptStatus::invalid);
    EXPECT_EQ(first.longId, u"L"_s);
    ASSERT_EQ(first.errors.size(), 3);
    EXPECT_EQ(first.errors[0].code, u"X"_s);
    EXPECT_EQ(first.errors[0].stepName, u"Structure"_s);
    EXPECT_EQ(first.errors[0].details, (QList<ReceiptError>{{.code = u"X1"_s}}));
    EXPECT_EQ(first.errors[1], (ReceiptError{.code = u"Y"_s, .message = u"itself"_s}));
    EXPECT_EQ(first.errors[2], (ReceiptError{.message = u"text"_s}));

    // A single object where a list is expected is read as a list of one.
    EXPECT_EQ(d.receipts[1].errors, (QList<ReceiptError>{{.code = u"Z"_s, .stepName = u"S"_s}}));
    EXPECT_EQ(d.receipts[2].status, EtaReceiptStatus::submitted);
    EXPECT_EQ(d.receipts[2].longId, std::nullopt);
    EXPECT_TRUE(d.receipts[2].errors.isEmpty());

    for (const char *body : {R"({"status":"submitted","receipts":[]})", R"({"Status":"In progress","documents":[]})"})
        EXPECT_EQ(ReceiptMappers::submissionDetails(mapperJson(body)).status, ReceiptSubmissionStatus::inProgress) << body;
}

TEST(ReceiptMappers, ErrorReadsAliasesAndNestedErrors)
{
    struct Case
    {
        const char *value;
        std::optional<ReceiptError> expected;
    };
    // A number or an array gives no error, whereas {} gives one with no fields set. A blank
    // message gives way to the text in error, but an error object is ignored beside an outer code
    // and message. innerError is added after the details, so the order is D1, D2, I, with the
    // number 7 dropped. stepName is not read here; the submission details take it from the entry
    // around the error. JSON encoded as text stays a message.
    const Case cases[] = {
        {R"("just text")", ReceiptError{.message = u"just text"_s}},
        {R"(42)", std::nullopt},
        {R"([1])", std::nullopt},
        {R"({})", ReceiptError{}},
        {R"({"errorCode":"E","message":"  ","error":"fallback","errorAr":"ع","target":"t","propertyPath":"p"})",
         ReceiptError{.code = u"E"_s,
                      .message = u"fallback"_s,
                      .messageAr = u"ع"_s,
                      .target = u"t"_s,
                      .propertyPath = u"p"_s}},
        {R"({"code":"C","message":"m","messageAr":"a","error":{"code":"ignored"}})",
         ReceiptError{.code = u"C"_s, .message = u"m"_s, .messageAr = u"a"_s}},
        {R"({"stepName":"s","details":[{"code":"D1"},7,"D2"],"innerError":{"code":"I"}})",
         ReceiptError{.details = {{.code = u"D1"_s}, {.message = u"D2"_s}, {.code = u"I"_s}}}},
        {R"("{\"code\":\"T\"}")", ReceiptError{.message = u"{\"code\":\"T\"}"_s}},
    };
    for (const Case &c : cases) {
        const Json value = mapperJson(c.value);
        EXPECT_EQ(ReceiptMappers::error(&value), c.expected) << c.value;
    }
    EXPECT_EQ(ReceiptMappers::error(nullptr), std::nullopt);
}

TEST(ReceiptMappers, ErrorStopsReadingAtTheNestingLimit)
{
    // The leaf is built first and each turn wraps it once, giving 200 levels of details, which has
    // to be more than kMaxDepth for the cut to show. What lies deeper is dropped, and the upper
    // levels are still returned.
    Json value = Json::object({{"code", "leaf"}});
    for (int i = 0; i < 200; ++i)
        value = Json::object({{"code", "c"}, {"details", Json::array({value})}});
    const std::optional<ReceiptError> error = ReceiptMappers::error(&value);
    ASSERT_TRUE(error);
    // Counts the steps from the outermost error down to the first one with no details, so the
    // outermost itself is level 0.
    int depth = 0;
    for (const ReceiptError *e = &*error; !e->details.isEmpty(); e = &e->details.front())
        ++depth;
    EXPECT_EQ(depth, ReceiptError::kMaxDepth);
}

TEST(ReceiptErrorJson, RoundTripsAndWritesOnlyPresentFields)
{
    const ReceiptError onlyMessage{.message = u"bad"_s};
    EXPECT_EQ(onlyMessage.toJson().dump(), R"({"message":"bad"})");
    EXPECT_EQ(ReceiptError::fromJson(onlyMessage.toJson()), onlyMessage);

    const ReceiptError tree{.code = u"A"_s,
                            .messageAr = u"رسالة"_s,
                            .stepName = u"Structure"_s,
                            .details = {{.code = u"B"_s, .target = u"t"_s}, {.propertyPath = u"p"_s, .details = {{.code = u"C"_s}}}}};
    EXPECT_EQ(tree.toJson().dump(),
              R"({"code":"A","messageAr":"رسالة","stepName":"Structure","details":[{"code":"B","target":"t"},{"propertyPath":"p","details":[{"code":"C"}]}]})");
    EXPECT_EQ(ReceiptError::fromJson(tree.toJson()), tree);
    // An empty text is left out like an absent one, so a code set to an empty string is not there
    // after reading back.
    EXPECT_EQ(ReceiptError{.code = u""_s}.toJson().dump(), "{}");

    // Entries in details that are not objects are skipped, where ReceiptMappers::error turns a
    // text entry into a message. A code of the wrong type and a root that is not an object raise
    // JsonFormatError.
    EXPECT_EQ(ReceiptError::fromJson(mapperJson(R"({"details":[1,{"code":"X"},"y"]})")),
              (ReceiptError{.details = {{.code = u"X"_s}}}));
    EXPECT_THROW(ReceiptError::fromJson(mapperJson(R"({"code":5})")), JsonFormatError);
    EXPECT_THROW(ReceiptError::fromJson(mapperJson(R"([])")), JsonFormatError);
}

TEST(ReceiptErrorJson, LeavesAreTheErrorsWithoutDetailsDepthFirst)
{
    const ReceiptError alone{.code = u"A"_s};
    EXPECT_EQ(alone.leaves(), QList<ReceiptError>{alone});

    const ReceiptError b1{.code = u"B1"_s}, c1{.code = u"C1"_s}, c2{.code = u"C2"_s}, d{.code = u"D"_s};
    // B2 has details and is replaced by them in place, so C1 and C2 stand between B1 and D, and
    // neither Root nor B2 appears in the result.
    const ReceiptError tree{.code = u"Root"_s, .details = {b1, {.code = u"B2"_s, .details = {c1, c2}}, d}};
    EXPECT_EQ(tree.leaves(), (QList<ReceiptError>{b1, c1, c2, d}));
}

TEST(ReceiptMappers, PackagesReadIdsStatusTypeFormatAndDates)
{
    // Five entries give three packages: the one with a blank requestId and the bare text are
    // dropped. Status and type are taken as numbers or as words, and a quoted number works too, so
    // type 1 is full and "2" is summary. Ids come from packageId, requestId or rid, and the
    // numeric 7 becomes text.
    const QList<ReceiptPackageInfo> list = ReceiptMappers::packages(mapperJson(
        R"({"packages":[
             {"packageId":" p1 ","status":2,"type":1,"format":2,"submissionDate":"2024-01-31T09:05:00Z",
              "deletionDate":"2024-02-07T09:05:00Z","isExpired":"TRUE",
              "queryParameters":{"dateFrom":"2024-01-01T00:00:00Z","dateTo":"2024-01-31T00:00:00Z"}},
             {"requestId":"  ","status":"Complete"},
             {"rid":"p3","status":"In Progress","type":"Summary","format":"CSV","requestDate":"2024-01-30T00:00:00Z"},
             {"requestId":7,"format":"json","type":"2","queryParams":{}},
             "not an object"]})"));
    ASSERT_EQ(list.size(), 3);

    const ReceiptPackageInfo &p1 = list[0];
    EXPECT_EQ(p1.id, u"p1"_s);
    EXPECT_EQ(p1.status, PackageStatus::complete);
    EXPECT_EQ(p1.type, PackageType::full);
    // The number 2 matches no known format and leaves the field empty, while 3 is read as json
    // further down.
    EXPECT_EQ(p1.format, std::nullopt);
    EXPECT_EQ(p1.submissionDate, DateTime::utc(2024, 1, 31, 9, 5));
    EXPECT_EQ(p1.deletionDate, DateTime::utc(2024, 2, 7, 9, 5));
    EXPECT_EQ(p1.dateFrom, DateTime::utc(2024, 1, 1));
    EXPECT_EQ(p1.dateTo, DateTime::utc(2024, 1, 31));
    EXPECT_TRUE(p1.isExpired);

    const ReceiptPackageInfo &p3 = list[1];
    EXPECT_EQ(p3.id, u"p3"_s);
    EXPECT_EQ(p3.status, PackageStatus::inProgress);
    EXPECT_EQ(p3.type, PackageType::summary);
    EXPECT_EQ(p3.format, PackageFormat::csv);
    EXPECT_EQ(p3.submissionDate, DateTime::utc(2024, 1, 30));
    EXPECT_EQ(p3.dateFrom, std::nullopt);
    EXPECT_FALSE(p3.isExpired);

    const ReceiptPackageInfo &p7 = list[2];
    EXPECT_EQ(p7.id, u"7"_s);
    EXPECT_EQ(p7.status, PackageStatus::unknown);
    EXPECT_EQ(p7.type, PackageType::summary);
    EXPECT_EQ(p7.format, PackageFormat::json);

    // The list may be the whole body instead of a member of an object. An entry that is an object
    // encoded as text is decoded, and 5 is skipped.
    const QList<ReceiptPackageInfo> fromList =
        ReceiptMappers::packages(mapperJson(R"([{"packageId":"a","format":3},"{\"rid\":\"b\"}",5])"));
    ASSERT_EQ(fromList.size(), 2);
    EXPECT_EQ(fromList[0].format, PackageFormat::json);
    EXPECT_EQ(fromList[1].id, u"b"_s);
    EXPECT_EQ(ReceiptMappers::packages(mapperJson(R"({"result":[{"packageId":"r"}]})")).size(), 1);
    EXPECT_EQ(ReceiptMappers::packages(mapperJson(R"({"requests":[{"packageId":"q"}]})")).size(), 1);
    EXPECT_TRUE(ReceiptMappers::packages(mapperJson("null")).isEmpty());
}

TEST(ReceiptMappers, PackageIdFromTextOrObject)
{
    // Json(...) around a literal makes a string value, as for a body that is plain text, while
    // mapperJson parses it. A plain text is trimmed, loses its surrounding quotes and gives no id
    // when nothing is left; a text holding an object is decoded and searched by key. Among several
    // keys, requestId comes before id and packageId before rid. A number is accepted under a key,
    // but a bare 5 as the body is not.
    const std::pair<Json, std::optional<QString>> cases[] = {
        {Json("abc"), u"abc"_s},
        {Json("  \"abc\"\n"), u"abc"_s},
        {Json("   "), std::nullopt},
        {Json("\"\""), std::nullopt},
        {Json(R"({"packageRequestId":"t"})"), u"t"_s},
        {mapperJson(R"({"requestId":" r ","id":"i"})"), u"r"_s},
        {mapperJson(R"({"packageId":"p","rid":"x"})"), u"p"_s},
        {mapperJson(R"({"RID":"x"})"), u"x"_s},
        {mapperJson(R"({"id":12})"), u"12"_s},
        {mapperJson(R"({"other":"x"})"), std::nullopt},
        {mapperJson("5"), std::nullopt},
        {mapperJson("null"), std::nullopt},
    };
    for (const auto &[body, expected] : cases)
        EXPECT_EQ(ReceiptMappers::packageId(body), expected) << body.dump();
}
