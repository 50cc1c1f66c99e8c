#pragma once

#include "data/sync/cloud_protocol.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace ravlo {

class CloudServerClient;

// The sync engine's view of the transport.
class CloudApi
{
public:
    virtual ~CloudApi() = default;
    virtual QCoro::Task<CloudPage> pull(std::int64_t since) = 0;
    virtual QCoro::Task<CloudPushResult> push(QList<CloudChange> changes) = 0;
};

// The transport over the cloud service client, with this installation's credential and device id.
class CloudServerSyncApi final : public CloudApi
{
public:
    CloudServerSyncApi(std::shared_ptr<CloudServerClient> client, QString credential, QString deviceId);

    QCoro::Task<CloudPage> pull(std::int64_t since) override;
    QCoro::Task<CloudPushResult> push(QList<CloudChange> changes) override;

private:
    std::shared_ptr<CloudServerClient> m_client;
    QString m_credential;
    QString m_deviceId;
};

} // namespace ravlo
