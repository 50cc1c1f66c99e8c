// The e-invoicing operations of EtaApiClient: one request each, mapped with EtaMappers.
//
// Every operation builds its request (path, query, body) as named locals and starts it before the
// first co_await, and reads nothing of the client after it, so that a task may outlive the client.

#include "data/remote/eta_api_client.h"

#include "core/errors/failure.h"
#include "core/json/json_reader.h"
#include "core/json/outside_json.h"
#include "core/utils/eta_dates.h"
#include "data/remote/eta_error_parser.h"
#include "data/remote/eta_mappers.h"
#include "domain/services/eta_schema_text.h"

using namespace Qt::Literals::StringLiterals;
using Json = nlohmann::ordered_json;

namespace ravlo {

namespace {

// The shared first segment of the document paths. State changes use kState twice, as in
// documents/state/{uuid}/state.
const QString kDocuments = u"documents"_s;
const QString kState = u"state"_s;
const QString kJson = u"application/json"_s;

// The decoded body of an answer the operation maps; a body that is not JSON at all (a proxy's
// HTML page, an empty 200) fails the way the mappers fail, one nested too deep to decode safely
// as unreadable.
Json decodedOrFail(const HttpResponse &response)
{
    std::optional<Json> body = EtaErrorParser::decodeBody(response.body);
    // Runs only after decoding has failed, and looks at the raw bytes because there is no decoded
    // value to inspect. It only decides which of the two messages is thrown.
    if (!body && jsonNestsDeeperThan(std::string_view(response.rawBody.constData(), std::size_t(response.rawBody.size()))))
        throw UnexpectedFailure(u"ETA returned an unreadable answer"_s);
    if (!body)
        throw UnexpectedFailure(u"Unexpected ETA response"_s);
    return std::move(*body);
}

// The lenient counterpart of decodedOrFail: a body that cannot be decoded gives absent instead of
// throwing, so the submission operations can choose their own reaction.
std::optional<JsonReader> objectOf(const HttpResponse &response)
{
    const std::optional<Json> body = EtaErrorParser::decodeBody(response.body);
    return body ? JsonReader::tryFrom(*body) : std::nullopt;
}

// An absent answer gives an empty list, so a caller cannot tell it from a search without hits.
QList<DocumentSummary> summariesOf(const std::optional<JsonReader> &answer)
{
    QList<DocumentSummary> documents;
    if (!answer)
        return documents;
    for (const JsonReader &entry : answer->objects(u"result"))
        documents.append(EtaMappers::documentSummary(entry));
    return documents;
}

// Shared by rejection and cancellation, which send the same two members to the same path and
// differ only in the status text.
Json stateChange(const char *status, const QString &reason)
{
    Json body = Json::object();
    body["status"] = status;
    body["reason"] = reason.toStdString();
    return body;
}

// ISO 8601 in UTC with milliseconds and "Z", whatever finer part the time has.
std::string codeRequestTime(const DateTime &time)
{
    // Going through whole milliseconds drops any finer part before the text is made; the flag
    // requests UTC.
    return DateTime::fromMillisSinceEpoch(time.millisSinceEpoch(), true).toIso8601().toStdString();
}

// The optional members are left out when absent, not sent as null. The JSON type keeps insertion
// order, so members go out in the order they are added here.
Json codeRequestItem(const NewEgsCodeRequest &request)
{
    Json item = Json::object();
    item["codeType"] = "EGS";
    item["parentCode"] = request.parentCode.toStdString();
    item["itemCode"] = request.itemCode.toStdString();
    item["codeName"] = request.codeName.toStdString();
    item["codeNameAr"] = request.codeNameAr.toStdString();
    item["activeFrom"] = codeRequestTime(request.activeFrom);
    if (request.activeTo)
        item["activeTo"] = codeRequestTime(*request.activeTo);
    if (request.description)
        item["description"] = request.description->toStdString();
    if (request.descriptionAr)
        item["descriptionAr"] = request.descriptionAr->toStdString();
    if (request.requestReason)
        item["requestReason"] = request.requestReason->toStdString();
    return item;
}

// Compares with '0' to '9' directly because QChar::isDigit would also accept other scripts, such
// as Arabic-Indic digits. Empty text gives false, so a blank search is made by name.
bool isAsciiDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// Turns the filter into query parameters and leaves out those with nothing to say. The dates and
// the page size are always present.
ApiQuery searchQuery(const DocumentQuery &query, const std::optional<QString> &continuationToken)
{
    ApiQuery params;
    // The chosen date field selects the parameter names for both ends of the range, so the two
    // must switch together.
    const bool onIssueDate = query.dateField == DateFilterField::issue;
    params.append({onIssueDate ? u"issueDateFrom"_s : u"submissionDateFrom"_s, formatEtaQueryDateTime(query.dateFrom)});
    params.append({onIssueDate ? u"issueDateTo"_s : u"submissionDateTo"_s, formatEtaQueryDateTime(query.dateTo)});
    // Absent on the first page; later pages pass the token returned in DocumentPage.
    if (continuationToken && !continuationToken->isEmpty())
        params.append({u"continuationToken"_s, *continuationToken});
    params.append({u"pageSize"_s, QString::number(DocumentQuery::pageSize)});

    const bool hasCounterparty = query.counterpartyId && !query.counterpartyId->isEmpty();
    std::optional<DocumentDirection> direction = query.direction;
    // The counterparty is sent as issuer or receiver depending on the direction, so a search by
    // counterparty needs one; without a choice it is taken as sent.
    if (!direction && hasCounterparty)
        direction = DocumentDirection::sent;
    if (direction)
        params.append({u"direction"_s, code(*direction)});
    if (query.status)
        params.append({u"status"_s, documentStatusText(*query.status)});
    if (query.documentType)
        params.append({u"documentType"_s, code(*query.documentType).toLower()});
    if (hasCounterparty) {
        const QString counterparty = query.counterpartyId->trimmed();
        if (!counterparty.isEmpty()) {
            // On received documents the other party is the issuer, on sent ones the receiver.
            // Counterparty 123 with no direction therefore gives direction sent and
            // receiverId=123.
            const bool received = direction == DocumentDirection::received;
            params.append({received ? u"issuerId"_s : u"receiverId"_s, counterparty});
        }
    }
    if (query.uuid && !query.uuid->trimmed().isEmpty())
        params.append({u"uuid"_s, query.uuid->trimmed()});
    if (query.internalId && !query.internalId->trimmed().isEmpty())
        params.append({u"internalID"_s, query.internalId->trimmed()});
    return params;
}

} // namespace

// --- Documents ---

QCoro::Task<HttpResponse::Body> EtaApiClient::documentRawJson(QString uuid)
{
    QStringList path{kDocuments, uuid, u"raw"_s};
    QCoro::Task<HttpResponse> request = get(std::move(path));
    const HttpResponse response = co_await std::move(request);
    // The body is handed on undecoded, in whichever form the response holds it; the explicit
    // construction copies it out of the local response.
    co_return HttpResponse::Body(response.body);
}

QCoro::Task<HttpResponse::Body> EtaApiClient::documentDetailsJson(QString uuid)
{
    QStringList path{kDocuments, uuid, u"details"_s};
    QCoro::Task<HttpResponse> request = get(std::move(path));
    const HttpResponse response = co_await std::move(request);
    co_return HttpResponse::Body(response.body);
}

QCoro::Task<QByteArray> EtaApiClient::documentPdf(QString uuid)
{
    QStringList path{kDocuments, uuid, u"pdf"_s};
    RequestOptions options;
    // Replaces the Accept choice for this request only, since the options object is local to it.
    options.headers.set(u"Accept"_s, u"application/pdf, application/octet-stream"_s);
    // The check below and the result both read rawBody, so the answer is requested as bytes.
    options.responseType = ResponseType::bytes;
    QCoro::Task<HttpResponse> request = get(std::move(path), {}, std::move(options));
    const HttpResponse response = co_await std::move(request);
    const QByteArray &bytes = response.rawBody;
    // A successful status does not prove that a PDF came back, so the content must begin with the
    // four-byte "%PDF" signature and hold at least one byte more. An HTML page or an empty body
    // fails here.
    if (bytes.size() < 5 || !bytes.startsWith("%PDF"))
        throw UnexpectedFailure(u"ETA did not return a PDF"_s);
    co_return QByteArray(bytes);
}

// Asks the authority to set the document's state to "rejected". The answer's content is not read,
// so finishing without an exception is the only sign of success.
QCoro::Task<> EtaApiClient::rejectDocument(QString uuid, QString reason)
{
    QStringList path{kDocuments, kState, uuid, kState};
    Body body = Body::json(stateChange("rejected", reason));
    QCoro::Task<HttpResponse> request = put(std::move(path), std::move(body));
    co_await std::move(request);
}

// Uses the same path and method as rejectDocument; the "cancelled" status in the body is all that
// tells the two apart.
QCoro::Task<> EtaApiClient::cancelDocument(QString uuid, QString reason)
{
    QStringList path{kDocuments, kState, uuid, kState};
    Body body = Body::json(stateChange("cancelled", reason));
    QCoro::Task<HttpResponse> request = put(std::move(path), std::move(body));
    co_await std::move(request);
}

QCoro::Task<> EtaApiClient::declineRejection(QString uuid)
{
    QStringList path{kDocuments, kState, uuid, u"decline"_s, u"rejection"_s};
    // There is nothing to send, but the JSON content type is still passed along with the empty
    // body.
    Body body = Body::none(kJson);
    QCoro::Task<HttpResponse> request = put(std::move(path), std::move(body));
    co_await std::move(request);
}

QCoro::Task<> EtaApiClient::declineCancellation(QString uuid)
{
    // The authority spells this path with one "l".
    QStringList path{kDocuments, kState, uuid, u"decline"_s, u"cancelation"_s};
    Body body = Body::none(kJson);
    QCoro::Task<HttpResponse> request = put(std::move(path), std::move(body));
    co_await std::move(request);
}

// Fetches one page. To read on, the caller repeats the same query with the continuationToken of
// the page returned.
QCoro::Task<DocumentPage> EtaApiClient::searchDocuments(DocumentQuery query, std::optional<QString> continuationToken)
{
    QStringList path{kDocuments, u"search"_s};
    ApiQuery params = searchQuery(query, continuationToken);
    QCoro::Task<HttpResponse> request = get(std::move(path), std::move(params));
    const HttpResponse response = co_await std::move(request);

    // A body that is not JSON throws, whereas JSON the reader does not accept leaves answer empty
    // and yields an empty page without a token.
    const std::optional<JsonReader> answer = JsonReader::tryFrom(decodedOrFail(response));
    DocumentPage page;
    page.documents = summariesOf(answer);
    if (answer) {
        if (const auto metadata = answer->object(u"metadata"))
            page.continuationToken = metadata->string(u"continuationToken");
    }
    co_return page;
}

// Asks for one sent document in the given status, so the list is only a sample; the overall number
// comes from totalCount in the metadata.
QCoro::Task<RecentDocumentsPage> EtaApiClient::recentDocuments(DocumentStatus status)
{
    QStringList path{kDocuments, u"recent"_s};
    ApiQuery params{{u"pageNo"_s, u"1"_s},
                    {u"pageSize"_s, u"1"_s},
                    {u"direction"_s, code(DocumentDirection::sent)},
                    {u"status"_s, documentStatusText(status)}};
    QCoro::Task<HttpResponse> request = get(std::move(path), std::move(params));
    const HttpResponse response = co_await std::move(request);

    const std::optional<JsonReader> answer = JsonReader::tryFrom(decodedOrFail(response));
    RecentDocumentsPage page;
    page.documents = summariesOf(answer);
    if (answer) {
        // Without metadata the page is still returned, with totalCount left at its default.
        if (const auto metadata = answer->object(u"metadata"))
            page.totalCount = metadata->integer(u"totalCount");
    }
    co_return page;
}

// --- Document types ---

QCoro::Task<HttpResponse::Body> EtaApiClient::documentTypesJson()
{
    QStringList path{u"documenttypes"_s};
    QCoro::Task<HttpResponse> request = get(std::move(path));
    const HttpResponse response = co_await std::move(request);
    co_return HttpResponse::Body(response.body);
}

// Gives absent when the answer holds no schema, but throws when there is one that cannot be used,
// so the two cases stay distinct for the caller.
QCoro::Task<std::optional<DocumentTypeSchema>> EtaApiClient::documentTypeSchema(std::int64_t typeId, QString typeName,
                                                                                 std::int64_t versionId,
                                                                                 QString versionName)
{
    // The pointer is copied before the wait because m_clock belongs to the client, which may be
    // gone afterwards. The clock itself must outlive the task.
    const Clock *clock = m_clock;
    QStringList path{u"documenttypes"_s, QString::number(typeId), u"versions"_s, QString::number(versionId)};
    QCoro::Task<HttpResponse> request = get(std::move(path));
    const HttpResponse response = co_await std::move(request);

    const std::optional<JsonReader> answer = JsonReader::tryFrom(decodedOrFail(response));
    if (!answer)
        co_return std::nullopt;
    // The schema may sit inside a "result" object or directly in the answer; both are accepted.
    const JsonReader holder = answer->object(u"result").value_or(*answer);
    const std::optional<QString> encoded = holder.nonEmpty(u"jsonSchema");
    if (!encoded)
        co_return std::nullopt;

    // A schema that is not JSON would only fail later, at every validation, for a whole day of
    // caching: refuse it here.
    QString schema;
    try {
        schema = decodeEtaSchema(*encoded);
    } catch (const EtaSchemaFormatError &error) {
        // The decoder's own message goes into the detail field, while the main message stays
        // general.
        throw UnexpectedFailure(u"ETA returned an unreadable document schema"_s, FailureFields{{}, error.message(), {}, {}});
    }
    // Decoded only as a check that the schema is a JSON object. The text itself is what gets
    // returned, so the parsed value is dropped.
    const std::optional<Json> parsed = EtaErrorParser::decodeBody(schema);
    if (!parsed || !parsed->is_object())
        throw UnexpectedFailure(u"ETA returned an unreadable document schema"_s);

    // The time is taken after the answer has arrived and been checked, so it marks when the schema
    // was obtained, not when it was requested.
    co_return DocumentTypeSchema{std::move(typeName), std::move(versionName), std::move(schema), clock->nowUtc()};
}

// --- Item codes ---

QCoro::Task<QList<EgsCodeRequest>> EtaApiClient::myCodeRequests()
{
    QStringList path{u"codetypes"_s, u"requests"_s, u"my"_s};
    // Only the first page of 100 is requested, so any requests beyond it are not in the result.
    ApiQuery params{{u"Pn"_s, u"1"_s}, {u"Ps"_s, u"100"_s}, {u"OrderDirections"_s, u"Descending"_s}};
    QCoro::Task<HttpResponse> request = get(std::move(path), std::move(params));
    const HttpResponse response = co_await std::move(request);

    QList<EgsCodeRequest> requests;
    // The decoded body goes to the mapper even when absent, which leaves the handling of an
    // unreadable answer to resultList.
    for (const JsonReader &entry : EtaMappers::resultList(EtaErrorParser::decodeBody(response.body)))
        requests.append(EtaMappers::egsCodeRequest(entry));
    co_return requests;
}

// Sends the whole list in one request as {"items":[...]}, so one exception covers all entries. An
// empty list is still sent, as an empty array.
QCoro::Task<> EtaApiClient::createCodeRequests(QList<NewEgsCodeRequest> requests)
{
    Json items = Json::array();
    for (const NewEgsCodeRequest &entry : requests)
        items.push_back(codeRequestItem(entry));
    Json json = Json::object();
    json["items"] = std::move(items);

    QStringList path{u"codetypes"_s, u"requests"_s, u"codes"_s};
    Body body = Body::json(json);
    QCoro::Task<HttpResponse> request = post(std::move(path), std::move(body));
    co_await std::move(request);
}

// Returns at most the first 20 active codes of the given type.
QCoro::Task<QList<PublishedCode>> EtaApiClient::searchPublishedCodes(QString codeType, QString text)
{
    const QString trimmed = text.trimmed();
    // Item codes are looked up by their value, anything else by name.
    const bool isCode = isAsciiDigits(trimmed) || trimmed.startsWith(u"EG-"_s);
    QStringList path{u"codetypes"_s, codeType, u"codes"_s};
    ApiQuery params{{isCode ? u"CodeLookupValue"_s : u"CodeName"_s, trimmed},
                    {u"OnlyActive"_s, u"true"_s},
                    {u"Pn"_s, u"1"_s},
                    {u"Ps"_s, u"20"_s}};
    QCoro::Task<HttpResponse> request = get(std::move(path), std::move(params));
    const HttpResponse response = co_await std::move(request);

    QList<PublishedCode> codes;
    for (const JsonReader &entry : EtaMappers::resultList(EtaErrorParser::decodeBody(response.body)))
        codes.append(EtaMappers::publishedCode(entry));
    co_return codes;
}

// --- Notifications and submissions ---

QCoro::Task<QList<AppNotification>> EtaApiClient::notifications(DateTime from, DateTime to, int pageNo)
{
    // Copied ahead of the wait for the mapper below, which needs a clock for every entry after the
    // client may have gone.
    const Clock *clock = m_clock;
    QStringList path{u"notifications"_s, u"taxpayer"_s};
    // The caller moves through the pages with pageNo; the page size is fixed by
    // notificationsPageSize.
    ApiQuery params{{u"pageNo"_s, QString::number(pageNo)},
                    {u"pageSize"_s, QString::number(notificationsPageSize)},
                    {u"dateFrom"_s, formatEtaQueryDateTime(from)},
                    {u"dateTo"_s, formatEtaQueryDateTime(to)}};
    QCoro::Task<HttpResponse> request = get(std::move(path), std::move(params));
    const HttpResponse response = co_await std::move(request);

    QList<AppNotification> notifications;
    for (const JsonReader &entry : EtaMappers::resultList(EtaErrorParser::decodeBody(response.body)))
        notifications.append(EtaMappers::notification(entry, *clock));
    co_return notifications;
}

QCoro::Task<SubmissionResult> EtaApiClient::submitDocuments(QByteArray body)
{
    QStringList path{u"documentsubmissions"_s};
    // The bytes are passed on as given, labelled as JSON, and are not parsed or rebuilt here.
    Body payload = Body::raw(std::move(body), kJson);
    QCoro::Task<HttpResponse> request = post(std::move(path), std::move(payload));
    const HttpResponse response = co_await std::move(request);
    // Uses objectOf and not decodedOrFail, because an unreadable answer must become a
    // ServerFailure here and not an UnexpectedFailure.
    const std::optional<JsonReader> answer = objectOf(response);
    // The authority took the submission and gave no result: it may hold the documents.
    if (!answer)
        throw ServerFailure(u"ETA accepted the submission with an answer that cannot be read"_s);
    SubmissionResult result = EtaMappers::submissionResult(answer);
    // An answer such as {} can be read but names no submission and no document, so it is treated
    // like an unreadable one. Any one of the three is enough to return the result.
    if (!result.submissionId && result.accepted.isEmpty() && result.rejected.isEmpty())
        throw ServerFailure(u"ETA accepted the submission with an answer that cannot be read"_s);
    co_return result;
}

// Reads the state of an earlier submission by its id, asking only for the first page of up to 100
// entries.
QCoro::Task<SubmissionStatusInfo> EtaApiClient::submission(QString id)
{
    QStringList path{u"documentsubmissions"_s, id};
    ApiQuery params{{u"pageNo"_s, u"1"_s}, {u"pageSize"_s, u"100"_s}};
    QCoro::Task<HttpResponse> request = get(std::move(path), std::move(params));
    const HttpResponse response = co_await std::move(request);
    // An unreadable answer reaches the mapper as absent instead of throwing here, unlike in
    // submitDocuments.
    co_return EtaMappers::submissionStatus(objectOf(response));
}

} // namespace ravlo
