/*
 * Forwards pulls and pushes to the cloud service client, adding the credential and device id fixed
 * at construction. A changed credential therefore needs a new object.
 */
#include "data/sync/cloud_api.h"

#include "data/remote/cloud_server_client.h"

namespace ravlo {

CloudServerSyncApi::CloudServerSyncApi(std::shared_ptr<CloudServerClient> client, QString credential, QString deviceId)
    : m_client(std::move(client)), m_credential(std::move(credential)), m_deviceId(std::move(deviceId))
{
}

QCoro::Task<CloudPage> CloudServerSyncApi::pull(std::int64_t since)
{
    return m_client->cloudChanges(since, m_credential, m_deviceId);
}

QCoro::Task<CloudPushResult> CloudServerSyncApi::push(QList<CloudChange> changes)
{
    return m_client->pushCloudChanges(std::move(changes), m_credential, m_deviceId);
}

} // namespace ravlo
