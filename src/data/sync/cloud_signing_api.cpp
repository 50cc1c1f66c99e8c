/*
 * Forwards creating, reading and cancelling a signing job to the cloud server client, adding the
 * stored credential and device id to each call, so that callers of the interface handle neither.
 */
#include "data/sync/cloud_signing_api.h"

#include "data/remote/cloud_server_client.h"

namespace ravlo {

// The client is shared with its other owners; the credential and device id have no setter, so a
// different credential needs a new object.
CloudServerSigningApi::CloudServerSigningApi(std::shared_ptr<CloudServerClient> client, QString credential,
                                             QString deviceId)
    : m_client(std::move(client)), m_credential(std::move(credential)), m_deviceId(std::move(deviceId))
{
}

QCoro::Task<CloudSigningJob> CloudServerSigningApi::create(EtaEnvironmentKind environment, QString id,
                                                           QString language, QString submission)
{
    return m_client->createSigningJob(environment, std::move(id), std::move(language), std::move(submission),
                                      m_credential, m_deviceId);
}

QCoro::Task<CloudSigningJob> CloudServerSigningApi::job(QString id)
{
    return m_client->signingJob(std::move(id), m_credential, m_deviceId);
}

QCoro::Task<CloudSigningJob> CloudServerSigningApi::cancel(QString id)
{
    return m_client->cancelSigningJob(std::move(id), m_credential, m_deviceId);
}

} // namespace ravlo
