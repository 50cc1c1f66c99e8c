#pragma once

#include "core/config/eta_environment.h"
#include "data/local/secure_store.h"
#include "domain/receipts/pos_profile.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace ravlo {

// The typed entries of the secure store: connection credentials, point-of-sale credentials and
// cached access tokens, each as a JSON object under a fixed key. A stored value that cannot be
// read back reads as absent; a failure of the store itself (StorageFailure) reaches the caller.
class CredentialStore
{
public:
    explicit CredentialStore(std::shared_ptr<SecureStore> store);

    // "eta." + environment key + ".credentials"
    static QString credentialsKey(const EtaEnvironment &environment);
    // "eta." + environment key + ".pos." + serial
    static QString posCredentialsKey(const EtaEnvironment &environment, const QString &serial);
    // The same from an environment's storage key (as the database keeps it).
    static QString posCredentialsKey(const QString &environmentKey, const QString &serial);

    QCoro::Task<std::optional<EtaCredentials>> readCredentials(EtaEnvironment environment);
    QCoro::Task<> writeCredentials(EtaEnvironment environment, EtaCredentials credentials);
    QCoro::Task<> deleteCredentials(EtaEnvironment environment);

    QCoro::Task<std::optional<PosCredentials>> readPosCredentials(EtaEnvironment environment, QString serial);
    QCoro::Task<> writePosCredentials(EtaEnvironment environment, QString serial, PosCredentials credentials);
    QCoro::Task<> deletePosCredentials(EtaEnvironment environment, QString serial);

    // Under a key chosen by the caller (for a connection, ConnectionConfig::tokenKey()).
    QCoro::Task<std::optional<AccessToken>> readToken(QString key);
    QCoro::Task<> writeToken(QString key, AccessToken token);
    QCoro::Task<> deleteToken(QString key);

    const std::shared_ptr<SecureStore> &secureStore() const { return m_store; }

private:
    std::shared_ptr<SecureStore> m_store;
};

} // namespace ravlo
