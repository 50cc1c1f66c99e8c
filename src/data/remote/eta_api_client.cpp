/*
 * Assembles the API client, the identity client and the token manager into one object, and turns
 * path segments, query, headers and body into requests. The verb methods build a request and hand
 * it to the common send, which fetches it through the API client's interceptors and converts
 * transport errors on the way out. The token manager owns the connection settings after assembly,
 * while the language lives in the API client's default headers.
 */
#include "data/remote/eta_api_client.h"

#include "core/errors/argument_error.h"
#include "data/remote/interceptors/auth_interceptor.h"
#include "data/remote/interceptors/logging_interceptor.h"

#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

const QString kAcceptLanguage = u"Accept-Language"_s;

} // namespace

// The text is compact and keeps the keys in insertion order. With nlohmann's default error
// handling, dump() throws when a string is not valid UTF-8.
ApiRequestBody ApiRequestBody::json(const nlohmann::ordered_json &value)
{
    const std::string text = value.dump();
    return {QByteArray(text.data(), qsizetype(text.size())), u"application/json"_s};
}

ApiRequestBody ApiRequestBody::raw(QByteArray bytes, QString contentType)
{
    return {std::move(bytes), std::move(contentType)};
}

ApiRequestBody ApiRequestBody::none(QString contentType)
{
    return {{}, std::move(contentType)};
}

// The clock is kept by address in several of the objects made here, so it must outlive the client
// and its tasks. A null clock in the options means the system clock.
std::unique_ptr<EtaApiClient> EtaApiClient::create(ConnectionConfig connection, QString acceptLanguage,
                                                   CredentialStore credentialStore, Options options)
{
    const Clock &clock = options.clock ? *options.clock : Clock::system();

    auto identity = std::make_shared<HttpClient>(HttpClient::Options{
        connection.environment.identityBaseUrl().toString(),
        {{u"Accept"_s, u"application/json"_s}},
        options.identityConnectTimeout,
        std::nullopt,
        options.identityReceiveTimeout,
        // The identity service never gets a language.
        HttpClient::Wire::exact,
    });
    identity->addInterceptor(std::make_shared<LoggingInterceptor>(clock));

    // The time-outs are positional: connect, send, receive. Swapping two of them would still
    // compile.
    auto api = std::make_shared<HttpClient>(HttpClient::Options{
        connection.environment.apiBaseUrl().toString(),
        {{u"Accept"_s, u"application/json"_s}, {kAcceptLanguage, acceptLanguage}},
        options.connectTimeout,
        options.sendTimeout,
        options.receiveTimeout,
    });

    // The token manager registers the client secret with the redactor before any request exists.
    TokenManagerOptions tokenOptions;
    tokenOptions.clock = &clock;
    tokenOptions.scope = std::move(options.scope);
    tokenOptions.extraHeaders = std::move(options.tokenHeaders);
    // This moves the connection away, so both base addresses have to be read before it.
    auto tokens = std::make_shared<TokenManager>(options.authStyle, std::move(connection), std::move(identity),
                                                 std::move(credentialStore), std::move(tokenOptions));

    // The interceptors refer to the client by reference because the client holds them; a shared
    // pointer back to it would form a cycle that is never freed. Keep the order of registration,
    // since it decides how retries, token and logging nest.
    api->addInterceptor(
        std::make_shared<ThrottleInterceptor>(*api, std::move(options.limiters), std::move(options.random), clock));
    api->addInterceptor(std::make_shared<AuthInterceptor>(tokens, *api));
    api->addInterceptor(std::make_shared<LoggingInterceptor>(clock));

    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<EtaApiClient>(new EtaApiClient(std::move(api), std::move(tokens), clock));
}

EtaApiClient::EtaApiClient(std::shared_ptr<HttpClient> api, std::shared_ptr<TokenManager> tokens, const Clock &clock)
    : m_api(std::move(api)), m_tokens(std::move(tokens)), m_clock(&clock)
{
}

EtaApiClient::~EtaApiClient() = default;

void EtaApiClient::setAcceptLanguage(const QString &language)
{
    m_api->setDefaultHeader(kAcceptLanguage, language);
}

// Gives an empty string when the header is not set.
QString EtaApiClient::acceptLanguage() const
{
    return m_api->options().defaultHeaders.value(kAcceptLanguage).value_or(QString());
}

// Only the API client is closed; the identity client behind the token manager is not touched here.
void EtaApiClient::close()
{
    m_api->close();
}

bool EtaApiClient::isClosed() const
{
    return m_api->isClosed();
}

const ConnectionConfig &EtaApiClient::connection() const
{
    return m_tokens->connection();
}

QString EtaApiClient::apiPath(const QStringList &segments)
{
    return apiPath(apiPrefix, segments);
}

// With the prefix "/api/v1.0", the segments "documents", "a/b" and "raw" give
// "/api/v1.0/documents/a%2Fb/raw". No segments give the bare prefix. Dots need the check below
// because percent-encoding leaves them as they are.
QString EtaApiClient::apiPath(const QString &prefix, const QStringList &segments)
{
    QString path = prefix;
    for (const QString &segment : segments) {
        // Dot segments would be resolved away by the time the request reaches the server.
        if (segment.isEmpty() || segment == u"."_s || segment == u".."_s)
            throw ArgumentError(u"path"_s, u"A path segment must not be empty, \".\" or \"..\""_s, segment);
        // The encoded segment is pure ASCII, so reading it as Latin-1 loses nothing.
        path += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    }
    return path;
}

HttpRequest EtaApiClient::build(QByteArray method, const QStringList &path, const ApiQuery &query, const Body &body,
                                const RequestOptions &options) const
{
    HttpRequest request(std::move(method), apiPath(path));
    for (const auto &[name, value] : query)
        request.addQueryItem(name, value);
    for (const auto &[name, value] : options.headers.entries())
        request.setHeader(name, value);
    // Either part is enough to set a body: none() leaves the request without one, while
    // none("application/json") sets an empty body that still carries its type.
    if (!body.bytes.isEmpty() || !body.contentType.isEmpty())
        request.setBody(body.bytes, body.contentType);
    request.setResponseType(options.responseType);
    return request;
}

// Like post and put, this is a plain function and not a coroutine: a bad path segment throws
// ArgumentError at the call itself, before there is a task to await.
QCoro::Task<HttpResponse> EtaApiClient::get(QStringList path, ApiQuery query, RequestOptions options)
{
    return send(build("GET", path, query, Body::none(), options));
}

QCoro::Task<HttpResponse> EtaApiClient::post(QStringList path, Body body, ApiQuery query, RequestOptions options)
{
    return send(build("POST", path, query, body, options));
}

QCoro::Task<HttpResponse> EtaApiClient::put(QStringList path, Body body, ApiQuery query, RequestOptions options)
{
    return send(build("PUT", path, query, body, options));
}

QCoro::Task<HttpResponse> EtaApiClient::send(HttpRequest request)
{
    // The client's state travels with the task, so that the task may outlive this object.
    return guard(m_api->fetch(std::move(request)), *m_clock);
}

} // namespace ravlo
