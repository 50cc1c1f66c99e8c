#pragma once

#include "core/config/eta_environment.h"
#include "data/local/credential_store.h"
#include "data/remote/eta_api_client.h"
#include "domain/receipts/pos_profile.h"
#include "domain/receipts/receipt_api_models.h"

#include <QCoro/QCoroTask>
#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace ravlo {

using EtaReceiptApiClientOptions = EtaApiClientOptions;

// The client of the authority's e-receipt API for one point-of-sale device. The device logs in
// with its own client id and secret (as form fields, without a scope) and four headers naming it
// and carrying its pre-shared key. Requests pass the same rate limiting, retries, token and
// logging as the e-invoicing client's; callers only ever see Failure values.
class EtaReceiptApiClient final
{
public:
    using Options = EtaReceiptApiClientOptions;

    // `acceptLanguage` is the interface language's code ("ar" or "en").
    static std::shared_ptr<EtaReceiptApiClient> create(QString acceptLanguage, PosCredentials credentials,
                                                       EtaEnvironment environment, PosProfile profile,
                                                       CredentialStore store, Options options = {});
    EtaReceiptApiClient(const EtaReceiptApiClient &) = delete;
    EtaReceiptApiClient &operator=(const EtaReceiptApiClient &) = delete;

    // The token request's headers, in order: "posserial", "pososversion", "posmodelframework"
    // (only when not blank) and "presharedkey", each trimmed.
    static HttpHeaders deviceHeaders(const PosProfile &profile, const PosCredentials &credentials);

    // Refuses new requests; those under way finish.
    void close();
    bool isClosed() const;
    void setAcceptLanguage(const QString &language);
    // Forgets a refused login and the cached token, and fetches a new token.
    QCoro::Task<> login();

    // `body` is the submission's JSON text, sent byte for byte.
    QCoro::Task<ReceiptSubmissionResult> submit(QByteArray body);
    // One page (from 1) of 100 receipts of a submission.
    QCoro::Task<ReceiptSubmissionDetails> submission(QString submissionId, std::int64_t pageNo);
    // `uuid` must be a receipt UUID (64 lower-case hexadecimal digits); anything else is refused
    // with InvalidInputFailure before a request is made.
    QCoro::Task<EtaReceiptDetails> details(QString uuid);
    QCoro::Task<EtaReceiptDetails> raw(QString uuid);
    // 50 receipts a page, newest first, whatever page size the query holds.
    QCoro::Task<EtaReceiptPage> search(ReceiptQuery query);
    QCoro::Task<EtaReceiptPage> recent(std::int64_t pageNo);
    QCoro::Task<QList<ReceiptPackageInfo>> packageRequests();
    // UnexpectedFailure "ETA returned no package ID" when the answer names none.
    QCoro::Task<QString> requestPackage(ReceiptPackageRequest request);
    // None while the package is being prepared (204 or an empty body).
    QCoro::Task<std::optional<QByteArray>> downloadPackage(QString id);

    static nlohmann::ordered_json packageRequestBody(const ReceiptPackageRequest &request);

private:
    explicit EtaReceiptApiClient(std::shared_ptr<EtaApiClient> api);

    std::shared_ptr<EtaApiClient> m_api;
};

} // namespace ravlo
