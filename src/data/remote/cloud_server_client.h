#pragma once

#include "data/sync/cloud_protocol.h"

#include <QCoro/QCoroTask>
#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>

namespace ravlo {

class HttpClient;
class HttpRequest;

// The client of the maker's cloud service. Every call carries the installation's credential as a
// bearer token and its device id in "X-Device-Id". The address must be https (plain http only for
// loopback hosts), so the credential never crosses a network in clear text. Every failed exchange
// arrives as a Failure: NetworkFailure for transport trouble, RequestRejectedFailure (with the
// service's error code) for a refusal or a 404, ServerFailure for anything else.
class CloudServerClient final
{
public:
    struct Options
    {
        std::chrono::milliseconds connectTimeout{30'000};
        std::chrono::milliseconds syncTimeout{90'000};
    };

    explicit CloudServerClient(QString baseUrl, Options options);
    explicit CloudServerClient(QString baseUrl) : CloudServerClient(std::move(baseUrl), Options{}) {}
    ~CloudServerClient();
    CloudServerClient(const CloudServerClient &) = delete;
    CloudServerClient &operator=(const CloudServerClient &) = delete;

    const QString &baseUrl() const { return m_baseUrl; }

    // The changes recorded after the cursor `since`.
    QCoro::Task<CloudPage> cloudChanges(std::int64_t since, QString credential, QString deviceId);
    // Sends the changes once, in order; the results come back in the order received.
    QCoro::Task<CloudPushResult> pushCloudChanges(QList<CloudChange> changes, QString credential, QString deviceId);

private:
    // The request envelope: the body of a successful answer, or the Failure of any other outcome.
    QCoro::Task<QByteArray> send(HttpRequest request, QString credential, QString deviceId);

    QString m_baseUrl;
    std::unique_ptr<HttpClient> m_http;
};

} // namespace ravlo
