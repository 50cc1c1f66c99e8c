#pragma once

#include "core/utils/date_time.h"
#include "core/utils/watch_stream.h"
#include "domain/receipts/local_receipt.h"
#include "domain/receipts/pos_profile.h"
#include "domain/receipts/receipt_api_models.h"
#include "domain/receipts/receipt_document_builder.h"
#include "domain/receipts/receipt_reader.h"
#include "domain/receipts/receipt_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace ravlo {

// Builds the finished receipt from what the issuing transaction fixed. Runs synchronously inside
// that transaction (on the database worker), so it must be pure.
using ReceiptBuild = std::function<IssuedReceiptDocument(const ReceiptIssue &)>;

// Whether a failure of one issue ends a run of issueEach: the store itself fails.
bool endsIssuing(const std::exception_ptr &failure);

// One receipt of issueEach, with what issue takes.
struct ReceiptToIssue
{
    PosProfile profile;
    ReceiptBuild build;
    std::optional<DateTime> issuedAt = {};
    std::optional<QString> receiptNumber = {};
};

// What became of one receipt of issueEach: stored, or the failure that left it out.
struct ReceiptIssued
{
    std::optional<LocalReceipt> receipt;
    std::exception_ptr failure;
};

// The stored e-receipts of one authority environment, the receipt chain of each device, and the
// way to the authority's receipt API.
class ReceiptRepository
{
public:
    virtual ~ReceiptRepository() = default;

    // In one transaction: takes the device's chain head (creating the device when it has none),
    // numbers the receipt, builds it and stores it as pending. Without `issuedAt` the receipt
    // takes the current time, without `receiptNumber` the device's next number.
    virtual QCoro::Task<LocalReceipt> issue(PosProfile profile, ReceiptBuild build,
                                            std::optional<DateTime> issuedAt = std::nullopt,
                                            std::optional<QString> receiptNumber = std::nullopt) = 0;
    // Issues the receipts in order, each as issue does: one that fails leaves nothing of itself and
    // the others issued. A failure of the store itself (StorageFailure::aboutTheStore) ends the
    // run, so the outcomes may stop short of the receipts. By default one issue after the other; a
    // store issues them in one transaction, so that its watchers hear of them once: when that
    // transaction cannot be committed, none is issued and the failure is thrown.
    virtual QCoro::Task<QList<ReceiptIssued>> issueEach(QList<ReceiptToIssue> receipts);
    // A correction of a stored receipt: it keeps that receipt's number, issue time and place in
    // the chain, and refers to the first receipt of its line of corrections.
    virtual QCoro::Task<LocalReceipt> issueCorrection(LocalReceipt receipt, ReceiptBuild build) = 0;

    // The receipt with exactly this UUID.
    virtual QCoro::Task<std::optional<LocalReceipt>> find(QString uuid) = 0;
    // The newest 500, now and after every change.
    virtual WatchStream<QList<LocalReceipt>> watch() = 0;
    // The newest 100.
    virtual QCoro::Task<QList<LocalReceipt>> latest() = 0;
    // Issued within both bounds (included), oldest first.
    virtual QCoro::Task<QList<LocalReceipt>> issuedBetween(DateTime from, DateTime to) = 0;
    virtual QCoro::Task<QSet<QString>> receiptNumbers(QString serial) = 0;
    // The returns of a sale that have not been replaced by a correction.
    virtual QCoro::Task<QList<LocalReceipt>> returnsOf(QString saleUuid) = 0;
    // Puts the receipt back to pending and clears its errors.
    virtual QCoro::Task<> resubmit(QString uuid) = 0;

    // Sends every pending receipt of the environment, device by device, in batches.
    virtual QCoro::Task<ReceiptSubmitReport> submitPending() = 0;
    // Follows the submissions in progress and settles the receipts whose outcome is not known.
    virtual QCoro::Task<> refresh() = 0;

    // Stores receipts issued elsewhere, oldest first, in one transaction, to be sent with their
    // own device's credentials. Receipts that do not verify, belong to an unknown device or to
    // another taxpayer, or are stored already are counted and skipped; only a database error
    // stores nothing.
    virtual QCoro::Task<ReceiptImportReport> import(QList<ParsedReceipt> receipts) = 0;

    // The authority's side, through the client of this device, else of the first other device by
    // serial that has one; NotConfiguredFailure without any.
    virtual QCoro::Task<EtaReceiptPage> search(ReceiptQuery query) = 0;
    virtual QCoro::Task<EtaReceiptPage> recent(std::int64_t pageNo) = 0;
    // The receipt as the authority keeps it.
    virtual QCoro::Task<EtaReceiptDetails> details(QString uuid) = 0;
    virtual QCoro::Task<QList<ReceiptPackageInfo>> packages() = 0;
    // The new package's id.
    virtual QCoro::Task<QString> requestPackage(ReceiptPackageRequest request) = 0;
    // The zip file, or none while it is being prepared.
    virtual QCoro::Task<std::optional<QByteArray>> downloadPackage(QString id) = 0;
};

} // namespace ravlo
