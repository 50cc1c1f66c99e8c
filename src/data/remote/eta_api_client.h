#pragma once

#include "core/config/eta_environment.h"
#include "core/utils/clock.h"
#include "data/local/credential_store.h"
#include "data/remote/eta_error_parser.h"
#include "data/remote/http_client.h"
#include "data/remote/interceptors/throttle_interceptor.h"
#include "data/remote/rate_limiter.h"
#include "data/remote/token_manager.h"
#include "domain/entities/app_notification.h"
#include "domain/entities/document_query.h"
#include "domain/entities/document_summary.h"
#include "domain/entities/document_type.h"
#include "domain/entities/item_codes.h"
#include "domain/entities/submission.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace ravlo {

struct EtaApiClientOptions
{
    // Shared with other clients so that the endpoints' limits hold across them; a client
    // without one keeps its own.
    std::shared_ptr<RateLimiterRegistry> limiters;
    const Clock *clock = &Clock::system();
    // The back-off draws of the retries; random unless a test pins them.
    ThrottleInterceptor::RandomSource random;

    // The API client's time-outs, and those of the identity client behind the token manager.
    std::chrono::milliseconds connectTimeout{20'000};
    std::chrono::milliseconds sendTimeout{60'000};
    std::chrono::milliseconds receiveTimeout{60'000};
    std::chrono::milliseconds identityConnectTimeout{20'000};
    std::chrono::milliseconds identityReceiveTimeout{30'000};

    // How the token requests present the connection's client id and secret, their "scope" field
    // (none: no field) and headers added to each of them.
    ClientAuthStyle authStyle = ClientAuthStyle::basic;
    std::optional<QString> scope = QStringLiteral("InvoicingAPI");
    HttpHeaders tokenHeaders;
};

// The body of an API request and its content type; an empty type sends none.
struct ApiRequestBody
{
    QByteArray bytes;
    QString contentType;

    static ApiRequestBody json(const nlohmann::ordered_json &value);
    // Sent exactly as given.
    static ApiRequestBody raw(QByteArray bytes, QString contentType);
    // No body, with a content type when the endpoint wants one.
    static ApiRequestBody none(QString contentType = {});
};

// Query parameters in the order they are sent. Each name and value is percent-encoded on its
// own when the address is built, so "+", "&", "=" and "%" inside a value stay part of it.
// (QUrlQuery is not used for input: it takes "%41" inside a value as an encoded "A" and leaves
// "+" as is, which the server reads as a blank.)
using ApiQuery = QList<std::pair<QString, QString>>;

// What an API request needs beyond its path, query and body.
struct ApiRequestOptions
{
    HttpHeaders headers;
    ResponseType responseType = ResponseType::automatic;
};

// One page of the authority's recent documents, with the count of all of them when it gives one.
struct RecentDocumentsPage
{
    QList<DocumentSummary> documents;
    std::optional<std::int64_t> totalCount;

    friend bool operator==(const RecentDocumentsPage &, const RecentDocumentsPage &) = default;
};

// The one client of the authority's e-invoicing API for a connection. Its API client sends every
// request through rate limiting and retries, the access token and request logging; the identity
// client behind its token manager serves the token requests only. Callers only ever see Failure
// values: every transport error is converted before it leaves the client.
class EtaApiClient final
{
public:
    static constexpr std::chrono::milliseconds connectTimeout{20'000};
    static constexpr std::chrono::milliseconds identityReceiveTimeout{30'000};
    static constexpr std::chrono::milliseconds apiReceiveTimeout{60'000};
    static constexpr std::chrono::milliseconds apiSendTimeout{60'000};
    static inline const QString apiPrefix = QStringLiteral("/api/v1.0");

    using Options = EtaApiClientOptions;
    using Body = ApiRequestBody;
    using RequestOptions = ApiRequestOptions;

    // `acceptLanguage` is the interface language's code ("ar" or "en").
    static std::unique_ptr<EtaApiClient> create(ConnectionConfig connection, QString acceptLanguage,
                                                CredentialStore credentialStore, Options options = {});
    ~EtaApiClient();
    EtaApiClient(const EtaApiClient &) = delete;
    EtaApiClient &operator=(const EtaApiClient &) = delete;

    // Requests started afterwards carry the new "Accept-Language"; the identity client never sends it.
    void setAcceptLanguage(const QString &language);
    QString acceptLanguage() const;

    // Refuses new requests; those under way finish, retries included.
    void close();
    bool isClosed() const;

    const ConnectionConfig &connection() const;
    const std::shared_ptr<TokenManager> &tokenManager() const { return m_tokens; }

    // "/api/v1.0/" and the segments, each percent-encoded on its own, so that no argument can
    // add a segment, a query or a fragment. An empty, "." or ".." segment throws ArgumentError.
    static QString apiPath(const QStringList &segments);
    // The same below another prefix ("/api/v1").
    static QString apiPath(const QString &prefix, const QStringList &segments);

    // The common requests of the API operations: the path is the segments below "/api/v1.0".
    // Every failure is a Failure.
    QCoro::Task<HttpResponse> get(QStringList path, ApiQuery query = {}, RequestOptions options = {});
    QCoro::Task<HttpResponse> post(QStringList path, Body body, ApiQuery query = {}, RequestOptions options = {});
    QCoro::Task<HttpResponse> put(QStringList path, Body body, ApiQuery query = {}, RequestOptions options = {});
    // Sends a request built by the caller through the whole chain, guarded.
    QCoro::Task<HttpResponse> send(HttpRequest request);

    // The e-invoicing operations (eta_invoicing_api.cpp). Every argument that names something
    // (uuid, submission id, code type) is one path segment of its own. Answers the operation maps
    // must be JSON: a page that is not (a proxy's HTML, say) fails with UnexpectedFailure.

    // Documents. The *Json operations give the answer body as it arrived, for the caller to map.
    QCoro::Task<HttpResponse::Body> documentRawJson(QString uuid);
    QCoro::Task<HttpResponse::Body> documentDetailsJson(QString uuid);
    // UnexpectedFailure "ETA did not return a PDF" unless the answer starts with "%PDF" and has more.
    QCoro::Task<QByteArray> documentPdf(QString uuid);
    QCoro::Task<> rejectDocument(QString uuid, QString reason);
    QCoro::Task<> cancelDocument(QString uuid, QString reason);
    QCoro::Task<> declineRejection(QString uuid);
    QCoro::Task<> declineCancellation(QString uuid);
    // JSON of another shape than an object gives an empty page.
    QCoro::Task<DocumentPage> searchDocuments(DocumentQuery query, std::optional<QString> continuationToken = {});
    // The first sent document of that status and, when the authority tells it, how many there are.
    QCoro::Task<RecentDocumentsPage> recentDocuments(DocumentStatus status);

    // Document types.
    QCoro::Task<HttpResponse::Body> documentTypesJson();
    // Absent when the answer holds no schema; UnexpectedFailure when its schema is not JSON, as
    // text or as base64 of UTF-8 text.
    QCoro::Task<std::optional<DocumentTypeSchema>> documentTypeSchema(std::int64_t typeId, QString typeName,
                                                                      std::int64_t versionId, QString versionName);

    // Item codes.
    QCoro::Task<QList<EgsCodeRequest>> myCodeRequests();
    QCoro::Task<> createCodeRequests(QList<NewEgsCodeRequest> requests);
    QCoro::Task<QList<PublishedCode>> searchPublishedCodes(QString codeType, QString text);

    // Notifications and submissions.
    static constexpr int notificationsPageSize = 50;
    // One page (from 1) of the notifications received between the two times; a page shorter than
    // notificationsPageSize is the last.
    QCoro::Task<QList<AppNotification>> notifications(DateTime from, DateTime to, int pageNo = 1);
    // `body` is the submission's JSON as UTF-8, sent unchanged: the signatures inside cover its bytes.
    QCoro::Task<SubmissionResult> submitDocuments(QByteArray body);
    QCoro::Task<SubmissionStatusInfo> submission(QString id);

    // Runs one operation; a TransportError leaving it becomes its Failure (a Failure carried
    // inside, such as the token manager's, comes out unchanged). Every other error passes.
    template<typename T>
    static QCoro::Task<T> guard(QCoro::Task<T> body, const Clock &clock = Clock::system());

private:
    EtaApiClient(std::shared_ptr<HttpClient> api, std::shared_ptr<TokenManager> tokens, const Clock &clock);

    HttpRequest build(QByteArray method, const QStringList &path, const ApiQuery &query, const Body &body,
                      const RequestOptions &options) const;

    std::shared_ptr<HttpClient> m_api;
    std::shared_ptr<TokenManager> m_tokens;
    const Clock *m_clock;
};

template<typename T>
QCoro::Task<T> EtaApiClient::guard(QCoro::Task<T> body, const Clock &clock)
{
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(body);
            co_return;
        } else {
            co_return co_await std::move(body);
        }
    } catch (const TransportError &error) {
        failure = EtaErrorParser::fromTransportError(error, clock);
    }
    std::rethrow_exception(failure);
}

} // namespace ravlo
