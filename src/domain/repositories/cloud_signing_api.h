#pragma once

#include "core/config/eta_environment.h"
#include "domain/entities/cloud_signing.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace ravlo {

// The signing jobs of the company's signer stations, as remote signing reaches them. Every call
// fails with a Failure; only a NetworkFailure means that the service may not have seen the call.
class CloudSigningApi
{
public:
    virtual ~CloudSigningApi() = default;

    // Hands the submission (its complete JSON text) to the stations as the job `id`.
    virtual QCoro::Task<CloudSigningJob> create(EtaEnvironmentKind environment, QString id, QString language,
                                                QString submission) = 0;
    virtual QCoro::Task<CloudSigningJob> job(QString id) = 0;
    // Asks for the withdrawal: the answer is `cancelled` when it happened, else the job as it is.
    virtual QCoro::Task<CloudSigningJob> cancel(QString id) = 0;
};

} // namespace ravlo
