#pragma once

#include "core/utils/clock.h"
#include "data/remote/http_interceptor.h"

namespace ravlo {

// Last link of a client's chain: one line per exchange on the logger "HTTP", with the method,
// the path, the names of the query parameters, the status (or the kind of a failure without an
// answer), the elapsed time and the authority's correlation id. Nothing else of a request or
// an answer is written: no header, no body, no query value.
class LoggingInterceptor final : public HttpInterceptor
{
public:
    static inline const QString startMark = QStringLiteral("eta.log.start");
    // Set on the request of an error once its line is written.
    static inline const QString loggedMark = QStringLiteral("eta.log.logged");

    explicit LoggingInterceptor(const Clock &clock = Clock::system());

    QCoro::Task<RequestHookResult> onRequest(HttpRequest request) override;
    QCoro::Task<ResponseHookResult> onResponse(HttpResponse response) override;
    QCoro::Task<ErrorHookResult> onError(TransportError error) override;

    // "GET /api/v1.0/documents/search?pageSize&direction": the query values are never written.
    static QString requestLine(const HttpRequest &request);

private:
    QString elapsedText(const HttpRequest &request) const;

    const Clock *m_clock;
};

} // namespace ravlo
