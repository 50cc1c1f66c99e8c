/*
 * Turns a saved connection into editable text and back, judges what the text allows, and runs
 * sign-ins with the result. The fields keep the text as typed; the credential and RIN checks trim
 * it for themselves, and toConfig() trims again when it builds the connection. The two coroutines
 * at the end work on a finished connection and not on the form.
 */
#include "presentation/features/setup/connection_form.h"

#include "data/remote/eta_api_client.h"
#include "data/remote/token_manager.h"

#include <QRegularExpression>

namespace ravlo {

// Address fields are filled only for an environment with its own addresses and otherwise stay
// empty. A missing onBehalfOf becomes an empty string, which toConfig() turns back into no value.
ConnectionForm ConnectionForm::from(const std::optional<ConnectionConfig> &config)
{
    ConnectionForm form;
    if (!config)
        return form;
    form.kind = config->environment.kind();
    if (config->environment.hasOwnUrls()) {
        form.identityUrl = config->environment.identityBaseUrl().toString();
        form.apiUrl = config->environment.apiBaseUrl().toString();
    }
    form.clientId = config->credentials.clientId;
    form.clientSecret = config->credentials.clientSecret;
    form.onBehalfOf = config->onBehalfOf.value_or(QString());
    return form;
}

bool ConnectionForm::ownUrls() const { return kind == EtaEnvironmentKind::testing || kind == EtaEnvironmentKind::custom; }

// No value means no complaint. Text left in the field after switching to production or
// pre-production is not looked at, so it cannot block testing or saving.
std::optional<QString> ConnectionForm::identityUrlError() const
{
    return ownUrls() ? EtaEnvironment::validateBaseUrl(identityUrl) : std::nullopt;
}

std::optional<QString> ConnectionForm::apiUrlError() const
{
    return ownUrls() ? EtaEnvironment::validateBaseUrl(apiUrl) : std::nullopt;
}

// Spaces around the number are ignored: " 123456789 " passes, "12345678" does not.
bool ConnectionForm::onBehalfOfValid() const
{
    static const QRegularExpression nineDigits(QStringLiteral("^[0-9]{9}$"));
    const QString rin = onBehalfOf.trimmed();
    return rin.isEmpty() || nineDigits.match(rin).hasMatch();
}

bool ConnectionForm::credentialsComplete() const
{
    return !clientId.trimmed().isEmpty() && !clientSecret.trimmed().isEmpty();
}

bool ConnectionForm::credentialsBlank() const { return clientId.trimmed().isEmpty() && clientSecret.trimmed().isEmpty(); }

// With a blank ID and a filled secret this is true and clientSecretRequired() false. With both
// blank neither is true, since that state may be saved.
bool ConnectionForm::clientIdRequired() const { return clientId.trimmed().isEmpty() && !clientSecret.trimmed().isEmpty(); }

bool ConnectionForm::clientSecretRequired() const
{
    return clientSecret.trimmed().isEmpty() && !clientId.trimmed().isEmpty();
}

// The RIN is not checked here, so a form with a malformed one can be tested but not saved.
bool ConnectionForm::canTest() const { return credentialsComplete() && !identityUrlError() && !apiUrlError(); }

bool ConnectionForm::canSave() const
{
    return !identityUrlError() && !apiUrlError() && onBehalfOfValid() && (credentialsComplete() || credentialsBlank());
}

ConnectionConfig ConnectionForm::toConfig() const
{
    EtaEnvironment environment = EtaEnvironment::preprod();
    switch (kind) {
    case EtaEnvironmentKind::production: environment = EtaEnvironment::production(); break;
    case EtaEnvironmentKind::preprod: environment = EtaEnvironment::preprod(); break;
    case EtaEnvironmentKind::testing:
        environment = EtaEnvironment::testing(QUrl(identityUrl.trimmed()), QUrl(apiUrl.trimmed()));
        break;
    case EtaEnvironmentKind::custom:
        environment = EtaEnvironment::custom(QUrl(identityUrl.trimmed()), QUrl(apiUrl.trimmed()));
        break;
    }
    // Pasted credentials often carry a line end; neither has meaningful spaces around it.
    const QString rin = onBehalfOf.trimmed();
    return ConnectionConfig{environment, EtaCredentials{clientId.trimmed(), clientSecret.trimmed()},
                            rin.isEmpty() ? std::nullopt : std::optional(rin)};
}

// The parameters are taken by value: the coroutine keeps its own copies while suspended, when a
// caller's objects may already be gone.
QCoro::Task<> testConnection(ConnectionClientFactory factory, ConnectionConfig config)
{
    std::shared_ptr<EtaApiClient> client = factory(std::move(config));
    // Closes the client however the coroutine ends: after a successful sign-in, when login throws,
    // or when the suspended coroutine is destroyed. The login task is declared later and is
    // therefore destroyed before the client is closed.
    struct Close
    {
        std::shared_ptr<EtaApiClient> client;
        ~Close() { client->close(); }
    } closing{client};
    auto signingIn = client->tokenManager()->login();
    co_await signingIn;
}

QCoro::Task<> signInAgain(std::shared_ptr<EtaApiClient> live, ConnectionConfig config)
{
    // A null client or one with a different connection is left alone without an error. Otherwise
    // the shared pointer held here keeps the client alive during the sign-in.
    if (!live || live->connection() != config)
        co_return;
    auto signingIn = live->tokenManager()->login();
    co_await signingIn;
}

} // namespace ravlo
