/*
 * Talks to the cloud service over HTTP: it exchanges sync changes and creates, polls and cancels
 * signing jobs. Each public call builds a request and passes it to send(), which adds the
 * credential and device id, awaits the exchange and returns the raw body for the call to parse.
 * Transport errors are turned into the app's Failure types by throwFailure, with signingRefusal
 * supplying the more specific ones for signing calls. Two HTTP clients share one address and
 * differ in their send and receive timeouts.
 */
#include "data/remote/cloud_server_client.h"

#include "core/config/eta_environment.h"
#include "core/errors/failure.h"
#include "core/json/json_reader.h"
#include "core/logging/redactor.h"
#include "data/remote/http_client.h"
#include "data/remote/http_request.h"
#include "data/remote/http_response.h"
#include "data/remote/transport_error.h"

#include <QUrl>

#include <algorithm>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// Keeps the transport error as the cause, so that the original reason stays available behind the
// Failure the caller sees.
FailureFields causedBy(const TransportError &error, std::optional<QString> code = {})
{
    return FailureFields{std::move(code), {}, {}, std::make_exception_ptr(error)};
}

// Turns a transport error into a Failure and never returns. A Failure already carried inside comes
// first, then the kind of error, then the HTTP answer. The refusals mapper may be empty; if set,
// it can replace the general rejection with a more specific exception by returning one, or decline
// by returning null.
template<typename Mapper>
[[noreturn]] void throwFailure(const TransportError &error, Mapper refusals)
{
    // A Failure raised further down passes through unchanged. Any other inner exception is
    // swallowed here, and the switch below decides by the kind of the outer error.
    if (error.error()) {
        try {
            std::rethrow_exception(error.error());
        } catch (const Failure &) {
            throw;
        } catch (...) {
        }
    }
    switch (error.kind()) {
    case TransportErrorKind::connectionTimeout:
    case TransportErrorKind::sendTimeout:
    case TransportErrorKind::receiveTimeout:
        throw NetworkFailure(NetworkProblem::timeout, u"The cloud service did not respond in time"_s, causedBy(error));
    case TransportErrorKind::badCertificate:
        throw NetworkFailure(NetworkProblem::tls, u"The cloud service's certificate was rejected"_s, causedBy(error));
    // The only kind that leaves the switch: the server answered, so the status and body decide.
    case TransportErrorKind::badResponse:
        break;
    default:
        // A TLS fault can also arrive under a general kind, and only the inner platform error
        // tells it apart from being offline. The NetworkFailure thrown in the first handler is not
        // caught by the catch-all next to it, since handlers of one try block do not cover each
        // other.
        if (error.error()) {
            try {
                std::rethrow_exception(error.error());
            } catch (const PlatformNetworkError &platform) {
                if (platform.category() == PlatformNetworkError::Category::tls)
                    throw NetworkFailure(NetworkProblem::tls, u"Secure connection to the cloud service failed"_s,
                                         causedBy(error));
            } catch (...) {
            }
        }
        throw NetworkFailure(NetworkProblem::offline, u"Cannot reach the cloud service"_s, causedBy(error));
    }
    // Without a response there is no status to judge, so this counts as unreachable.
    if (!error.response())
        throw NetworkFailure(NetworkProblem::offline, u"Cannot reach the cloud service"_s, causedBy(error));
    const HttpResponse &response = *error.response();
    const int status = response.statusCode;
    // A status below 500 counts as a refusal only if the body is JSON with an "error" object, or
    // if the status is 404. So a 403 with an HTML page ends as ServerFailure, a 404 with an empty
    // body as RequestRejectedFailure, and a 502 as ServerFailure without its body being read.
    if (status < 500) {
        const auto body = JsonReader::tryFromUtf8(std::string_view(response.rawBody.constData(),
                                                                   std::size_t(response.rawBody.size())));
        const auto refusal = body ? body->object(u"error") : std::nullopt;
        if (refusal || status == 404) {
            const auto code = refusal ? refusal->string(u"code") : std::nullopt;
            const auto message = refusal ? refusal->string(u"message") : std::nullopt;
            if (refusals) {
                const auto details = refusal ? refusal->object(u"details") : std::nullopt;
                if (const std::exception_ptr mapped = refusals(status, code, message, details))
                    std::rethrow_exception(mapped);
            }
            // Reached when there is no mapper or it declined. The server's own message is
            // preferred; without one the text names the status, as in "(HTTP 404)".
            throw RequestRejectedFailure(message.value_or(u"The cloud service refused the request (HTTP "_s
                                                          + QString::number(status) + u')'),
                                         causedBy(error, code));
        }
    }
    throw ServerFailure(u"The cloud service failed (HTTP "_s + QString::number(status) + u')', causedBy(error));
}

// Gives nothing when the bytes cannot be read. Callers differ in what they make of that: the sync
// calls and readJob throw, while readSigningStatus falls back to an empty status.
std::optional<JsonReader> readAnswer(const QByteArray &answer)
{
    return JsonReader::tryFromUtf8(std::string_view(answer.constData(), std::size_t(answer.size())));
}

// Limits the number to the range of int instead of letting the conversion change it: 3000000000
// becomes 2147483647. A missing number becomes 0.
int wholeNumber(const std::optional<std::int64_t> &value)
{
    return int(std::clamp<std::int64_t>(value.value_or(0), std::numeric_limits<int>::min(),
                                         std::numeric_limits<int>::max()));
}

// Missing members do not fail the answer: the name becomes empty and the signer counts as offline.
// Certificate fields stay at their defaults when there is no "certificate" object.
CloudSigner readSigner(const JsonReader &reader)
{
    CloudSigner signer;
    signer.name = reader.string(u"name").value_or(QString());
    signer.online = reader.boolean(u"online").value_or(false);
    signer.lastSeenAt = reader.dateTime(u"lastSeenAt");
    signer.state = reader.nonEmpty(u"state");
    if (const auto certificate = reader.object(u"certificate")) {
        signer.certificateSubject = certificate->nonEmpty(u"subject");
        signer.certificateRin = certificate->nonEmpty(u"rin");
        signer.certificateNotAfter = certificate->dateTime(u"notAfter");
    }
    signer.lastSignedAt = reader.dateTime(u"lastSignedAt");
    signer.lastSignedBy = reader.nonEmpty(u"lastSignedBy");
    return signer;
}

// The id is percent-encoded so that it stays a single path segment: "a/b" becomes "a%2Fb" and
// cannot change which path is addressed. The suffix is appended as it is and must already be valid
// in a path.
HttpRequest jobRequest(QByteArray method, const QString &id, const QString &suffix = QString())
{
    return HttpRequest(std::move(method),
                       u"/signing/jobs/"_s + QString::fromLatin1(QUrl::toPercentEncoding(id)) + suffix);
}

} // namespace

// m_http gets the sync timeout and carries the sync calls and the creation of signing jobs;
// m_callHttp gets the call timeout and carries status, polling and cancelling. The connect timeout
// is the same for both.
CloudServerClient::CloudServerClient(QString baseUrl, Options options) : m_baseUrl(std::move(baseUrl))
{
    HttpClient::Options http;
    http.baseUrl = m_baseUrl;
    http.connectTimeout = options.connectTimeout;
    http.sendTimeout = options.syncTimeout;
    http.receiveTimeout = options.syncTimeout;
    // Copied before http is moved into the first client below; after the move its base address
    // could be gone.
    HttpClient::Options calls = http;
    calls.sendTimeout = options.callTimeout;
    calls.receiveTimeout = options.callTimeout;
    m_http = std::make_unique<HttpClient>(std::move(http));
    m_callHttp = std::make_unique<HttpClient>(std::move(calls));
}

// Defined here, where HttpClient is a complete type, as the owning pointers need for deleting it.
CloudServerClient::~CloudServerClient() = default;

// The common path of every call. It returns the body of a successful exchange and throws a Failure
// for a transport error; other exceptions pass through as they are.
QCoro::Task<QByteArray> CloudServerClient::send(HttpClient &http, HttpRequest request, QString credential,
                                                QString deviceId, RefusalMapper refusals)
{
    // Registered before anything else happens with the credential, so the redactor knows it by the
    // time a request or an error could be logged.
    Redactor::instance().registerSecret(credential);
    // Checked on every call and before the credential is put on the request, so an address that is
    // refused never receives it.
    if (const auto refused = EtaEnvironment::validateBaseUrl(m_baseUrl))
        throw InvalidInputFailure(u"The cloud service address is not usable: "_s + *refused);
    request.setHeader(u"Authorization"_s, u"Bearer "_s + credential);
    request.setHeader(u"X-Device-Id"_s, deviceId);
    request.setResponseType(ResponseType::bytes);
    std::optional<TransportError> failed;
    try {
        auto exchange = http.fetch(std::move(request));
        const HttpResponse response = co_await exchange;
        co_return response.rawBody;
    } catch (const TransportError &error) {
        // Only the error is copied out of the handler; the mapping happens below, where
        // throwFailure can throw its own exceptions.
        failed = error;
    }
    // Reached only through the handler above, because the try block otherwise returns or lets its
    // exception pass. So failed is set here.
    throwFailure(*failed, refusals);
}

QCoro::Task<CloudPage> CloudServerClient::cloudChanges(std::int64_t since, QString credential, QString deviceId)
{
    HttpRequest request("GET", u"/cloud/changes"_s);
    request.addQueryItem(u"since"_s, QString::number(since));
    auto exchange = send(*m_http, std::move(request), std::move(credential), std::move(deviceId));
    const QByteArray body = co_await exchange;
    // Read as defaults, an empty answer would look like a new generation and start sync over.
    if (!readAnswer(body))
        throw ServerFailure(u"The cloud service's answer could not be read"_s);
    // The position the page was asked from goes to the reader along with the body.
    co_return CloudPage::read(body, since);
}

QCoro::Task<CloudPushResult> CloudServerClient::pushCloudChanges(QList<CloudChange> changes, QString credential,
                                                                 QString deviceId)
{
    HttpRequest request("POST", u"/cloud/changes"_s);
    request.setBody(cloudPushBody(changes), u"application/json"_s);
    auto exchange = send(*m_http, std::move(request), std::move(credential), std::move(deviceId));
    const QByteArray body = co_await exchange;
    // As with fetching changes, an unreadable answer is an error and is not passed on to be read
    // as a result.
    if (!readAnswer(body))
        throw ServerFailure(u"The cloud service's answer could not be read"_s);
    co_return CloudPushResult::read(body);
}

// Uses the client with the call timeout. An answer without signing data gives a status with no
// signers, not an error.
QCoro::Task<CloudSigningStatus> CloudServerClient::signingStatus(QString credential, QString deviceId)
{
    auto exchange = send(*m_callHttp, HttpRequest("GET", u"/signing"_s), std::move(credential), std::move(deviceId),
                         &CloudServerClient::signingRefusal);
    const QByteArray body = co_await exchange;
    co_return readSigningStatus(body);
}

// Goes through the sync-timeout client, because the request carries the whole submission. The id
// comes from the caller and is not made up here.
QCoro::Task<CloudSigningJob> CloudServerClient::createSigningJob(EtaEnvironmentKind environment, QString id,
                                                                 QString language, QString submission,
                                                                 QString credential, QString deviceId)
{
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["id"] = id.toStdString();
    body["environment"] = valueName(environment).toStdString();
    // The submission is sent as one JSON string, not as a nested object, so its text reaches the
    // server unchanged once the string is decoded.
    body["submission"] = submission.toStdString();
    body["language"] = language.toStdString();
    HttpRequest request("POST", u"/signing/jobs"_s);
    request.setJsonBody(body);
    auto exchange = send(*m_http, std::move(request), std::move(credential), std::move(deviceId),
                         &CloudServerClient::signingRefusal);
    const QByteArray answer = co_await exchange;
    co_return readJob(answer);
}

QCoro::Task<CloudSigningJob> CloudServerClient::signingJob(QString id, QString credential, QString deviceId)
{
    auto exchange = send(*m_callHttp, jobRequest("GET", id), std::move(credential), std::move(deviceId),
                         &CloudServerClient::signingRefusal);
    const QByteArray answer = co_await exchange;
    co_return readJob(answer);
}

// Posts to the job's "/cancel" path. The result is the job as the server describes it in its
// answer, so a caller should look at its status instead of assuming that it was cancelled.
QCoro::Task<CloudSigningJob> CloudServerClient::cancelSigningJob(QString id, QString credential, QString deviceId)
{
    auto exchange = send(*m_callHttp, jobRequest("POST", id, u"/cancel"_s), std::move(credential),
                         std::move(deviceId), &CloudServerClient::signingRefusal);
    const QByteArray answer = co_await exchange;
    co_return readJob(answer);
}

CloudSigningStatus CloudServerClient::readSigningStatus(const QByteArray &answer)
{
    CloudSigningStatus status;
    const auto reader = readAnswer(answer);
    const auto signing = reader ? reader->object(u"signing") : std::nullopt;
    // An unreadable body and one without a "signing" object are treated alike: the default status
    // goes back.
    if (!signing)
        return status;
    for (const JsonReader &item : signing->objects(u"signers"))
        status.signers.append(readSigner(item));
    return status;
}

// The "job" object is required, and without it this throws UnexpectedFailure. Its members are
// optional: a missing id becomes empty and missing counts become 0.
CloudSigningJob CloudServerClient::readJob(const QByteArray &answer)
{
    const auto reader = readAnswer(answer);
    const auto found = reader ? reader->object(u"job") : std::nullopt;
    if (!found)
        throw UnexpectedFailure(u"The cloud service sent no job"_s);
    CloudSigningJob job;
    job.id = found->string(u"id").value_or(QString());
    job.status = parseCloudJobStatus(found->string(u"status"));
    job.documentCount = wholeNumber(found->integer(u"documentCount"));
    job.signedCount = wholeNumber(found->integer(u"signedCount"));
    if (const auto signer = found->object(u"signer"))
        job.signer = signer->nonEmpty(u"name");
    if (const auto result = found->object(u"result")) {
        // Tested first because wholeNumber would turn a missing status into 0, which would look
        // like a reported value.
        if (const auto status = result->integer(u"httpStatus"))
            job.httpStatus = wholeNumber(status);
        job.body = result->string(u"body");
    }
    if (const auto error = found->object(u"error")) {
        job.errorCode = error->nonEmpty(u"code");
        job.errorMessage = error->nonEmpty(u"message");
    }
    return job;
}

// The mapper that the signing calls give to send(). It decides by the error code alone and ignores
// the HTTP status. Null means "no special meaning", and throwFailure then throws its general
// RequestRejectedFailure.
std::exception_ptr CloudServerClient::signingRefusal(int, const std::optional<QString> &code,
                                                     const std::optional<QString> &message,
                                                     const std::optional<JsonReader> &details)
{
    if (!code)
        return nullptr;
    // The server's message travels in the fields, while each failure below has its own fixed text.
    const FailureFields fields{{}, message, {}, {}};
    const auto refused = [&](CloudSigningProblem problem, QString text, std::optional<QString> signer = {},
                             std::optional<QString> signerCode = {}) {
        return std::make_exception_ptr(
            CloudSigningFailure(problem, std::move(text), std::move(signer), std::move(signerCode), fields));
    };
    if (*code == u"remote_signing_off")
        return refused(CloudSigningProblem::notEnabled, u"Cloud signing is not turned on for this device"_s);
    if (*code == u"no_signer")
        return refused(CloudSigningProblem::noSigner, u"The company has no signer"_s);
    // The signer's name is passed on when the details hold one.
    if (*code == u"signer_offline")
        return refused(CloudSigningProblem::signerOffline, u"No signer is online"_s,
                       details ? details->nonEmpty(u"signer") : std::nullopt);
    // These codes all concern the submitted documents and share one problem value. The code itself
    // is passed as the last argument and put in the text, so "issuer_mismatch" can still be told
    // from "too_many_documents".
    for (const QStringView rejected : {u"invalid_submission", u"issuer_mismatch", u"duplicate_internal_id",
                                       u"too_many_documents", u"submission_too_large"}) {
        if (*code == rejected)
            return refused(CloudSigningProblem::rejected, u"The server refused the documents ("_s + *code + u')',
                           std::nullopt, *code);
    }
    // Depends on the code, not on status 404: a 404 without this code does not become
    // NotFoundFailure.
    if (*code == u"job_not_found")
        return std::make_exception_ptr(NotFoundFailure(u"No such signing job"_s, FailureFields{code, message, {}, {}}));
    return nullptr;
}

} // namespace ravlo
