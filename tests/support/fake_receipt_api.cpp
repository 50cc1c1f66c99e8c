/*
 * Puts the receipt endpoints on the fake authority and decides what each request gets. The
 * constructor ties each row of the route table to a lambda that checks the bearer token and passes
 * on to answer(), which notes submissions, then prefers a handler set by the test, then falls back
 * to a built-in reply. The endpoints share the set of received UUIDs: submit fills it, details and
 * raw look into it. The lambdas hold `this`, so the object must stay alive while the authority can
 * still get requests.
 */
#include "support/fake_receipt_api.h"

using namespace Qt::Literals::StringLiterals;
using Json = nlohmann::ordered_json;

namespace ravlo::test {

namespace {

struct RouteOf
{
    FakeReceiptApi::Endpoint endpoint;
    const char16_t *method;
    const char16_t *pattern;
};

using E = FakeReceiptApi::Endpoint;
// `[^/]+` stands for exactly one path segment. Two rows share the path .../requests and differ
// only in the method. GET on that path also fits the downloadPackage pattern, so take care when
// reordering or widening rows.
const RouteOf kRoutes[] = {
    {E::submit, u"POST", u"/api/v1/receiptsubmissions"},
    {E::submissionDetails, u"GET", u"/api/v1/receiptsubmissions/[^/]+/details"},
    {E::details, u"GET", u"/api/v1/receipts/[^/]+/details"},
    {E::raw, u"GET", u"/api/v1/receipts/[^/]+/raw"},
    {E::search, u"GET", u"/api/v1/receipts/search"},
    {E::recent, u"GET", u"/api/v1/receipts/recent"},
    {E::packageRequests, u"GET", u"/api/v1.0/receiptpackages/requests"},
    {E::requestPackage, u"POST", u"/api/v1.0/receiptpackages/requests"},
    {E::downloadPackage, u"GET", u"/api/v1.0/receiptpackages/[^/]+"},
};

std::string text(const QString &value)
{
    return value.toStdString();
}

} // namespace

FakeReceiptApi::FakeReceiptApi(FakeAuthority &authority) : m_authority(authority)
{
    for (const RouteOf &route : kRoutes) {
        const Endpoint endpoint = route.endpoint;
        m_authority.route(QString::fromUtf16(route.method), QString::fromUtf16(route.pattern),
                          [this, endpoint](const RecordedRequest &request) {
                              // The token is read when the request comes, not when the route is
                              // made, so a newer token turns requests with the older one into 401.
                              // Such requests never reach answer(): they count as no submission
                              // and run no handler.
                              if (request.header("Authorization") != "Bearer " + m_authority.lastToken().toLatin1())
                                  return FakeReply::json(401, Json::object());
                              return answer(endpoint, request);
                          });
    }
}

void FakeReceiptApi::setHandler(Endpoint endpoint, Handler handler)
{
    m_handlers.insert(endpoint, std::move(handler));
}

// The lambda keeps its own copy of the reply and gives it out each time. It replaces an earlier
// handler of the endpoint, as both share one map entry.
void FakeReceiptApi::setReply(Endpoint endpoint, FakeReply reply)
{
    setHandler(endpoint, [reply](const RecordedRequest &) { return reply; });
}

void FakeReceiptApi::refuseNextToken(const QString &error)
{
    m_authority.enqueue(u"POST"_s, u"/connect/token"_s, FakeReply::json(400, Json{{"error", text(error)}}));
}

QStringList FakeReceiptApi::uuidsOf(const RecordedRequest &submission)
{
    QStringList uuids;
    // With exceptions off, a body that is not JSON parses to a discarded value, which is no
    // object, so the result is an empty list rather than a throw.
    const Json body = Json::parse(submission.body.begin(), submission.body.end(), nullptr, false);
    if (!body.is_object() || !body.contains("receipts"))
        return uuids;
    // A receipt without a header object or without a string uuid is skipped, so the list can be
    // shorter than the receipts. contains() comes before each lookup because operator[] on a const
    // value requires the key to exist.
    for (const Json &receipt : body["receipts"]) {
        const Json *uuid = receipt.is_object() && receipt.contains("header") && receipt["header"].is_object()
                               ? &receipt["header"]
                               : nullptr;
        if (uuid && uuid->contains("uuid") && (*uuid)["uuid"].is_string())
            uuids.append(QString::fromStdString((*uuid)["uuid"].get<std::string>()));
    }
    return uuids;
}

FakeReply FakeReceiptApi::submissionAnswer(const std::optional<QString> &submissionId, const QStringList &accepted,
                                           const QStringList &rejected)
{
    Json body = Json::object();
    if (submissionId)
        body["submissionId"] = text(*submissionId);
    // Made an array up front, so that an empty list is sent as [] and not left out.
    body["acceptedDocuments"] = Json::array();
    // The long id takes the first eight characters: "0123456789ab" gives "long-01234567".
    for (const QString &uuid : accepted)
        body["acceptedDocuments"].push_back(Json{{"uuid", text(uuid)}, {"longId", text(u"long-"_s + uuid.left(8))}});
    body["rejectedDocuments"] = Json::array();
    for (const QString &uuid : rejected)
        body["rejectedDocuments"].push_back(
            Json{{"uuid", text(uuid)}, {"error", Json{{"code", "E1"}, {"message", "Refused"}}}});
    return FakeReply::json(202, body);
}

// totalPages is only reported in the metadata; nothing is split here, so a test with several pages
// builds each one itself.
FakeReply FakeReceiptApi::detailsPage(const QString &status, const QList<std::pair<QString, QString>> &receipts,
                                      int totalPages)
{
    Json list = Json::array();
    for (const auto &[uuid, state] : receipts)
        list.push_back(Json{{"uuid", text(uuid)}, {"status", text(state)}});
    return FakeReply::json(200, Json{{"status", text(status)},
                                     {"receipts", list},
                                     {"metadata", Json{{"totalPages", totalPages}}}});
}

FakeReply FakeReceiptApi::answer(Endpoint endpoint, const RecordedRequest &request)
{
    // This runs before the handler lookup, so a submission with a scripted answer is counted and
    // its receipts become known too, even when that answer rejects them.
    if (endpoint == Endpoint::submit) {
        ++m_submissions;
        for (const QString &uuid : uuidsOf(request))
            m_received.insert(uuid.toLower());
    }
    if (const auto handler = m_handlers.constFind(endpoint); handler != m_handlers.cend())
        return (*handler)(request);
    switch (endpoint) {
    case Endpoint::submit:
        return submissionAnswer(u"sub-"_s + QString::number(m_submissions), uuidsOf(request));
    case Endpoint::submissionDetails:
        return detailsPage(u"Valid"_s, {});
    case Endpoint::details:
    case Endpoint::raw: {
        // As the authority: a receipt it never received is not found.
        const QString uuid = request.path.section(u'/', 4, 4);
        // The path starts with "/", so section 0 is empty: in "/api/v1/receipts/ABC/details"
        // section 4 is "ABC". Both sides are compared in lower case, while the reply repeats the
        // UUID as requested.
        if (!m_received.contains(uuid.toLower()))
            return FakeReply::json(404, Json{{"error", Json{{"code", "NotFound"}, {"message", "Receipt not found"}}}});
        return FakeReply::json(200, Json{{"receipt", Json{{"uuid", text(uuid)}, {"status", "Valid"}}}});
    }
    case Endpoint::search:
    case Endpoint::recent:
        return FakeReply::json(200, Json{{"receipts", Json::array()}, {"metadata", Json{{"totalPages", 1}}}});
    case Endpoint::packageRequests:
        return FakeReply::json(200, Json{{"result", Json::array()}});
    case Endpoint::requestPackage:
        return FakeReply::json(200, Json{{"rid", "pkg-1"}});
    case Endpoint::downloadPackage:
        return FakeReply::text(200, "PK\x03\x04package");
    }
    return FakeReply::empty(500);
}

} // namespace ravlo::test
