#include "data/remote/cloud_server_client.h"

#include "core/config/eta_environment.h"
#include "core/errors/failure.h"
#include "core/json/json_reader.h"
#include "core/logging/redactor.h"
#include "data/remote/http_client.h"
#include "data/remote/http_request.h"
#include "data/remote/http_response.h"
#include "data/remote/transport_error.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

FailureFields causedBy(const TransportError &error, std::optional<QString> code = {})
{
    return FailureFields{std::move(code), {}, {}, std::make_exception_ptr(error)};
}

[[noreturn]] void throwFailure(const TransportError &error)
{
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
    case TransportErrorKind::badResponse:
        break;
    default:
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
    if (!error.response())
        throw NetworkFailure(NetworkProblem::offline, u"Cannot reach the cloud service"_s, causedBy(error));
    const HttpResponse &response = *error.response();
    const int status = response.statusCode;
    if (status < 500) {
        const auto body = JsonReader::tryFromUtf8(std::string_view(response.rawBody.constData(),
                                                                   std::size_t(response.rawBody.size())));
        const auto refusal = body ? body->object(u"error") : std::nullopt;
        if (refusal || status == 404) {
            const auto code = refusal ? refusal->string(u"code") : std::nullopt;
            const auto message = refusal ? refusal->string(u"message") : std::nullopt;
            throw RequestRejectedFailure(message.value_or(u"The cloud service refused the request (HTTP "_s
                                                          + QString::number(status) + u')'),
                                         causedBy(error, code));
        }
    }
    throw ServerFailure(u"The cloud service failed (HTTP "_s + QString::number(status) + u')', causedBy(error));
}

} // namespace

CloudServerClient::CloudServerClient(QString baseUrl, Options options) : m_baseUrl(std::move(baseUrl))
{
    HttpClient::Options http;
    http.baseUrl = m_baseUrl;
    http.connectTimeout = options.connectTimeout;
    http.sendTimeout = options.syncTimeout;
    http.receiveTimeout = options.syncTimeout;
    m_http = std::make_unique<HttpClient>(std::move(http));
}

CloudServerClient::~CloudServerClient() = default;

QCoro::Task<QByteArray> CloudServerClient::send(HttpRequest request, QString credential, QString deviceId)
{
    Redactor::instance().registerSecret(credential);
    if (const auto refused = EtaEnvironment::validateBaseUrl(m_baseUrl))
        throw InvalidInputFailure(u"The cloud service address is not usable: "_s + *refused);
    request.setHeader(u"Authorization"_s, u"Bearer "_s + credential);
    request.setHeader(u"X-Device-Id"_s, deviceId);
    request.setResponseType(ResponseType::bytes);
    std::optional<TransportError> failed;
    try {
        auto exchange = m_http->fetch(std::move(request));
        const HttpResponse response = co_await exchange;
        co_return response.rawBody;
    } catch (const TransportError &error) {
        failed = error;
    }
    throwFailure(*failed);
}

QCoro::Task<CloudPage> CloudServerClient::cloudChanges(std::int64_t since, QString credential, QString deviceId)
{
    HttpRequest request("GET", u"/cloud/changes"_s);
    request.addQueryItem(u"since"_s, QString::number(since));
    auto exchange = send(std::move(request), std::move(credential), std::move(deviceId));
    const QByteArray body = co_await exchange;
    co_return CloudPage::read(body, since);
}

QCoro::Task<CloudPushResult> CloudServerClient::pushCloudChanges(QList<CloudChange> changes, QString credential,
                                                                 QString deviceId)
{
    HttpRequest request("POST", u"/cloud/changes"_s);
    request.setBody(cloudPushBody(changes), u"application/json"_s);
    auto exchange = send(std::move(request), std::move(credential), std::move(deviceId));
    const QByteArray body = co_await exchange;
    co_return CloudPushResult::read(body);
}

} // namespace ravlo
