/*
 * Drives the ETA API client against a fake authority and checks both directions: the exact request
 * that goes out and the value or failure that comes back. A test usually sets the reply of one
 * endpoint, runs the client's coroutine to its end, then inspects the recorded requests and the
 * result. Calls expected to fail go through failureOf, which gives an empty outcome when nothing
 * was thrown, so tables can mix success and failure. Requests pile up in the fake, which is why
 * loops that look for a single request clear the record before each call.
 */
#include "data/remote/eta_api_client.h"

#include "core/errors/argument_error.h"
#include "core/errors/failure.h"
#include "data/local/in_memory_secure_store.h"
#include "data/remote/eta_error_parser.h"
#include "data/remote/eta_mappers.h"
#include "domain/services/eta_schema_text.h"

#include "support/failure_outcome.h"
#include "support/fake_authority.h"
#include "support/fake_authority_client.h"
#include "support/fake_invoicing_api.h"
#include "support/run_task.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

using namespace Qt::Literals::StringLiterals;
using ravlo::test::failureOf;
using ravlo::test::FailureOutcome;
using ravlo::test::FakeAuthority;
using ravlo::test::FakeInvoicingApi;
using ravlo::test::FakeReply;
using ravlo::test::outcomeOf;
using ravlo::test::RecordedRequest;
using ravlo::test::discard;
using ravlo::test::runTask;
using Json = nlohmann::ordered_json;
using Endpoint = FakeInvoicingApi::Endpoint;

namespace ravlo {
namespace {

// Leaves the remaining fields at their defaults, so comparing with it also requires that the
// failure has no code, detail, correlation ID or retry delay.
FailureOutcome unexpected(QString message)
{
    FailureOutcome outcome;
    outcome.type = u"UnexpectedFailure"_s;
    outcome.message = std::move(message);
    return outcome;
}

// Expected where an answer should have been mapped but its body is not JSON.
const FailureOutcome kNotJson = unexpected(u"Unexpected ETA response"_s);
// Served with status 200 in the tests below: the status says success, so only the body can show
// that the answer is useless.
const QByteArray kGatewayHtml = "<html><body>Gateway maintenance</body></html>";

// A client over the fake authority's e-invoicing endpoints. The limiters' waits run on a virtual
// clock that jumps ahead, so the endpoints' rate limits cost no time.
class EtaInvoicingApiTest : public ::testing::Test, protected ravlo::test::FakeAuthorityClient
{
protected:
    // Requests outside /api/ are left out, so the counts in the tests do not depend on anything
    // else the client sends to the same server.
    QList<RecordedRequest> apiRequests() const { return authority.requestsUnder(u"/api/"_s); }

    // The one API request sent so far.
    RecordedRequest onlyRequest() const
    {
        const QList<RecordedRequest> sent = apiRequests();
        // Non-fatal, because a fatal assertion cannot be used in a function that returns a value.
        // With nothing recorded an empty request comes back, and the caller's own checks then fail
        // instead of reading from an empty list.
        EXPECT_EQ(sent.size(), 1);
        return sent.isEmpty() ? RecordedRequest{} : sent.first();
    }

    // Parses into ordered JSON, which keeps the keys in the order they were sent. A body that is
    // not JSON throws and fails the test.
    static Json bodyOf(const RecordedRequest &request) { return Json::parse(request.body.toStdString()); }

};

// --- Documents ---

TEST_F(EtaInvoicingApiTest, RawAndDetailsAnswersComeBackAsDelivered)
{
    const Json raw{{"uuid", "U1"}, {"document", "{}"}};
    // One endpoint answers with JSON and the other with a page, so the two forms of a delivered
    // body are covered by the same pair of calls.
    api.setReply(Endpoint::documentRaw, FakeReply::json(200, raw));
    api.setReply(Endpoint::documentDetails, FakeReply::html(200, kGatewayHtml));

    const HttpResponse::Body rawBody = runTask(client->documentRawJson(u"U1"_s));
    const HttpResponse::Body detailsBody = runTask(client->documentDetailsJson(u"U1"_s));

    // A JSON answer arrives already decoded, while the page below stays text.
    EXPECT_EQ(rawBody, HttpResponse::Body(raw));
    // Not read here: the caller decides what an answer that is not JSON means.
    EXPECT_EQ(detailsBody, HttpResponse::Body(QString::fromUtf8(kGatewayHtml)));
    const QList<RecordedRequest> sent = apiRequests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].method, u"GET"_s);
    EXPECT_EQ(sent[0].rawPath, u"/api/v1.0/documents/U1/raw"_s);
    EXPECT_EQ(sent[1].rawPath, u"/api/v1.0/documents/U1/details"_s);
    // Neither call takes options, so a query parameter appearing here would be a mistake.
    EXPECT_TRUE(sent[0].query.isEmpty());
    EXPECT_TRUE(sent[1].query.isEmpty());
}

TEST_F(EtaInvoicingApiTest, PdfIsAskedForAndReturnedAsBytes)
{
    // The bytes after the first line are not valid UTF-8. If the client decoded the body to text
    // and back, they would be replaced and the comparison would fail.
    const QByteArray pdf = "%PDF-1.7\n\xE2\xE3\xCF\xD3 binary";
    api.setReply(Endpoint::documentPdf, FakeReply{200, {{"Content-Type", "application/json"}}, pdf, {}, false, false, {}, {}});

    // Even under a wrong declared type the bytes arrive untouched.
    EXPECT_EQ(runTask(client->documentPdf(u"U1"_s)), pdf);
    const RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, u"GET"_s);
    EXPECT_EQ(request.rawPath, u"/api/v1.0/documents/U1/pdf"_s);
    // The request names the types it wants; the fake does not act on them, so this is checked on
    // the recorded header.
    EXPECT_EQ(request.header("Accept"), "application/pdf, application/octet-stream");
}

// A 200 answer counts as a PDF by its first bytes, not by its declared type: three of the refused
// rows declare application/pdf or carry the mark in the wrong place.
TEST_F(EtaInvoicingApiTest, AnythingButAPdfIsRefused)
{
    const FailureOutcome notPdf = unexpected(u"ETA did not return a PDF"_s);
    struct Case
    {
        const char *name;
        FakeReply reply;
        // An empty outcome means that the call must succeed.
        FailureOutcome expected;
    };
    // The mark is the five bytes "%PDF-" at the very start. Exactly those five pass, "%PDF" is one
    // byte short, and a single byte in front of the mark is enough for a refusal. The JSON row has
    // the mark inside a value, which does not count either.
    const std::vector<Case> cases = {
        {"five bytes", FakeReply{200, {{"Content-Type", "application/pdf"}}, "%PDF-", {}, false, false, {}, {}}, {}},
        {"only the mark", FakeReply{200, {{"Content-Type", "application/pdf"}}, "%PDF", {}, false, false, {}, {}}, notPdf},
        {"not text", FakeReply{200, {{"Content-Type", "application/pdf"}}, "\xFF%PDF-1.7", {}, false, false, {}, {}}, notPdf},
        {"html", FakeReply::html(200, kGatewayHtml), notPdf},
        {"json", FakeReply::json(200, Json{{"pdf", "%PDF-1.7"}}), notPdf},
        {"empty", FakeReply::empty(200), notPdf},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the reply of the previous row before the same call is made again.
        api.setReply(Endpoint::documentPdf, c.reply);
        EXPECT_EQ(failureOf(client->documentPdf(u"U1"_s)), c.expected);
    }
}

TEST_F(EtaInvoicingApiTest, RejectAndCancelPutTheNewStateWithTheReason)
{
    // The reason holds Arabic letters and quotation marks, so one call covers both the encoding
    // and the escaping of the body.
    runTask(client->rejectDocument(u"U1"_s, u"سعر خاطئ \"x\""_s));
    runTask(client->cancelDocument(u"U2"_s, u"duplicate"_s));

    const QList<RecordedRequest> sent = apiRequests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].method, u"PUT"_s);
    // The path has "state" twice: once as the group of the endpoint and once after the document's
    // ID.
    EXPECT_EQ(sent[0].rawPath, u"/api/v1.0/documents/state/U1/state"_s);
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    // Compared as bytes. The Arabic text must go out as UTF-8 and not as escapes, the quotation
    // marks must be escaped, and status has to come before reason.
    EXPECT_EQ(sent[0].body, u"{\"status\":\"rejected\",\"reason\":\"سعر خاطئ \\\"x\\\"\"}"_s.toUtf8());
    EXPECT_EQ(sent[1].method, u"PUT"_s);
    EXPECT_EQ(sent[1].rawPath, u"/api/v1.0/documents/state/U2/state"_s);
    EXPECT_EQ(sent[1].body, QByteArray(R"({"status":"cancelled","reason":"duplicate"})"));
}

// The two declines carry everything in the path. They still declare JSON although nothing follows,
// and the test holds on to both facts.
TEST_F(EtaInvoicingApiTest, DeclinesPutNoBodyButDeclareJson)
{
    runTask(client->declineRejection(u"U1"_s));
    runTask(client->declineCancellation(u"U1"_s));

    const QList<RecordedRequest> sent = apiRequests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].rawPath, u"/api/v1.0/documents/state/U1/decline/rejection"_s);
    // The path is spelled with one l while the client's method has two; correcting it to match
    // would send the request to a different address.
    EXPECT_EQ(sent[1].rawPath, u"/api/v1.0/documents/state/U1/decline/cancelation"_s);
    for (const RecordedRequest &request : sent) {
        EXPECT_EQ(request.method, u"PUT"_s);
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_TRUE(request.body.isEmpty());
    }
}

TEST_F(EtaInvoicingApiTest, AStateChangeRefusedByTheAuthorityFails)
{
    // The refusal is nested under "error", from where the parser takes the message as the
    // failure's detail.
    api.setReply(Endpoint::documentState,
                 FakeReply::json(400, Json{{"error", {{"code", "BadArgument"}, {"message", "Too late"}}}}));

    // A state change returns nothing on success, so the failure is the only way the caller learns
    // that the authority refused it.
    const FailureOutcome failure = failureOf(client->cancelDocument(u"U1"_s, u"late"_s));

    EXPECT_EQ(failure.type, u"RequestRejectedFailure"_s);
    EXPECT_EQ(failure.detail, u"Too late"_s);
    // A state change is not retried.
    EXPECT_EQ(apiRequests().size(), 1);
}

// Every argument that names something is one segment: a "/", "?" or ".." inside it cannot reach
// another path, add a query or climb out of the API.
TEST_F(EtaInvoicingApiTest, PathArgumentsStayOneSegment)
{
    using Call = std::function<QCoro::Task<>(EtaApiClient &, QString)>;
    // One client operation with a single free argument. The other arguments are fixed inside the
    // lambda.
    struct Operation
    {
        const char *name;
        // The operations return different results. Passing them through discard leaves a task
        // without a value, so they share this signature.
        Call call;
        QString path; // {} marks the argument
    };
    // The expected path is written with the placeholder where the argument goes, and the loop puts
    // in the encoded form.
    const std::vector<Operation> operations = {
        {"raw", [](EtaApiClient &c, QString a) { return discard(c.documentRawJson(a)); },
         u"/api/v1.0/documents/{}/raw"_s},
        {"details", [](EtaApiClient &c, QString a) { return discard(c.documentDetailsJson(a)); },
         u"/api/v1.0/documents/{}/details"_s},
        {"pdf", [](EtaApiClient &c, QString a) { return discard(c.documentPdf(a)); }, u"/api/v1.0/documents/{}/pdf"_s},
        {"reject", [](EtaApiClient &c, QString a) { return c.rejectDocument(a, u"r"_s); },
         u"/api/v1.0/documents/state/{}/state"_s},
        {"cancel", [](EtaApiClient &c, QString a) { return c.cancelDocument(a, u"r"_s); },
         u"/api/v1.0/documents/state/{}/state"_s},
        {"decline rejection", [](EtaApiClient &c, QString a) { return c.declineRejection(a); },
         u"/api/v1.0/documents/state/{}/decline/rejection"_s},
        {"decline cancellation", [](EtaApiClient &c, QString a) { return c.declineCancellation(a); },
         u"/api/v1.0/documents/state/{}/decline/cancelation"_s},
        {"published codes", [](EtaApiClient &c, QString a) { return discard(c.searchPublishedCodes(a, u"x"_s)); },
         u"/api/v1.0/codetypes/{}/codes"_s},
        {"submission", [](EtaApiClient &c, QString a) { return discard(c.submission(a)); },
         u"/api/v1.0/documentsubmissions/{}"_s},
    };
    // Each argument with the form it must have in the raw path. Dots are left alone since they do
    // no harm inside a longer segment, whereas slashes, question marks and hashes are encoded.
    // "%2F" becomes "%252F": the argument is taken literally, never as text that is already
    // encoded. Letters outside ASCII become their UTF-8 bytes and the space becomes %20.
    const std::vector<std::pair<QString, QString>> arguments = {
        {u"../../documentsubmissions"_s, u"..%2F..%2Fdocumentsubmissions"_s},
        {u"a/b"_s, u"a%2Fb"_s},
        {u"x?pageSize=1000&y"_s, u"x%3FpageSize%3D1000%26y"_s},
        {u"id#frag"_s, u"id%23frag"_s},
        {u"%2F"_s, u"%252F"_s},
        {u"فاتورة 1"_s, u"%D9%81%D8%A7%D8%AA%D9%88%D8%B1%D8%A9%201"_s},
    };
    for (const Operation &operation : operations) {
        // Needed before the plain call too, because onlyRequest expects exactly one request and
        // the previous operation has left its own.
        authority.clearRequests();
        // Not guarded by a handler: with a plain argument and the fake's default reply each
        // operation has to succeed.
        runTask(operation.call(*client, u"plain"_s));
        // Some operations send parameters of their own, such as a page number. The query of the
        // plain call is therefore the reference, and an argument like "x?pageSize=1000&y" must not
        // change it.
        const ApiQuery query = onlyRequest().query;
        for (const auto &[argument, encoded] : arguments) {
            SCOPED_TRACE(std::string(operation.name) + " " + argument.toStdString());
            authority.clearRequests();
            try {
                runTask(operation.call(*client, argument));
            } catch (const Failure &) {
                // The answer does not matter here, only where the request went.
            }
            const RecordedRequest request = onlyRequest();
            // The path is copied first because replace works in place and the table is constant.
            EXPECT_EQ(request.rawPath, QString(operation.path).replace(u"{}"_s, encoded));
            EXPECT_EQ(request.query, query);
        }
        // Encoding cannot help with these. An empty segment would change the shape of the path,
        // and "." and ".." have no reserved characters to encode but are resolved as steps within
        // a path.
        for (const QString &refused : {u""_s, u"."_s, u".."_s}) {
            SCOPED_TRACE(std::string(operation.name) + " refused '" + refused.toStdString() + "'");
            authority.clearRequests();
            EXPECT_THROW(runTask(operation.call(*client, refused)), ArgumentError);
            // The refusal has to come before anything is sent, not as a consequence of the
            // authority's answer.
            EXPECT_TRUE(apiRequests().isEmpty());
        }
    }
}

// The shared time window of the search tests.
DocumentQuery baseQuery()
{
    DocumentQuery query;
    query.dateFrom = DateTime::utc(2024, 2, 1, 0, 0, 0);
    // The last argument is microseconds, so this is half a second past 12:00:01. The expected
    // parameter ends in 12:00:01: the fraction is cut off, not sent.
    query.dateTo = DateTime::utc(2024, 3, 1, 12, 0, 1, 500'000);
    return query;
}

// The parameters are compared as an ordered list, so a moved parameter fails just like a missing
// one.
TEST_F(EtaInvoicingApiTest, SearchSendsItsParametersInOrder)
{
    using Params = ApiQuery;
    // The first two parameters of a search by submission date. Appending to this list keeps them
    // in front, where the client has to put them.
    const Params window{{u"submissionDateFrom"_s, u"2024-02-01T00:00:00"_s},
                        {u"submissionDateTo"_s, u"2024-03-01T12:00:01"_s}};
    struct Case
    {
        const char *name;
        DocumentQuery query;
        // Missing and empty are separate cases; neither may put a continuationToken into the
        // query.
        std::optional<QString> token;
        Params expected;
    };
    // Returns a changed copy of the base query, so a row states only what differs and no row can
    // affect another.
    auto with = [](auto change) {
        DocumentQuery query = baseQuery();
        change(query);
        return query;
    };
    // The counterparty's role follows the direction. In a received document it is the issuer, in a
    // sent one the receiver. With no direction given, a counterparty makes the client assume Sent,
    // and that holds even if the ID turns out to be blank and no ID is sent.
    const std::vector<Case> cases = {
        {"window only", baseQuery(), std::nullopt, window + Params{{u"pageSize"_s, u"50"_s}}},
        {"empty token is not sent", baseQuery(), u""_s, window + Params{{u"pageSize"_s, u"50"_s}}},
        {"everything on the issue date",
         with([](DocumentQuery &q) {
             q.dateField = DateFilterField::issue;
             // Midnight on 1 February in Cairo is 22:00 UTC on 31 January. The expected parameter
             // has that value, which shows the time is converted and not just formatted.
             q.dateFrom = DateTime::local(2024, 2, 1, 0, 0, 0); // Cairo, two hours ahead of UTC
             q.direction = DocumentDirection::received;
             q.status = DocumentStatus::valid;
             q.documentType = DocumentTypeCode::exportCreditNote;
             // The blanks around this and the next two values must be trimmed before sending.
             q.counterpartyId = u" 123456789 "_s;
             q.uuid = u" UUID-9 "_s;
             q.internalId = u" INV/7 "_s;
         }),
         u"token+/="_s,
         {{u"issueDateFrom"_s, u"2024-01-31T22:00:00"_s},
          {u"issueDateTo"_s, u"2024-03-01T12:00:01"_s},
          {u"continuationToken"_s, u"token+/="_s},
          {u"pageSize"_s, u"50"_s},
          {u"direction"_s, u"Received"_s},
          {u"status"_s, u"Valid"_s},
          {u"documentType"_s, u"ec"_s},
          {u"issuerId"_s, u"123456789"_s},
          {u"uuid"_s, u"UUID-9"_s},
          {u"internalID"_s, u"INV/7"_s}}},
        {"counterparty without direction is a receiver of a sent document",
         with([](DocumentQuery &q) { q.counterpartyId = u"123"_s; }), std::nullopt,
         window + Params{{u"pageSize"_s, u"50"_s}, {u"direction"_s, u"Sent"_s}, {u"receiverId"_s, u"123"_s}}},
        {"blank counterparty still assumes sent",
         with([](DocumentQuery &q) {
             // After trimming, all three values are empty. An empty ID is left out of the query
             // instead of being sent as an empty parameter, but the assumed direction stays.
             q.counterpartyId = u"  "_s;
             q.uuid = u" "_s;
             q.internalId = u""_s;
         }),
         std::nullopt, window + Params{{u"pageSize"_s, u"50"_s}, {u"direction"_s, u"Sent"_s}}},
        {"unknown status is an empty status", with([](DocumentQuery &q) { q.status = DocumentStatus::unknown; }),
         std::nullopt, window + Params{{u"pageSize"_s, u"50"_s}, {u"status"_s, u""_s}}},
        {"sent with counterparty",
         with([](DocumentQuery &q) {
             q.direction = DocumentDirection::sent;
             q.status = DocumentStatus::cancelled;
             q.counterpartyId = u"9"_s;
         }),
         std::nullopt,
         window + Params{{u"pageSize"_s, u"50"_s},
                         {u"direction"_s, u"Sent"_s},
                         {u"status"_s, u"Cancelled"_s},
                         {u"receiverId"_s, u"9"_s}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the requests of earlier rows would still be counted by onlyRequest.
        authority.clearRequests();
        runTask(client->searchDocuments(c.query, c.token));
        const RecordedRequest request = onlyRequest();
        EXPECT_EQ(request.method, u"GET"_s);
        EXPECT_EQ(request.rawPath, u"/api/v1.0/documents/search"_s);
        // The recorded query is compared in decoded form, so the token "token+/=" has to come
        // through encoding and decoding unchanged.
        EXPECT_EQ(request.query, c.expected);
    }
}

TEST_F(EtaInvoicingApiTest, SearchAnswerGivesTheDocumentsAndTheNextToken)
{
    // The 7 among the results is not an object. It must be passed over without losing the
    // documents on either side of it, so two documents are expected from three entries.
    api.setReply(Endpoint::search,
                 FakeReply::json(200, Json{{"result", Json::array({Json{{"uuid", "A"}, {"status", "Valid"}}, 7,
                                                                   Json{{"uuid", "B"}, {"status", "Invalid"}}})},
                                           {"metadata", {{"continuationToken", "next-page"}}}}));

    const DocumentPage page = runTask(client->searchDocuments(baseQuery(), std::nullopt));

    ASSERT_EQ(page.documents.size(), 2);
    EXPECT_EQ(page.documents[0].uuid, u"A"_s);
    EXPECT_EQ(page.documents[0].status, DocumentStatus::valid);
    EXPECT_EQ(page.documents[1].uuid, u"B"_s);
    // This token is what the caller passes back to fetch the following page.
    EXPECT_EQ(page.continuationToken, u"next-page"_s);
    EXPECT_FALSE(page.offline);
}

// Separates two situations: JSON of an unexpected shape reads as a page without documents, whereas
// a body that is no JSON is a failure.
TEST_F(EtaInvoicingApiTest, SearchAnswersOfOtherShapes)
{
    struct Case
    {
        const char *name;
        FakeReply reply;
        // Left empty for a row that must give an empty page.
        FailureOutcome failure;
    };
    // The first row shows that a bare list is not taken for the list of results: its document A
    // does not appear in the page.
    const std::vector<Case> cases = {
        {"a list", FakeReply::json(200, Json::array({Json{{"uuid", "A"}}})), {}},
        {"a number", FakeReply::json(200, Json(5)), {}},
        {"no metadata", FakeReply::json(200, Json{{"result", Json::array()}}), {}},
        {"html page", FakeReply::html(200, kGatewayHtml), kNotJson},
        {"empty body", FakeReply::empty(200), kNotJson},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        api.setReply(Endpoint::search, c.reply);
        // A row without a failure type goes on to compare the page; the others end here.
        if (!c.failure.type.isEmpty()) {
            EXPECT_EQ(failureOf(client->searchDocuments(baseQuery(), std::nullopt)), c.failure);
            continue;
        }
        EXPECT_EQ(runTask(client->searchDocuments(baseQuery(), std::nullopt)), DocumentPage{});
    }
}

// A body nested far deeper than any real answer is never decoded (copying such a value used to
// end the program): an error answer is judged by its status alone, a page to map is unreadable,
// and an answer returned as delivered stays text.
TEST_F(EtaInvoicingApiTest, AnswersNestedTooDeepAreNeitherDecodedNorFatal)
{
    // Depth 3 gives "[[[]]]". The return type is written out because, with Qt's string builder
    // turned on, adding two byte arrays gives an expression that refers to temporaries, and a
    // deduced type would return that.
    const auto nested = [](int depth) -> QByteArray { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    FailureOutcome serverError;
    serverError.type = u"ServerFailure"_s;
    serverError.message = u"ETA server error (500)"_s;
    // Two depths far apart, so the limit has to hold for moderate nesting as well as for extreme
    // nesting.
    for (const int depth : {600, 20'000}) {
        SCOPED_TRACE(depth);
        api.setReply(Endpoint::documentDetails, FakeReply::jsonText(500, nested(depth)));
        // The body offers neither code nor message, so the failure is exactly what status 500
        // gives alone.
        EXPECT_EQ(failureOf(client->documentDetailsJson(u"U1"_s)), serverError);

        api.setReply(Endpoint::search, FakeReply::jsonText(200, nested(depth)));
        // A different message from that of a body that is no JSON: this answer looks like JSON but
        // was not decoded.
        EXPECT_EQ(failureOf(client->searchDocuments(baseQuery(), std::nullopt)),
                  unexpected(u"ETA returned an unreadable answer"_s));

        api.setReply(Endpoint::documentDetails, FakeReply::jsonText(200, nested(depth)));
        // Brackets are plain ASCII, so reading the expected bytes as Latin-1 gives the same text.
        EXPECT_EQ(runTask(client->documentDetailsJson(u"U1"_s)), HttpResponse::Body(QString::fromLatin1(nested(depth))));
    }
}

// The call is there for its total. It asks for a page of one document and takes the count of all
// matches from the metadata.
TEST_F(EtaInvoicingApiTest, RecentDocumentsAskForOneSentDocumentOfTheStatus)
{
    // The total is delivered as text here and must still come out as the number 1234.
    api.setReply(Endpoint::recent, FakeReply::json(200, Json{{"result", Json::array({Json{{"uuid", "A"}}})},
                                                             {"metadata", {{"totalCount", "1234"}}}}));

    const RecentDocumentsPage page = runTask(client->recentDocuments(DocumentStatus::rejected));

    const RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.rawPath, u"/api/v1.0/documents/recent"_s);
    EXPECT_EQ(request.query, (ApiQuery{{u"pageNo"_s, u"1"_s},
                                       {u"pageSize"_s, u"1"_s},
                                       {u"direction"_s, u"Sent"_s},
                                       {u"status"_s, u"Rejected"_s}}));
    ASSERT_EQ(page.documents.size(), 1);
    EXPECT_EQ(page.documents[0].uuid, u"A"_s);
    EXPECT_EQ(page.totalCount, 1234);

    api.setReply(Endpoint::recent, FakeReply::json(200, Json{{"result", Json::array()}}));
    // An answer without metadata gives a page equal to a default one, so a missing total is not an
    // error.
    EXPECT_EQ(runTask(client->recentDocuments(DocumentStatus::valid)), RecentDocumentsPage{});
    api.setReply(Endpoint::recent, FakeReply::html(200, kGatewayHtml));
    EXPECT_EQ(failureOf(client->recentDocuments(DocumentStatus::valid)), kNotJson);
}

// --- Submissions ---

TEST_F(EtaInvoicingApiTest, SubmissionBodyIsPostedByteForByte)
{
    // Bytes a signature covers: key order, spacing and escapes must survive as they are.
    const QByteArray body = u"{\"documents\":[{\"b\":1, \"a\":\"اسم\\u0041\"}]}"_s.toUtf8();
    // Accepted and rejected documents arrive in a single 202 answer, so a successful call can
    // still report refused documents.
    api.setReply(Endpoint::submit,
                 FakeReply::json(202, Json{{"submissionId", "SUB-7"},
                                           {"acceptedDocuments", Json::array({Json{{"uuid", "U1"}, {"internalId", "I1"}}})},
                                           {"rejectedDocuments", Json::array({Json{{"internalId", "I2"}}})}}));

    const SubmissionResult result = runTask(client->submitDocuments(body));

    const RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, u"POST"_s);
    EXPECT_EQ(request.rawPath, u"/api/v1.0/documentsubmissions"_s);
    EXPECT_TRUE(request.query.isEmpty());
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.body, body);
    EXPECT_EQ(result.submissionId, u"SUB-7"_s);
    ASSERT_EQ(result.accepted.size(), 1);
    EXPECT_EQ(result.accepted[0].uuid, u"U1"_s);
    // Checked before the entry is read, since the size is what makes the index valid.
    ASSERT_EQ(result.rejected.size(), 1);
    EXPECT_EQ(result.rejected[0].internalId, u"I2"_s);
}

TEST_F(EtaInvoicingApiTest, SubmissionStatusIsPolledWithItsPage)
{
    // The summary holds an invalid document beside an overall status of PartiallyValid; the two
    // are mapped independently.
    api.setReply(Endpoint::submission,
                 FakeReply::json(200, Json{{"overallStatus", "PartiallyValid"},
                                           {"documentSummary", Json::array({Json{{"uuid", "U1"}, {"status", "Invalid"}}})}}));

    const SubmissionStatusInfo status = runTask(client->submission(u"SUB-7"_s));

    const RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, u"GET"_s);
    EXPECT_EQ(request.rawPath, u"/api/v1.0/documentsubmissions/SUB-7"_s);
    // The status is asked for with a page of 100 documents, starting at page 1.
    EXPECT_EQ(request.query, (ApiQuery{{u"pageNo"_s, u"1"_s}, {u"pageSize"_s, u"100"_s}}));
    EXPECT_EQ(status.overallStatus, SubmissionStatus::partiallyValid);
    ASSERT_EQ(status.documents.size(), 1);
    EXPECT_EQ(status.documents[0].status, DocumentStatus::invalid);
}

// A submission answered 2xx may have been taken: an answer that gives no result is a failure whose
// outcome is unknown, never one that reads as "not sent".
TEST_F(EtaInvoicingApiTest, SubmissionAnswersThatAreNoObjectFail)
{
    const std::vector<std::pair<const char *, FakeReply>> replies = {
        {"html page", FakeReply::html(200, kGatewayHtml)},
        {"a list", FakeReply::json(200, Json::array())},
        {"empty", FakeReply::empty(200)},
    };
    // Starts from the unexpected outcome for its message, then takes the type ServerFailure, which
    // marks the submission as possibly received.
    FailureOutcome noResult = unexpected(u"ETA accepted the submission with an answer that cannot be read"_s);
    noResult.type = u"ServerFailure"_s;
    for (const auto &[name, reply] : replies) {
        SCOPED_TRACE(name);
        api.setReply(Endpoint::submit, reply);
        api.setReply(Endpoint::submission, reply);
        EXPECT_EQ(failureOf(client->submitDocuments("{}")), noResult);
        // The same replies mean less when polling. Nothing was handed in by this call, so the
        // failure is an ordinary unexpected one.
        EXPECT_EQ(failureOf(client->submission(u"SUB-7"_s)), unexpected(u"Empty submission"_s));
    }
    // An empty object is readable JSON but names no submission and no documents, so it gives no
    // more of a result than the page did.
    api.setReply(Endpoint::submit, FakeReply::json(202, Json::object()));
    EXPECT_EQ(failureOf(client->submitDocuments("{}")), noResult);
}

TEST_F(EtaInvoicingApiTest, ADuplicateSubmissionIsNotRetried)
{
    // The retry-after header is there as a temptation: a client that acted on it for this status
    // would send the submission again after 600 seconds of virtual time.
    api.setReply(Endpoint::submit, FakeReply::json(422, Json::object()).withHeader("retry-after", "600"));

    const FailureOutcome failure = failureOf(client->submitDocuments("{}"));

    EXPECT_EQ(failure.type, u"DuplicateSubmissionFailure"_s);
    // The failure alone would not reveal a second attempt, so the requests are counted.
    EXPECT_EQ(apiRequests().size(), 1);
}

// --- Document types and schemas ---

TEST_F(EtaInvoicingApiTest, DocumentTypesComeBackAsDelivered)
{
    // Uses the fake's default reply, which holds a single document type.
    const HttpResponse::Body body = runTask(client->documentTypesJson());

    const RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, u"GET"_s);
    EXPECT_EQ(request.rawPath, u"/api/v1.0/documenttypes"_s);
    // The client hands over decoded JSON and does no mapping of its own; without this check a body
    // left as text could still pass, because decodeBody reads text as well.
    ASSERT_TRUE(std::holds_alternative<Json>(body));
    // The two steps a caller has to take with the delivered body: decode it, then map it.
    const QList<DocumentTypeInfo> types = EtaMappers::documentTypes(EtaErrorParser::decodeBody(body));
    ASSERT_EQ(types.size(), 1);
    EXPECT_EQ(types[0].name, u"i"_s);
}

// The schema may sit under "result" or at the top of the answer, and may be JSON text or base64 of
// it. The result has to be the same text each time.
TEST_F(EtaInvoicingApiTest, SchemaAnswersGiveTheDecodedSchema)
{
    // The Arabic title checks that the base64 form is decoded as UTF-8.
    const QString schema = uR"({"type":"object","title":"فاتورة"})"_s;
    const QString base64 = QString::fromLatin1(schema.toUtf8().toBase64());
    struct Case
    {
        const char *name;
        Json answer;
        // Empty when the answer has no schema to give. That is a valid result and not a failure.
        std::optional<QString> expected;
    };
    // The row with blanks around the base64 text needs them removed before decoding, and the row
    // whose schema is a single blank counts as having none.
    const std::vector<Case> cases = {
        {"under result", Json{{"result", {{"jsonSchema", schema.toStdString()}}}}, schema},
        {"in the answer itself", Json{{"jsonSchema", schema.toStdString()}}, schema},
        {"as base64", Json{{"result", {{"jsonSchema", base64.toStdString()}}}}, schema},
        {"as base64 with blanks", Json{{"jsonSchema", QString(u"  "_s + base64 + u"\n"_s).toStdString()}}, schema},
        {"without a schema", Json{{"result", {{"name", "i"}}}}, std::nullopt},
        {"with an empty schema", Json{{"jsonSchema", " "}}, std::nullopt},
        {"a list", Json::array(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        authority.clearRequests();
        api.setReply(Endpoint::documentTypeVersion, FakeReply::json(200, c.answer));

        // The numbers 7 and 42 go into the path. The names "i" and "1.0" are not sent; they come
        // back in the result.
        const auto result = runTask(client->documentTypeSchema(7, u"i"_s, 42, u"1.0"_s));

        const RecordedRequest request = onlyRequest();
        EXPECT_EQ(request.method, u"GET"_s);
        EXPECT_EQ(request.rawPath, u"/api/v1.0/documenttypes/7/versions/42"_s);
        if (!c.expected) {
            EXPECT_EQ(result, std::nullopt);
            // Nothing further to compare: the lines below read through the result, which is empty
            // for these rows.
            continue;
        }
        // Fatal, because the following lines access the value.
        ASSERT_TRUE(result);
        EXPECT_EQ(result->schemaJson, decodeEtaSchema(*c.expected));
        // The fetch time can be compared exactly because the clock is the virtual one; a real
        // clock would have moved on between the two readings.
        EXPECT_EQ(*result, (DocumentTypeSchema{u"i"_s, u"1.0"_s, *c.expected, clock.nowUtc()}));
        EXPECT_TRUE(result->fetchedAt.isUtc());
    }
}

// The counterpart of the test above: a schema that is present but broken must fail, so that a
// caller does not take it for a missing one.
TEST_F(EtaInvoicingApiTest, AnUnreadableSchemaFails)
{
    // Each row breaks at a later stage of reading: the base64, the UTF-8 bytes, the JSON inside.
    // Then come JSON text cut short and an answer that is no JSON at all.
    const std::vector<std::pair<const char *, FakeReply>> replies = {
        {"not base64", FakeReply::json(200, Json{{"jsonSchema", "not*base64!"}})},
        {"base64 of bytes that are not UTF-8", FakeReply::json(200, Json{{"jsonSchema", "/w=="}})},
        {"base64 of text that is not JSON", FakeReply::json(200, Json{{"jsonSchema", "aGVsbG8="}})},
        {"broken JSON", FakeReply::json(200, Json{{"jsonSchema", "{\"type\":"}})},
        {"html page", FakeReply::html(200, kGatewayHtml)},
    };
    for (const auto &[name, reply] : replies) {
        SCOPED_TRACE(name);
        api.setReply(Endpoint::documentTypeVersion, reply);
        const FailureOutcome failure = failureOf(client->documentTypeSchema(7, u"i"_s, 42, u"1.0"_s));
        // Only the type is compared, which leaves the messages free to differ from row to row.
        EXPECT_EQ(failure.type, u"UnexpectedFailure"_s);
    }
}

// --- Notifications and item codes ---

TEST_F(EtaInvoicingApiTest, NotificationsOfAWindowAreFetchedAndMapped)
{
    // One notification with the fields that the mapping below is checked against.
    api.setReply(Endpoint::notifications,
                 FakeReply::json(200, Json{{"result", Json::array({Json{{"notificationId", "N1"},
                                                                        {"typeId", 7},
                                                                        {"typeName", "Document validated"},
                                                                        {"finalMessage", "Valid"},
                                                                        {"receivedDateTime", "2024-02-29T10:00:00Z"}}})}}));

    const QList<AppNotification> notifications =
        runTask(client->notifications(DateTime::local(2024, 2, 1, 0, 0, 0), DateTime::utc(2024, 3, 1, 12, 0, 0, 999'999)));

    const RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, u"GET"_s);
    EXPECT_EQ(request.rawPath, u"/api/v1.0/notifications/taxpayer"_s);
    // The times carry no zone mark, so a start sent without the conversion to UTC would be two
    // hours off without looking wrong.
    EXPECT_EQ(request.query, (ApiQuery{{u"pageNo"_s, u"1"_s},
                                       {u"pageSize"_s, u"50"_s},
                                       {u"dateFrom"_s, u"2024-01-31T22:00:00"_s},
                                       {u"dateTo"_s, u"2024-03-01T12:00:00"_s}}));
    ASSERT_EQ(notifications.size(), 1);
    // The ID is not compared with the bare text N1 but with what etaId makes of it, which is the
    // form the application uses.
    EXPECT_EQ(notifications[0].id, AppNotification::etaId(u"N1"));
    EXPECT_EQ(notifications[0].kind, NotificationKind::documentValidated);
    EXPECT_EQ(notifications[0].createdAt, DateTime::utc(2024, 2, 29, 10, 0, 0));
}

TEST_F(EtaInvoicingApiTest, MyCodeRequestsAreFetchedNewestFirstAndMapped)
{
    // Here the list is the whole answer instead of sitting under "result". The text entry at its
    // end is no object and must be passed over.
    api.setReply(Endpoint::myCodeRequests,
                 FakeReply::json(200, Json::array({Json{{"codeUsageRequestID", 5},
                                                        {"itemCode", "EG-100000001-1"},
                                                        {"status", "Approved"}},
                                                   "skipped"})));

    const QList<EgsCodeRequest> requests = runTask(client->myCodeRequests());

    const RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.rawPath, u"/api/v1.0/codetypes/requests/my"_s);
    EXPECT_EQ(request.query,
              (ApiQuery{{u"Pn"_s, u"1"_s}, {u"Ps"_s, u"100"_s}, {u"OrderDirections"_s, u"Descending"_s}}));
    ASSERT_EQ(requests.size(), 1);
    // The ID is delivered as a number and kept as text.
    EXPECT_EQ(requests[0].requestId, u"5"_s);
    EXPECT_EQ(requests[0].itemCode, u"EG-100000001-1"_s);
    EXPECT_EQ(requests[0].status, CodeRequestStatus::approved);
}

// The two requests differ in their optional fields: the first sets each of them, the second none.
TEST_F(EtaInvoicingApiTest, CodeRequestsArePostedWithTheirOptionalKeysOnlyWhenPresent)
{
    NewEgsCodeRequest full{u"EG-100000001-1"_s, u"10000000"_s, u"Pen"_s, u"قلم"_s,
                           // 02:00 in Cairo is midnight UTC; the microseconds are dropped.
                           DateTime::local(2024, 1, 31, 2, 0, 0, 123'456), DateTime::utc(2025, 1, 1),
                           u"Blue"_s, u"أزرق"_s, u"New product"_s};
    // Missing values must leave their keys out altogether. Sending null or an empty text for
    // activeTo, the descriptions or the reason would break the comparison.
    NewEgsCodeRequest bare{u"EG-100000001-2"_s, u"10000001"_s, u"Ink"_s, u"حبر"_s,
                           DateTime::utc(2024, 2, 1), std::nullopt, std::nullopt, std::nullopt, std::nullopt};

    // Both requests travel in one POST, in the order of the list.
    runTask(client->createCodeRequests({full, bare}));

    const RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, u"POST"_s);
    EXPECT_EQ(request.rawPath, u"/api/v1.0/codetypes/requests/codes"_s);
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    // Times are written in UTC with milliseconds, so 123,456 microseconds become ".123". The line
    // breaks and blanks of this literal do not matter, since both sides are parsed and written
    // again before they are compared.
    const Json expected = Json::parse(u8R"({"items":[
        {"codeType":"EGS","parentCode":"10000000","itemCode":"EG-100000001-1","codeName":"Pen","codeNameAr":"قلم",
         "activeFrom":"2024-01-31T00:00:00.123Z","activeTo":"2025-01-01T00:00:00.000Z","description":"Blue",
         "descriptionAr":"أزرق","requestReason":"New product"},
        {"codeType":"EGS","parentCode":"10000001","itemCode":"EG-100000001-2","codeName":"Ink","codeNameAr":"حبر",
         "activeFrom":"2024-02-01T00:00:00.000Z"}]})");
    // Compared as ordered JSON: the key order is part of what is checked.
    EXPECT_EQ(bodyOf(request).dump(), expected.dump());
}

// The text is trimmed first. Digits alone or a code starting with "EG-" go out as CodeLookupValue;
// other text is searched as CodeName.
TEST_F(EtaInvoicingApiTest, PublishedCodeSearchPicksTheParameterByTheText)
{
    // The name and value expected for the one parameter that depends on the text.
    struct Case
    {
        QString text;
        QString name;
        QString value;
    };
    // The near misses set the limits. "eg-100000001-1" in lower case, "1000a000" with a letter
    // among the digits and digits in Arabic script are all searched by name. The last row has "&"
    // and "=" in the text, which must arrive as part of the value and not start another parameter.
    const std::vector<Case> cases = {
        {u" 10000000 "_s, u"CodeLookupValue"_s, u"10000000"_s},
        {u"EG-100000001-1"_s, u"CodeLookupValue"_s, u"EG-100000001-1"_s},
        {u"eg-100000001-1"_s, u"CodeName"_s, u"eg-100000001-1"_s},
        {u"1000a000"_s, u"CodeName"_s, u"1000a000"_s},
        {u"١٢٣"_s, u"CodeName"_s, u"١٢٣"_s},
        {u"قلم & حبر=1"_s, u"CodeName"_s, u"قلم & حبر=1"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        authority.clearRequests();
        runTask(client->searchPublishedCodes(u"GS1"_s, c.text));
        const RecordedRequest request = onlyRequest();
        EXPECT_EQ(request.rawPath, u"/api/v1.0/codetypes/GS1/codes"_s);
        // The other parameters stay the same whichever name was chosen, and the chosen one comes
        // first.
        EXPECT_EQ(request.query, (ApiQuery{{c.name, c.value},
                                           {u"OnlyActive"_s, u"true"_s},
                                           {u"Pn"_s, u"1"_s},
                                           {u"Ps"_s, u"20"_s}}));
    }
}

TEST_F(EtaInvoicingApiTest, PublishedCodesAreMapped)
{
    // Names are delivered in the primary language, and the level name says at which level of the
    // code hierarchy the entry sits.
    api.setReply(Endpoint::publishedCodes,
                 FakeReply::json(200, Json{{"result", Json::array({Json{{"codeLookupValue", "10000000"},
                                                                        {"codeNamePrimaryLang", "Pens"},
                                                                        {"codeTypeLevelNamePrimaryLang", "Brick"}}})}}));

    const QList<PublishedCode> codes = runTask(client->searchPublishedCodes(u"GS1"_s, u"pen"_s));

    // Compares whole entries, so the size of the list and the order of the three fields are
    // checked together.
    EXPECT_EQ(codes, (QList<PublishedCode>{{u"10000000"_s, u"Pens"_s, u"Brick"_s}}));
}

TEST_F(EtaInvoicingApiTest, ListAnswersOfAnotherShapeAreEmptyAndPagesThatAreNotJsonFail)
{
    using ListCall = std::function<QCoro::Task<>(EtaApiClient &)>;
    // Each list call with the endpoint whose reply it reads. The results have different types, so
    // discard brings them to one signature.
    const std::vector<std::tuple<const char *, Endpoint, ListCall>> lists = {
        {"notifications", Endpoint::notifications,
         [](EtaApiClient &c) { return discard(c.notifications(DateTime::utc(2024, 1, 1), DateTime::utc(2024, 2, 1))); }},
        {"my code requests", Endpoint::myCodeRequests, [](EtaApiClient &c) { return discard(c.myCodeRequests()); }},
        {"published codes", Endpoint::publishedCodes,
         [](EtaApiClient &c) { return discard(c.searchPublishedCodes(u"EGS"_s, u"x"_s)); }},
    };
    for (const auto &[name, endpoint, call] : lists) {
        SCOPED_TRACE(name);
        // Here "result" exists but is a text where a list belongs.
        api.setReply(endpoint, FakeReply::json(200, Json{{"result", "none"}}));
        // An empty outcome says that the call did not fail. It says nothing about the list,
        // because discard has dropped it.
        EXPECT_EQ(failureOf(call(*client)), FailureOutcome{});
        api.setReply(endpoint, FakeReply::html(200, kGatewayHtml));
        EXPECT_EQ(failureOf(call(*client)), kNotJson);
    }
    // The result values themselves.
    api.setReply(Endpoint::notifications, FakeReply::json(200, Json{{"result", "none"}}));
    // Fetches the list itself once more to show that the odd shape gives an empty one.
    EXPECT_TRUE(runTask(client->notifications(DateTime::utc(2024, 1, 1), DateTime::utc(2024, 2, 1))).isEmpty());
}

} // namespace
} // namespace ravlo
