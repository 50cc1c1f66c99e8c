#pragma once

#include "data/remote/http_client.h"
#include "data/remote/http_interceptor.h"
#include "data/remote/token_manager.h"

#include <QString>
#include <QUrl>

#include <memory>

namespace ravlo {

// Second link of an API client's chain: every request to the client's own origin carries the
// bearer token of the token manager; a 401 renews the token and replays the request once.
// A token that cannot be obtained rejects the request before it is sent, with the token
// manager's Failure inside the transport error.
//
// The token goes only to the scheme, host and port of the client's base address, so that a
// request to any other address (an absolute one) never carries it.
class AuthInterceptor final : public HttpInterceptor
{
public:
    static inline const QString tokenMark = QStringLiteral("eta.auth.token");
    static inline const QString retriedMark = QStringLiteral("eta.auth.retried");

    // `client` is the client whose chain holds this interceptor; replays go through it.
    AuthInterceptor(std::shared_ptr<TokenManager> tokens, const HttpClient &client);

    QCoro::Task<RequestHookResult> onRequest(HttpRequest request) override;
    QCoro::Task<ErrorHookResult> onError(TransportError error) override;

private:
    bool isOwnOrigin(const HttpRequest &request);

    std::shared_ptr<TokenManager> m_tokens;
    HttpClient::Replayer m_replay;
    // The base address last read, and its reading: every request of a client has the same one.
    QString m_baseText;
    QUrl m_base;
};

} // namespace ravlo
