#pragma once

#include "core/config/eta_environment.h"
#include "data/remote/cloud_server_client.h"
#include "domain/entities/cloud_signing.h"
#include "presentation/app/container/kinds.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace ravlo {

class AppDatabase;
class CloudAccount;
struct RootEntries;
struct DataEntries;
struct CloudEntries;

struct CloudCredentials
{
    QString credential;
    QString deviceId;
};

// This installation's use of the company's signer stations through the cloud service.
struct RemoteSigningAccount
{
    QString serviceUrl;
    // The saved connection's; none without a connection.
    std::optional<EtaEnvironmentKind> environmentKind;
    // Asked before every call, so that no entry keeps a credential of its own.
    std::function<QCoro::Task<std::optional<CloudCredentials>>()> credentials;
    std::shared_ptr<CloudAccount> account;

    friend bool operator==(const RemoteSigningAccount &a, const RemoteSigningAccount &b)
    {
        return a.serviceUrl == b.serviceUrl && a.environmentKind == b.environmentKind && a.account == b.account;
    }
};

// The signer status known here from the last reading: stored under "cloud_signers" as the list of
// the stations; empty while an account exists and nothing was read yet; none without an account.
class KnownSignerStatusController final : public StateHolder<std::optional<CloudSigningStatus>>
{
public:
    static constexpr auto kKey = u"cloud_signers";

    KnownSignerStatusController(std::shared_ptr<AppDatabase> database, bool hasAccount)
        : m_db(std::move(database)), m_hasAccount(hasAccount)
    {
    }

    // Stores the status read from the service and publishes it; writes nothing when unchanged.
    QCoro::Task<> remember(CloudSigningStatus status);

    static QString toStored(const CloudSigningStatus &status);
    // An unreadable stored text reads as an empty status.
    static CloudSigningStatus fromStored(const QString &text);

protected:
    QCoro::Task<std::optional<CloudSigningStatus>> load() override;

private:
    std::shared_ptr<AppDatabase> m_db;
    bool m_hasAccount;
};

// The remote-signing account, the client of the cloud service and the known signer status.
struct RemoteSigningEntries
{
    RemoteSigningEntries(RootEntries &root, DataEntries &data, CloudEntries &cloud);

    // Present exactly while the cloud account has sync on.
    Entry<std::optional<RemoteSigningAccount>> remoteSigningAccountProvider;
    // The client of the account's service; none without an account.
    Entry<std::shared_ptr<CloudServerClient>> cloudServerClientProvider;
    StateEntry<KnownSignerStatusController> knownSignerStatusProvider;
};

} // namespace ravlo
