#pragma once

#include "core/config/eta_environment.h"
#include "core/utils/clock.h"
#include "data/local/credential_store.h"
#include "data/remote/http_client.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace ravlo {

// How the client id and secret travel in a token request: in an HTTP Basic "Authorization"
// header, or as fields of the request's form. Never reorder.
enum class ClientAuthStyle { basic, post };

struct TokenManagerOptions
{
    // Added to every token request; each replaces a header of the same name.
    HttpHeaders extraHeaders;
    // Sent as the form field "scope" when present.
    std::optional<QString> scope = QStringLiteral("InvoicingAPI");
    const Clock *clock = &Clock::system();
};

// Client-credentials access tokens of the identity service for one connection: kept in memory and
// in the credential store under the connection's token key, handed out while they stay valid for
// at least another 300 s, renewed once for all requests that the API refused with the same token.
// One token request at most is in flight. Once the identity service refused the credentials no
// further request goes out until login().
//
// Every operation fails with a Failure. All of them run on the thread that owns the identity
// client; requests in flight keep the manager's state alive after the manager itself is gone.
class TokenManager final
{
public:
    static constexpr std::chrono::seconds skew{300};

    TokenManager(ClientAuthStyle style, ConnectionConfig connection, std::shared_ptr<HttpClient> identityClient,
                 CredentialStore credentialStore, TokenManagerOptions options = {});
    ~TokenManager();
    TokenManager(const TokenManager &) = delete;
    TokenManager &operator=(const TokenManager &) = delete;

    // A token value that stays valid for at least the skew.
    QCoro::Task<QString> validToken();
    // A token value other than the one the API refused (which may be unknown).
    QCoro::Task<QString> renewAfterUnauthorized(std::optional<QString> rejectedToken);
    // Drops the current token from memory and from the credential store.
    QCoro::Task<> invalidate();
    // Forgets a refusal of the credentials, drops the current token and fetches a new one.
    QCoro::Task<AccessToken> login();

    const ConnectionConfig &connection() const;

    struct State; // internal, shared with the tasks under way

private:
    std::shared_ptr<State> d;
};

} // namespace ravlo
