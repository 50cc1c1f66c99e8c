#pragma once

#include "core/config/eta_environment.h"
#include "presentation/app/services/data_entries.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace ravlo {

// The working copy of the connection entry: what the fields hold, and what they allow.
struct ConnectionForm
{
    EtaEnvironmentKind kind = EtaEnvironmentKind::preprod; // a new installation starts in pre-production
    QString identityUrl;
    QString apiUrl;
    QString clientId;
    QString clientSecret;
    QString onBehalfOf;

    // The fields of a saved connection; the defaults without one.
    static ConnectionForm from(const std::optional<ConnectionConfig> &config);

    // Testing and custom environments take their addresses from the form.
    bool ownUrls() const;
    // The check of an address field; none when the environment has fixed addresses.
    std::optional<QString> identityUrlError() const;
    std::optional<QString> apiUrlError() const;
    // Blank, or exactly nine ASCII digits.
    bool onBehalfOfValid() const;
    bool credentialsComplete() const;
    bool credentialsBlank() const;
    // One credential is blank while the other is not: that one is required.
    bool clientIdRequired() const;
    bool clientSecretRequired() const;

    // Complete credentials and acceptable addresses: the form can be tried.
    bool canTest() const;
    // Addresses and RIN acceptable, and both credentials given or both blank.
    bool canSave() const;
    // The connection the form stands for; throws ArgumentError when an address is refused.
    ConnectionConfig toConfig() const;

    friend bool operator==(const ConnectionForm &, const ConnectionForm &) = default;
};

// One sign-in at the identity service with the connection as it stands, through a throw-away
// client whose tokens stay in memory; nothing is stored. Throws the sign-in's Failure.
QCoro::Task<> testConnection(ConnectionClientFactory factory, ConnectionConfig config);

// After the user saved or successfully tested `config`: when the live client is the one of that
// same connection, it signs in again, which ends the pause of its token requests after the
// identity service once refused the credentials. (Another connection gets a new client anyway.)
QCoro::Task<> signInAgain(std::shared_ptr<EtaApiClient> live, ConnectionConfig config);

} // namespace ravlo
