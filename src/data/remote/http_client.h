#pragma once

#include "data/remote/http_interceptor.h"
#include "data/remote/http_wire.h"
#include "data/remote/time_source.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ravlo {

// An HTTP client over QNetworkAccessManager or a wire of its own (see Wire), with an interceptor
// chain, separate connect, send and receive time-outs and request replay. Redirects are never
// followed, so no header (Authorization least of all) reaches another origin; TLS errors are
// never ignored.
//
// Time-outs: connect runs from the start of an attempt until the connection (with its TLS
// handshake) is up; send from then until the whole request body is written; receive from then
// until the answer is complete, restarting whenever a part of it arrives. An empty time-out
// waits forever. The exact wire also bounds the whole exchange, and the answer's size (see
// HttpWireLimits).
class HttpClient final
{
public:
    enum class Wire {
        platform, // QNetworkAccessManager: HTTP/2 where offered, connections reused
        // One HTTP/1.1 connection per attempt that carries only the headers the request names;
        // the platform adds some of its own ("Accept-Language" among them) that cannot be left out.
        exact,
    };

    struct Options
    {
        QString baseUrl;
        HttpHeaders defaultHeaders;
        std::optional<std::chrono::milliseconds> connectTimeout;
        std::optional<std::chrono::milliseconds> sendTimeout;
        std::optional<std::chrono::milliseconds> receiveTimeout;
        Wire wire = Wire::platform;
        HttpWireLimits wireLimits = {}; // the exact wire's only
    };

    HttpClient();
    explicit HttpClient(Options options);
    // Requests still under way are cancelled (kind `cancel`); no hook of this client runs for
    // them any more.
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    const Options &options() const;
    void setBaseUrl(QString baseUrl);
    // Requests started afterwards carry the new value; a request's own header of that name wins.
    void setDefaultHeader(const QString &name, const QString &value);
    void removeDefaultHeader(const QString &name);
    void setConnectTimeout(std::optional<std::chrono::milliseconds> timeout);
    void setSendTimeout(std::optional<std::chrono::milliseconds> timeout);
    void setReceiveTimeout(std::optional<std::chrono::milliseconds> timeout);

    void addInterceptor(std::shared_ptr<HttpInterceptor> interceptor);

    // Sends the request through the whole chain. Answers outside 200 to 299 and every other failed
    // exchange are thrown as TransportError once the error hooks have passed them on.
    QCoro::Task<HttpResponse> fetch(HttpRequest request);
    // Sends the same request object again through the whole chain, keeping its marks. Allowed
    // after close(), so that requests under way can finish their retries.
    QCoro::Task<HttpResponse> replay(HttpRequest request);

    // Replays requests on this client without keeping it alive, for interceptors that the
    // client itself holds: once the client is destroyed, a replay fails with kind `cancel`.
    using Replayer = std::function<QCoro::Task<HttpResponse>(HttpRequest)>;
    Replayer replayer() const;

    // Cancelled when the client is destroyed or closed with force: the waits of its requests
    // (for a permit, before a retry) end with it.
    const std::shared_ptr<WaitCancellation> &cancellation() const;

    // Refuses new requests; those under way go on unless `force` is set, which cancels them.
    void close(bool force = false);
    bool isClosed() const;

    struct State; // internal, shared with the requests under way

private:
    std::shared_ptr<State> d;
};

} // namespace ravlo
