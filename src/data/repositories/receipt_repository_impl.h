#pragma once

#include "core/config/eta_environment.h"
#include "core/utils/clock.h"
#include "domain/repositories/pos_repository.h"
#include "domain/repositories/receipt_repository.h"

#include <QByteArray>

#include <functional>
#include <memory>

namespace ravlo {

class AppDatabase;
class EtaReceiptApiClient;
class SqlRow;

// The receipt API client of a device, or null when the device has no profile or incomplete
// credentials.
using ReceiptClientLookup = std::function<QCoro::Task<std::shared_ptr<EtaReceiptApiClient>>(QString serial)>;

struct ReceiptRepositoryOptions
{
    int maxBatchReceipts = 500;
    qsizetype maxBatchBytes = 0x180000;
    const Clock *clock = &Clock::system();
};

// The stored receipts of one environment in pos_receipts, the chain heads in pos_devices and the
// followed submissions in receipt_batches. Operations under way keep the repository alive, so it
// is always owned by a shared_ptr.
class ReceiptRepositoryImpl final : public ReceiptRepository,
                                    public std::enable_shared_from_this<ReceiptRepositoryImpl>
{
public:
    using Options = ReceiptRepositoryOptions;

    static std::shared_ptr<ReceiptRepositoryImpl> create(std::shared_ptr<AppDatabase> db, EtaEnvironment environment,
                                                         std::shared_ptr<PosRepository> pos,
                                                         ReceiptClientLookup clientFor, Options options = {});

    QCoro::Task<LocalReceipt> issue(PosProfile profile, ReceiptBuild build,
                                    std::optional<DateTime> issuedAt = std::nullopt,
                                    std::optional<QString> receiptNumber = std::nullopt) override;
    QCoro::Task<QList<ReceiptIssued>> issueEach(QList<ReceiptToIssue> receipts) override;
    QCoro::Task<LocalReceipt> issueCorrection(LocalReceipt receipt, ReceiptBuild build) override;
    QCoro::Task<std::optional<LocalReceipt>> find(QString uuid) override;
    WatchStream<QList<LocalReceipt>> watch() override;
    QCoro::Task<QList<LocalReceipt>> latest() override;
    QCoro::Task<QList<LocalReceipt>> issuedBetween(DateTime from, DateTime to) override;
    QCoro::Task<QSet<QString>> receiptNumbers(QString serial) override;
    QCoro::Task<QList<LocalReceipt>> returnsOf(QString saleUuid) override;
    QCoro::Task<> resubmit(QString uuid) override;
    QCoro::Task<ReceiptSubmitReport> submitPending() override;
    QCoro::Task<> refresh() override;
    QCoro::Task<ReceiptImportReport> import(QList<ParsedReceipt> receipts) override;
    QCoro::Task<EtaReceiptPage> search(ReceiptQuery query) override;
    QCoro::Task<EtaReceiptPage> recent(std::int64_t pageNo) override;
    QCoro::Task<EtaReceiptDetails> details(QString uuid) override;
    QCoro::Task<QList<ReceiptPackageInfo>> packages() override;
    QCoro::Task<QString> requestPackage(ReceiptPackageRequest request) override;
    QCoro::Task<std::optional<QByteArray>> downloadPackage(QString id) override;

    // The prefix (trimmed) or else the serial (trimmed) and "-", then the sequence padded to six
    // digits; only the last 50 characters of a longer number are kept.
    static QString receiptNumberFor(const PosProfile &profile, std::int64_t sequence);
    // {"receipts":[ the texts joined by "," ]}: the stored texts are never written again.
    static QByteArray submissionBody(const QList<QByteArray> &jsonTexts);
    static LocalReceipt receiptFromRow(const SqlRow &row);

private:
    struct Outgoing;
    using Batch = QList<Outgoing>;

    ReceiptRepositoryImpl(std::shared_ptr<AppDatabase> db, EtaEnvironment environment,
                          std::shared_ptr<PosRepository> pos, ReceiptClientLookup clientFor, Options options);

    QCoro::Task<std::optional<QString>> thisPos();
    // The first client of the devices in profile order.
    QCoro::Task<std::shared_ptr<EtaReceiptApiClient>> lookupClient();
    template<typename T>
    QCoro::Task<T> throughClient(std::function<QCoro::Task<T>(EtaReceiptApiClient &)> call);
    QCoro::Task<QList<LocalReceipt>> sendable(QList<LocalReceipt> receipts);
    QList<Batch> batches(const QList<LocalReceipt> &receipts) const;
    QCoro::Task<ReceiptSubmitReport> submitBatch(std::shared_ptr<EtaReceiptApiClient> client, QString serial,
                                                 Batch batch);
    QCoro::Task<> setStatus(QStringList uuids, LocalReceiptStatus status,
                            std::optional<DateTime> submittedAt = std::nullopt);
    // The lower-case UUIDs of the receipts its pages listed.
    QCoro::Task<QSet<QString>> followSubmission(std::shared_ptr<EtaReceiptApiClient> client, QString submissionId);
    struct Settled
    {
        bool answered = false; // the authority said whether it has the receipt
        std::optional<QString> submissionId; // of the submission that carried it, when it has it
    };
    QCoro::Task<Settled> settleUnknown(std::shared_ptr<EtaReceiptApiClient> client, LocalReceipt receipt);
    // Settles the receipts a cut pass left submitting, by what the authority has of them.
    QCoro::Task<> settleInterrupted();

    std::shared_ptr<AppDatabase> m_db;
    const EtaEnvironment m_environment;
    const QString m_env;
    std::shared_ptr<PosRepository> m_pos;
    ReceiptClientLookup m_clientFor;
    const Options m_options;
};

} // namespace ravlo
