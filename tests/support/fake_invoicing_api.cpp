/*
 * Answers an invoicing API's requests on the fake authority's endpoint with canned replies. The
 * constructor registers a route for each entry of the table; its handler checks the bearer token
 * and then takes the reply a test has set for that endpoint, or else the default one. The handlers
 * hold `this`, so the object must live as long as such requests can arrive. submissionVerdict
 * stands apart: it builds its reply from the documents in the request.
 */
#include "support/fake_invoicing_api.h"

using namespace Qt::Literals::StringLiterals;
using Json = nlohmann::ordered_json;

namespace ravlo::test {

namespace {

using Endpoint = FakeInvoicingApi::Endpoint;

// Plain char16_t pointers let the route table be constexpr; the constructor turns them into
// QString.
struct RouteOf
{
    Endpoint endpoint;
    const char16_t *method;
    const char16_t *pattern;
};

// One segment as the server decodes it: anything but "/".
constexpr RouteOf kRoutes[] = {
    {Endpoint::documentRaw, u"GET", u"/api/v1\\.0/documents/[^/]+/raw"},
    {Endpoint::documentDetails, u"GET", u"/api/v1\\.0/documents/[^/]+/details"},
    {Endpoint::documentPdf, u"GET", u"/api/v1\\.0/documents/[^/]+/pdf"},
    {Endpoint::documentState, u"PUT", u"/api/v1\\.0/documents/state/[^/]+/state"},
    {Endpoint::declineRejection, u"PUT", u"/api/v1\\.0/documents/state/[^/]+/decline/rejection"},
    {Endpoint::declineCancellation, u"PUT", u"/api/v1\\.0/documents/state/[^/]+/decline/cancelation"},
    {Endpoint::search, u"GET", u"/api/v1\\.0/documents/search"},
    {Endpoint::recent, u"GET", u"/api/v1\\.0/documents/recent"},
    {Endpoint::documentTypes, u"GET", u"/api/v1\\.0/documenttypes"},
    {Endpoint::documentTypeVersion, u"GET", u"/api/v1\\.0/documenttypes/[0-9]+/versions/[0-9]+"},
    {Endpoint::myCodeRequests, u"GET", u"/api/v1\\.0/codetypes/requests/my"},
    {Endpoint::createCodeRequests, u"POST", u"/api/v1\\.0/codetypes/requests/codes"},
    {Endpoint::publishedCodes, u"GET", u"/api/v1\\.0/codetypes/[^/]+/codes"},
    {Endpoint::notifications, u"GET", u"/api/v1\\.0/notifications/taxpayer"},
    {Endpoint::submit, u"POST", u"/api/v1\\.0/documentsubmissions"},
    {Endpoint::submission, u"GET", u"/api/v1\\.0/documentsubmissions/[^/]+"},
};

// Shared by the search, recent and submission replies, and its ids are those of the other
// defaults, so a client can follow "UUID-1" or "SUB-1" from one request to the next.
Json summary()
{
    return Json{{"uuid", "UUID-1"},         {"submissionUUID", "SUB-1"}, {"internalId", "INV-1"},
                {"typeName", "i"},          {"issuerId", "100000001"},   {"receiverId", "200000002"},
                {"status", "Valid"},        {"total", 114}};
}

} // namespace

FakeInvoicingApi::FakeInvoicingApi(FakeAuthority &authority) : m_authority(authority)
{
    for (const RouteOf &route : kRoutes) {
        const Endpoint endpoint = route.endpoint;
        m_authority.route(QString::fromUtf16(route.method), QString::fromUtf16(route.pattern),
                          [this, endpoint](const RecordedRequest &request) {
                              // The token is compared as it stands when the request arrives, not
                              // when the route was made. Any other value gets 401, even where a
                              // test has set a reply.
                              if (request.header("Authorization") != "Bearer " + m_authority.lastToken().toLatin1())
                                  return FakeReply::json(401, Json::object());
                              return reply(endpoint);
                          });
    }
}

void FakeInvoicingApi::setReply(Endpoint endpoint, FakeReply reply)
{
    // Replaces an earlier reply for the endpoint and then serves every later request, not just the
    // next one.
    m_replies.insert(endpoint, std::move(reply));
}

FakeReply FakeInvoicingApi::reply(Endpoint endpoint) const
{
    const auto set = m_replies.constFind(endpoint);
    return set != m_replies.cend() ? *set : defaultReply(endpoint);
}

FakeReply FakeInvoicingApi::defaultReply(Endpoint endpoint)
{
    switch (endpoint) {
    case Endpoint::documentRaw:
        // The document is a string holding JSON text, not a nested object, so the client has to
        // parse twice. The schema of a document type version below is given the same way.
        return FakeReply::json(200, Json{{"uuid", "UUID-1"}, {"document", "{\"documentType\":\"i\"}"}});
    case Endpoint::documentDetails:
        return FakeReply::json(200, Json{{"uuid", "UUID-1"}, {"status", "Valid"}});
    case Endpoint::documentPdf:
        // Only a PDF header and a comment with four bytes above 127. These are not valid UTF-8, so
        // a client that treats the body as text would damage it.
        return FakeReply{200, {{"Content-Type", "application/pdf"}}, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", {}, false, false, {}, {}};
    case Endpoint::documentState:
    case Endpoint::declineRejection:
    case Endpoint::declineCancellation:
        return FakeReply::empty(200);
    case Endpoint::search:
        // The continuation token marks the end, so a client that pages through results stops after
        // this one summary.
        return FakeReply::json(200, Json{{"result", Json::array({summary()})},
                                         {"metadata", {{"continuationToken", "EndofResultSet"}}}});
    case Endpoint::recent:
        return FakeReply::json(200, Json{{"result", Json::array({summary()})}, {"metadata", {{"totalCount", 1}}}});
    case Endpoint::documentTypes:
        return FakeReply::json(
            200, Json{{"result", Json::array({Json{{"id", 1},
                                                   {"name", "I"},
                                                   {"documentTypeVersions",
                                                    Json::array({Json{{"id", 11}, {"name", "1.0"}}})}}})}});
    case Endpoint::documentTypeVersion:
        return FakeReply::json(200, Json{{"jsonSchema", R"({"type":"object"})"}});
    case Endpoint::myCodeRequests:
    case Endpoint::publishedCodes:
    case Endpoint::notifications:
        return FakeReply::json(200, Json{{"result", Json::array()}});
    case Endpoint::createCodeRequests:
        return FakeReply::json(200, Json::object());
    case Endpoint::submit:
        // Accepts the submission but names no document in either list; a test that needs a verdict
        // per document uses submissionVerdict.
        return FakeReply::json(202, Json{{"submissionId", "SUB-1"},
                                         {"acceptedDocuments", Json::array()},
                                         {"rejectedDocuments", Json::array()}});
    case Endpoint::submission:
        return FakeReply::json(200, Json{{"overallStatus", "Valid"}, {"documentSummary", Json::array({summary()})}});
    }
    // Reached only by a value without a case above. Leaving out `default` lets the compiler warn
    // when a new endpoint is not handled.
    return FakeReply::empty(404);
}

// Gives all documents the same verdict. Accepting "INV-7" yields the uuid "U-INV-7" and the long
// id "L-INV-7", so a test can predict them. The request spells the field "internalID", the reply
// "internalId".
FakeReply FakeInvoicingApi::submissionVerdict(const RecordedRequest &request, bool accept)
{
    Json accepted = Json::array();
    Json rejected = Json::array();
    // Parsing and the `at` calls throw on a malformed body or an absent field, so a badly built
    // submission does not get a verdict.
    const Json body = Json::parse(request.body.toStdString());
    for (const Json &document : body.at("documents")) {
        const std::string id = document.at("internalID").get<std::string>();
        if (accept)
            accepted.push_back(Json{{"uuid", "U-" + id}, {"longId", "L-" + id}, {"internalId", id}});
        else
            rejected.push_back(Json{{"internalId", id},
                                    {"error", Json{{"code", "BadStructure"}, {"message", "Invalid"}, {"details", Json::array()}}}});
    }
    // Uses the id of the default submission reply, so reading the submission afterwards fits; an
    // empty document list gives two empty lists.
    return FakeReply::json(202, Json{{"submissionId", "SUB-1"}, {"acceptedDocuments", accepted}, {"rejectedDocuments", rejected}});
}

} // namespace ravlo::test
