#pragma once

#include "data/sync/cloud_sync_store.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>

namespace ravlo {

class SecureStore;

// What cloud sync needs to know of this installation's cloud account.
struct CloudAccountState
{
    bool enabled = false;
    QString serviceUrl;
    QString credential;
    QString deviceId;
    // 16 lower-case hexadecimal characters, the same while the credential is unchanged.
    QString sessionId;
    std::int64_t generation = 0;
};

class CloudAccount
{
public:
    virtual ~CloudAccount() = default;
    virtual QCoro::Task<CloudAccountState> state() = 0;
};

// The account kept in the key-store entry "cloud.installation" as JSON {"serviceUrl", "credential",
// "deviceId"}: sync is on when address and credential are set; a missing device id is made once
// (a random UUID) and stored. The generation is the stored sync mark's, 0 without one.
class KeyStoreCloudAccount final : public CloudAccount
{
public:
    KeyStoreCloudAccount(SecureStore &secrets, CloudSyncStore store) : m_secrets(&secrets), m_store(store) {}

    QCoro::Task<CloudAccountState> state() override;

    static QString sessionIdFor(const QString &credential);

private:
    SecureStore *m_secrets;
    CloudSyncStore m_store;
};

} // namespace ravlo
