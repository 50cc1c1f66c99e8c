#pragma once

#include "core/config/eta_environment.h"
#include "data/sync/cloud_protocol.h"
#include "domain/entities/cloud_signing.h"

#include <QCoro/QCoroTask>
#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace ravlo {

class HttpClient;
class HttpRequest;
class JsonReader;

// The client of the maker's cloud service. Every call carries the installation's credential as a
// bearer token and its device id in "X-Device-Id". The address must be https (plain http only for
// loopback hosts), so the credential never crosses a network in clear text. Every failed exchange
// arrives as a Failure: NetworkFailure for transport trouble, RequestRejectedFailure (with the
// service's error code) for a refusal or a 404 that the call does not know better, ServerFailure
// for anything else.
class CloudServerClient final
{
public:
    struct Options
    {
        std::chrono::milliseconds connectTimeout{30'000};
        std::chrono::milliseconds syncTimeout{90'000};
        // Sending and receiving for calls without a time-out of their own, so that a silent
        // service never holds a caller for ever.
        std::chrono::milliseconds callTimeout{30'000};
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

    // The company's signer stations.
    QCoro::Task<CloudSigningStatus> signingStatus(QString credential, QString deviceId);
    // Hands the submission (its whole JSON text, sent as one JSON string) to the stations as the
    // job `id`; `language` is "ar" or "en".
    QCoro::Task<CloudSigningJob> createSigningJob(EtaEnvironmentKind environment, QString id, QString language,
                                                  QString submission, QString credential, QString deviceId);
    QCoro::Task<CloudSigningJob> signingJob(QString id, QString credential, QString deviceId);
    // The job after the request: `cancelled` when the service withdrew it, else as it stands.
    QCoro::Task<CloudSigningJob> cancelSigningJob(QString id, QString credential, QString deviceId);

    // The stations of an answer of "/signing": its object "signing" with the array "signers".
    static CloudSigningStatus readSigningStatus(const QByteArray &answer);
    // The job of a job answer's object "job"; UnexpectedFailure when there is none.
    static CloudSigningJob readJob(const QByteArray &answer);
    // The failure of a refused signing call (status below 500 with an "error" object, or any
    // 404); null for a refusal it does not know.
    static std::exception_ptr signingRefusal(int status, const std::optional<QString> &code,
                                             const std::optional<QString> &message,
                                             const std::optional<JsonReader> &details);

private:
    using RefusalMapper = std::exception_ptr (*)(int, const std::optional<QString> &, const std::optional<QString> &,
                                                 const std::optional<JsonReader> &);

    // The request envelope: the body of a successful answer, or the Failure of any other outcome.
    // `http` carries the call's time-outs; `refusals` may turn a refusal into a failure of its own.
    QCoro::Task<QByteArray> send(HttpClient &http, HttpRequest request, QString credential, QString deviceId,
                                 RefusalMapper refusals = nullptr);

    QString m_baseUrl;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<HttpClient> m_callHttp;
};

} // namespace ravlo
