// Every operation builds its request as locals and keeps the API client alive through its own
// reference, so that a task may outlive the EtaReceiptApiClient that started it.

#include "data/remote/eta_receipt_api_client.h"

#include "core/errors/failure.h"
#include "core/logging/redactor.h"
#include "core/utils/eta_dates.h"
#include "data/remote/eta_error_parser.h"
#include "domain/receipts/receipt_hash.h"
#include "domain/receipts/receipt_mappers.h"

using namespace Qt::Literals::StringLiterals;
using Json = nlohmann::ordered_json;

namespace ravlo {

namespace {

// Both spellings of the version are in use: the package operations go to /api/v1.0, the receipt
// and submission operations to /api/v1.
const QString kV1 = u"/api/v1"_s;
const QString kV10 = u"/api/v1.0"_s;
const QString kReceipts = u"receipts"_s;

// An answer that is not JSON maps as an empty one.
Json answerOf(const HttpResponse &response)
{
    // The mappers therefore always get a JSON value and need no case for an undecodable body. An
    // HTML page, for example, reaches them as {}.
    return EtaErrorParser::decodeBody(response.body).value_or(Json::object());
}

// The uuid becomes a segment of the request path, so a text of another form is stopped here
// instead of being sent.
void requireUuid(const QString &uuid)
{
    if (!ReceiptHash::isCanonicalUuid(uuid))
        throw InvalidInputFailure(u"Not a receipt UUID: "_s + uuid);
}

// "/api/v1/receipts/" + uuid + "/" + view, refused before any request unless uuid is ours.
QCoro::Task<EtaReceiptDetails> receiptDocument(std::shared_ptr<EtaApiClient> api, QString uuid, QString view)
{
    // Runs inside the coroutine, so the failure reaches the caller when the task is awaited, not
    // from the call to details or raw.
    requireUuid(uuid);
    auto task = api->send(HttpRequest("GET", EtaApiClient::apiPath(kV1, {kReceipts, uuid, view})));
    const HttpResponse response = co_await task;
    co_return ReceiptMappers::details(answerOf(response));
}

// Shared by search and recent, which differ only in path and filter. Both ask for the newest
// receipts first, 50 to a page.
HttpRequest pageRequest(const QString &path, const std::optional<QString> &freeText, std::int64_t pageNo)
{
    HttpRequest request("GET", path);
    // Without a filter the FreeText parameter is left out altogether, not sent empty.
    if (freeText)
        request.addQueryItem(u"FreeText"_s, *freeText);
    request.addQueryItem(u"SortBy"_s, u"DateTimeIssued"_s);
    request.addQueryItem(u"SortDir"_s, u"Desc"_s);
    request.addQueryItem(u"PageNo"_s, QString::number(pageNo));
    request.addQueryItem(u"PageSize"_s, u"50"_s);
    return request;
}

} // namespace

// The device's identity for the token request; create hands it over as tokenHeaders. Values are
// trimmed because they may have been stored with blanks around them.
HttpHeaders EtaReceiptApiClient::deviceHeaders(const PosProfile &profile, const PosCredentials &credentials)
{
    HttpHeaders headers;
    headers.set(u"posserial"_s, profile.serial.trimmed());
    headers.set(u"pososversion"_s, profile.osVersion.trimmed());
    // The only header that may be missing. The others are set even when their value is blank.
    if (!profile.modelFramework.trimmed().isEmpty())
        headers.set(u"posmodelframework"_s, profile.modelFramework.trimmed());
    headers.set(u"presharedkey"_s, credentials.presharedKey.trimmed());
    return headers;
}

std::shared_ptr<EtaReceiptApiClient> EtaReceiptApiClient::create(QString acceptLanguage, PosCredentials credentials,
                                                                  EtaEnvironment environment, PosProfile profile,
                                                                  CredentialStore store, Options options)
{
    // Both forms: the key as stored may carry blanks, the header carries it trimmed.
    Redactor::instance().registerSecret(credentials.presharedKey);
    Redactor::instance().registerSecret(credentials.presharedKey.trimmed());

    // These three settings replace whatever the caller put into options; its other settings pass
    // through unchanged. They must be in place before options is moved into EtaApiClient::create
    // below.
    options.authStyle = ClientAuthStyle::post;
    options.scope = std::nullopt;
    options.tokenHeaders = deviceHeaders(profile, credentials);
    ConnectionConfig connection{std::move(environment), {credentials.clientId, credentials.clientSecret}, std::nullopt};
    std::shared_ptr<EtaApiClient> api =
        EtaApiClient::create(std::move(connection), std::move(acceptLanguage), std::move(store), std::move(options));
    return std::shared_ptr<EtaReceiptApiClient>(new EtaReceiptApiClient(std::move(api)));
}

EtaReceiptApiClient::EtaReceiptApiClient(std::shared_ptr<EtaApiClient> api) : m_api(std::move(api)) {}

void EtaReceiptApiClient::close()
{
    // Running tasks hold this same client through their own reference, so closing it reaches them
    // too, while destroying this object does not.
    m_api->close();
}

bool EtaReceiptApiClient::isClosed() const
{
    return m_api->isClosed();
}

void EtaReceiptApiClient::setAcceptLanguage(const QString &language)
{
    m_api->setAcceptLanguage(language);
}

QCoro::Task<> EtaReceiptApiClient::login()
{
    // The token manager is held by a local reference for the length of the login, so the task does
    // not depend on this object still being there.
    std::shared_ptr<TokenManager> tokens = m_api->tokenManager();
    auto task = EtaApiClient::guard(tokens->login());
    co_await task;
}

// The bytes go out exactly as given, so the caller must pass finished JSON; nothing here builds or
// checks it.
QCoro::Task<ReceiptSubmissionResult> EtaReceiptApiClient::submit(QByteArray body)
{
    std::shared_ptr<EtaApiClient> api = m_api;
    HttpRequest request("POST", EtaApiClient::apiPath(kV1, {u"receiptsubmissions"_s}));
    request.setBody(std::move(body), u"application/json"_s);
    auto task = api->send(std::move(request));
    const HttpResponse response = co_await task;
    co_return ReceiptMappers::submission(answerOf(response));
}

QCoro::Task<ReceiptSubmissionDetails> EtaReceiptApiClient::submission(QString submissionId, std::int64_t pageNo)
{
    std::shared_ptr<EtaApiClient> api = m_api;
    HttpRequest request("GET", EtaApiClient::apiPath(kV1, {u"receiptsubmissions"_s, submissionId, u"details"_s}));
    request.addQueryItem(u"PageNo"_s, QString::number(pageNo));
    // One call fetches a single page of up to 100 entries. A larger submission has to be read by
    // calling again with the next pageNo.
    request.addQueryItem(u"PageSize"_s, u"100"_s);
    auto task = api->send(std::move(request));
    const HttpResponse response = co_await task;
    co_return ReceiptMappers::submissionDetails(answerOf(response));
}

QCoro::Task<EtaReceiptDetails> EtaReceiptApiClient::details(QString uuid)
{
    // Not a coroutine itself: it copies m_api into receiptDocument, whose frame then owns
    // everything it needs. The same holds for raw.
    return receiptDocument(m_api, std::move(uuid), u"details"_s);
}

QCoro::Task<EtaReceiptDetails> EtaReceiptApiClient::raw(QString uuid)
{
    return receiptDocument(m_api, std::move(uuid), u"raw"_s);
}

QCoro::Task<EtaReceiptPage> EtaReceiptApiClient::search(ReceiptQuery query)
{
    std::shared_ptr<EtaApiClient> api = m_api;
    // A search text of blanks only counts as no filter, and " 12 " is sent as "12".
    const QString freeText = query.freeText.trimmed();
    auto task = api->send(pageRequest(EtaApiClient::apiPath(kV1, {kReceipts, u"search"_s}),
                                      freeText.isEmpty() ? std::nullopt : std::optional(freeText), query.pageNo));
    const HttpResponse response = co_await task;
    co_return ReceiptMappers::page(answerOf(response));
}

QCoro::Task<EtaReceiptPage> EtaReceiptApiClient::recent(std::int64_t pageNo)
{
    std::shared_ptr<EtaApiClient> api = m_api;
    auto task = api->send(pageRequest(EtaApiClient::apiPath(kV1, {kReceipts, u"recent"_s}), std::nullopt, pageNo));
    const HttpResponse response = co_await task;
    co_return ReceiptMappers::page(answerOf(response));
}

QCoro::Task<QList<ReceiptPackageInfo>> EtaReceiptApiClient::packageRequests()
{
    std::shared_ptr<EtaApiClient> api = m_api;
    HttpRequest request("GET", EtaApiClient::apiPath(kV10, {u"receiptpackages"_s, u"requests"_s}));
    // Asks for the first page only, so at most 20 requests are requested however many exist.
    request.addQueryItem(u"pageNo"_s, u"1"_s);
    request.addQueryItem(u"pageSize"_s, u"20"_s);
    auto task = api->send(std::move(request));
    const HttpResponse response = co_await task;
    co_return ReceiptMappers::packages(answerOf(response));
}

// Needs no client state and sends nothing, so the body can be examined without a connection. The
// keys are written in the order in which they are set.
Json EtaReceiptApiClient::packageRequestBody(const ReceiptPackageRequest &request)
{
    Json parameters = Json::object();
    // Any party other than both or receiver is sent as "Issuer". Type and format below work alike:
    // "Full" and "JSON" are what is left when the summary or CSV case does not match.
    parameters["represntedTaxpayerTypeId"] = request.party == PackageParty::both       ? "Both"
                                             : request.party == PackageParty::receiver ? "Receiver"
                                                                                       : "Issuer";
    parameters["dateFrom"] = formatEtaDateTime(request.dateFrom).toStdString();
    parameters["dateTo"] = formatEtaDateTime(request.dateTo).toStdString();
    // A blank serial is treated like a missing one: the key is left out, so no empty filter is
    // sent.
    if (request.posSerial && !request.posSerial->trimmed().isEmpty())
        parameters["posSerial"] = request.posSerial->trimmed().toStdString();
    Json body = Json::object();
    body["type"] = request.type == PackageType::summary ? "Summary" : "Full";
    body["format"] = request.format == PackageFormat::csv ? "CSV" : "JSON";
    body["queryParameters"] = std::move(parameters);
    return body;
}

QCoro::Task<QString> EtaReceiptApiClient::requestPackage(ReceiptPackageRequest request)
{
    std::shared_ptr<EtaApiClient> api = m_api;
    HttpRequest post("POST", EtaApiClient::apiPath(kV10, {u"receiptpackages"_s, u"requests"_s}));
    post.setJsonBody(packageRequestBody(request));
    auto task = api->send(std::move(post));
    const HttpResponse response = co_await task;
    // A successful answer is not enough: without the id the package could not be downloaded later,
    // so its absence is a failure.
    std::optional<QString> id = ReceiptMappers::packageId(answerOf(response));
    if (!id)
        throw UnexpectedFailure(u"ETA returned no package ID"_s);
    co_return QString(*id);
}

QCoro::Task<std::optional<QByteArray>> EtaReceiptApiClient::downloadPackage(QString id)
{
    std::shared_ptr<EtaApiClient> api = m_api;
    HttpRequest request("GET", EtaApiClient::apiPath(kV10, {u"receiptpackages"_s, id}));
    request.setHeader(u"Accept"_s, u"application/octet-stream, application/zip"_s);
    // A package is binary, so it is asked for as bytes and read from rawBody; the other operations
    // read the body as JSON.
    request.setResponseType(ResponseType::bytes);
    auto task = api->send(std::move(request));
    const HttpResponse response = co_await task;
    // Absent means that the answer held no package: status 204, or any other answer with an empty
    // body. The caller must tell this from a package, since no exception is thrown for it here.
    if (response.statusCode == 204 || response.rawBody.isEmpty())
        co_return std::nullopt;
    co_return QByteArray(response.rawBody);
}

} // namespace ravlo
