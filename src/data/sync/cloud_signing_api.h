#pragma once

#include "domain/repositories/cloud_signing_api.h"

#include <memory>

namespace ravlo {

class CloudServerClient;

// The signing jobs over the cloud service client, with this installation's credential and device id.
class CloudServerSigningApi final : public CloudSigningApi
{
public:
    CloudServerSigningApi(std::shared_ptr<CloudServerClient> client, QString credential, QString deviceId);

    QCoro::Task<CloudSigningJob> create(EtaEnvironmentKind environment, QString id, QString language,
                                        QString submission) override;
    QCoro::Task<CloudSigningJob> job(QString id) override;
    QCoro::Task<CloudSigningJob> cancel(QString id) override;

private:
    std::shared_ptr<CloudServerClient> m_client;
    QString m_credential;
    QString m_deviceId;
};

} // namespace ravlo
